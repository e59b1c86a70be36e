#pragma once
// The market-data records: bar, Ostrel, trader-class and member-position series as parallel
// columns, the latest-quote record, and the keyed stores that hold them.
// Texts are narrow (GBK) byte strings.
#include "common/Fixedtext.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

// The room a stored column of n entries keeps for the bars to come: a 32nd (at least 16 entries).
// A stored series grows by a bar at a time for the whole session, and the live feed reaches
// every series of every contract within seconds of a load. Doubling left every series holding up
// to twice the memory its bars need, and an eighth or 64 entries still kept some 20 MB of room
// across the store that a session's few hundred bars a period never fill; a live append still
// reallocates at most once in 16 bars.
inline size_t RoomToGrow(size_t n)
{
    return std::max<size_t>(16, n / 32);
}

// Makes room for one more entry at the end of a stored column: a full column grows by RoomToGrow.
// A bulk load leaves that room already (parseBarLines, parseOsrLines), so the first live bar after
// a load does not copy every column of the store at once into new blocks, leaving the old ones
// free and resident.
template <class T>
void RoomForOneMore(std::vector<T> &column)
{
    if (column.size() == column.capacity())
        column.reserve(column.size() + RoomToGrow(column.size()));
}

// A bar's time code (ten characters yyMMddhhmm; room for 14) held in place: a column of them is
// one block of 16 bytes a bar. A longer text is refused (std::length_error), never cut short; the
// line checks let only ten-character codes through.
using TTimeCode = vt::FixedText<14>;
using TTimeColumn = std::vector<TTimeCode>;

// The bar store's change count at a series' last incremental write (TMainData::BarSeriesChanged),
// and at the last one that changed bars before its newest (TMainData::BarSeriesRewritten: a bar
// settled after a newer one came, bars filled in behind the newest), with the oldest bar that
// write changed. Not part of the bars: two series with the same bars compare equal whatever their
// stamps.
struct TChangeStamp {
    uint64_t Count = 0;
    uint64_t Rewrite = 0;
    TTimeCode RewriteFrom;
    bool operator==(const TChangeStamp &) const { return true; }
};

// Whether a column of a series holds time codes (the bulk readers append those apart from the
// numbers).
template <class Column>
inline constexpr bool kIsTimeColumn = std::is_same_v<std::remove_cvref_t<Column>, TTimeColumn>;

// One bar: what element i of every column of a TKSeries holds.
struct TBar {
    TTimeCode Time, RawTime;
    double Open = 0, High = 0, Low = 0, Close = 0;
    double Weight = 0;
    int32_t Volume = 0, OpenInterest = 0;
    double Value7 = 0, ExtraLargeMoney = 0, LargeMoney = 0, RetailMoney = 0;
};

// Bars of one contract (or index) in one period; element i of every column is bar i.
struct TKSeries {
    TTimeColumn Time;    // end minute yyMMddhhmm
    TTimeColumn RawTime; // as received; a derived bar keeps its first source bar's
    std::vector<double> Open, High, Low, Close;
    std::vector<double> Weight; // the contract's index weight
    std::vector<int32_t> Volume, OpenInterest;
    std::vector<double> Value7, ExtraLargeMoney, LargeMoney, RetailMoney;
    TChangeStamp Changed; // lets a reader of the store skip a series that has not moved

    // The columns: fn(&TKSeries::Time, &TBar::Time), fn(&TKSeries::RawTime, &TBar::RawTime), ...
    // in the order above. Every step that touches each column of a bar (appends, copies, drops,
    // comparisons, the readers' sizing) goes through this list, so a column added here reaches all
    // of them. The member pointers are constants the calls inline to plain accesses.
    template <class Fn>
    static void eachColumn(Fn &&fn)
    {
        fn(&TKSeries::Time, &TBar::Time);
        fn(&TKSeries::RawTime, &TBar::RawTime);
        fn(&TKSeries::Open, &TBar::Open);
        fn(&TKSeries::High, &TBar::High);
        fn(&TKSeries::Low, &TBar::Low);
        fn(&TKSeries::Close, &TBar::Close);
        fn(&TKSeries::Weight, &TBar::Weight);
        fn(&TKSeries::Volume, &TBar::Volume);
        fn(&TKSeries::OpenInterest, &TBar::OpenInterest);
        fn(&TKSeries::Value7, &TBar::Value7);
        fn(&TKSeries::ExtraLargeMoney, &TBar::ExtraLargeMoney);
        fn(&TKSeries::LargeMoney, &TBar::LargeMoney);
        fn(&TKSeries::RetailMoney, &TBar::RetailMoney);
    }

    size_t size() const { return Time.size(); }
    bool empty() const { return Time.empty(); }
    void reserve(size_t n);
    void clear();
    // Appends a bar to every column (a column grows as a vector does).
    void push_back(const TBar &bar)
    {
        eachColumn([&](auto column, auto field) { (this->*column).push_back(bar.*field); });
    }
    // Appends bar i of src to every column, growing a full one by RoomForOneMore (src may be this
    // series).
    void appendFrom(const TKSeries &src, size_t i)
    {
        eachColumn([&](auto column, auto) {
            RoomForOneMore(this->*column);
            (this->*column).push_back((src.*column)[i]);
        });
    }
    // Folds bar i of src into bar k, a bar of a longer period it belongs to: the high and low
    // widened, the volumes added (held within int32), the open and both time codes kept, and every
    // other column src's (it is the newer bar).
    void foldIn(size_t k, const TKSeries &src, size_t i)
    {
        const double open = Open[k], high = std::max(High[k], src.High[i]), low = std::min(Low[k], src.Low[i]);
        const int64_t volume = int64_t(Volume[k]) + src.Volume[i];
        eachColumn([&](auto column, auto) {
            if constexpr (!kIsTimeColumn<decltype(this->*column)>)
                (this->*column)[k] = (src.*column)[i];
        });
        Open[k] = open;
        High[k] = high;
        Low[k] = low;
        Volume[k] = int32_t(std::clamp<int64_t>(volume, INT32_MIN, INT32_MAX));
    }
    // Removes the newest bar from every column (no effect when empty).
    void dropLast();
    // Bar i holds the same bits in every column as bar j of `other` (-0 against 0, or another NaN,
    // is a difference: a rewrite would change what a reader of the store sees).
    bool sameBarAs(size_t i, const TKSeries &other, size_t j) const;
    bool operator==(const TKSeries &) const = default;
};

// Ostrel series of one contract. Value8 stands before Value7, as every writer fills it.
struct TOsrSeries {
    TTimeColumn Time, RawTime; // minute codes yyMMddhhmm, held in place as the bars' are
    std::vector<double> Value1, Weight, Value2, Value3, Value4, Value5, Value6, Value8, Value7, Value9;

    // The columns, fn(&TOsrSeries::Time), fn(&TOsrSeries::RawTime), ..., in the order above: as
    // TKSeries::eachColumn, the one list every step over each column goes through.
    template <class Fn>
    static void eachColumn(Fn &&fn)
    {
        fn(&TOsrSeries::Time);
        fn(&TOsrSeries::RawTime);
        fn(&TOsrSeries::Value1);
        fn(&TOsrSeries::Weight);
        fn(&TOsrSeries::Value2);
        fn(&TOsrSeries::Value3);
        fn(&TOsrSeries::Value4);
        fn(&TOsrSeries::Value5);
        fn(&TOsrSeries::Value6);
        fn(&TOsrSeries::Value8);
        fn(&TOsrSeries::Value7);
        fn(&TOsrSeries::Value9);
    }

    size_t size() const { return Time.size(); }
    bool empty() const { return Time.empty(); }
    void reserve(size_t n);
    void dropLast();
    bool operator==(const TOsrSeries &) const = default;
};

// Trader-class (full member-seat) series of one product; the five classes of a row add up to 0.
struct TFullsxSeries {
    std::vector<std::string> Time, RawTime;
    std::vector<double> Open, High, Low, Close, Weight;
    std::vector<double> Institutions, PrivateFunds, LargeTraders, MediumTraders, SmallTraders;
    std::vector<double> Value9;

    size_t size() const { return Time.size(); }
    bool empty() const { return Time.empty(); }
    void reserve(size_t n);
    bool operator==(const TFullsxSeries &) const = default;
};

// Top-ten member positions of one product; seat k (0-based here) in SeatName[k] and so on.
struct TCc10Series {
    std::vector<std::string> Time, RawTime;
    std::vector<double> Open, High, Low, Close, Weight;
    std::vector<double> Column8;            // declared, left empty by the cc10 parser
    std::vector<int32_t> Column9, Column10; // declared, left empty by the cc10 parser
    std::vector<double> Top10Position, Top10Change, Top5Position, Top5Change;
    std::vector<std::string> SeatName[10];
    std::vector<double> SeatPosition[10];
    std::vector<double> SeatChange[10];

    size_t size() const { return Time.size(); }
    bool empty() const { return Time.empty(); }
    void reserve(size_t n); // the columns the parser fills
    bool operator==(const TCc10Series &) const = default;
};

// The latest quote of one contract (or, in ProductTickStore, of a sector or "dp").
struct TTickRecord {
    std::string Code;
    double Open = 0, High = 0, Low = 0, Last = 0, Weight = 0, OpenInterest = 0;
    int32_t Volume = 0;
    double PrevSettle = 0;
    bool operator==(const TTickRecord &) const = default;
};

using TPeriodSeriesMap = std::map<std::string, TKSeries>;  // period key -> bars
using TBarStore = std::map<std::string, TPeriodSeriesMap>; // code -> period -> bars
using TOsrStore = std::map<std::string, TOsrSeries>;
using TTickStore = std::map<std::string, TTickRecord>;
using TFullsxStore = std::map<std::string, TFullsxSeries>;
using TCc10Store = std::map<std::string, TCc10Series>;

// Find-or-create accesses, for writers that hold the store's lock (or own the store).
TKSeries &PeriodSeriesAt(TBarStore &store, const std::string &code, const std::string &period);
TTickRecord &TickRecordAt(TTickStore &store, const std::string &key);

// Read-only lookups that never insert: safe for readers on any thread holding the lock.
const TKSeries *FindPeriodSeries(const TBarStore &store, const std::string &code, const std::string &period);
