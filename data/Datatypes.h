#pragma once
// The market-data records: bar, Ostrel, trader-class and member-position series as parallel
// columns, the latest-quote record, and the keyed stores that hold them.
// Texts are narrow (GBK) byte strings.
#include "common/Fixedtext.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Makes room for one more entry at the end of a stored column. A stored series grows by a bar at
// a time for the whole session, from the exact size its bulk load gave it, and the live feed
// reaches every series of every contract within seconds of the sign-in: a full column grows by a
// 32nd (at least 16 entries). Doubling left every series holding up to twice the memory its bars
// need, and an eighth or 64 entries still kept some 20 MB of room across the store that a
// session's few hundred bars a period never fill; a live append still reallocates at most once
// in 16 bars.
template <class T>
void RoomForOneMore(std::vector<T> &column)
{
    if (column.size() == column.capacity())
        column.reserve(column.size() + std::max<size_t>(16, column.size() / 32));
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

// Bars of one contract (or index) in one period; element i of every column is bar i.
struct TKSeries {
    TTimeColumn Time;    // end minute yyMMddhhmm
    TTimeColumn RawTime; // as received; a derived bar keeps its first source bar's
    std::vector<double> Open, High, Low, Close;
    std::vector<double> Weight; // the contract's index weight
    std::vector<int32_t> Volume, OpenInterest;
    std::vector<double> Value7, ExtraLargeMoney, LargeMoney, RetailMoney;
    TChangeStamp Changed; // lets a reader of the store skip a series that has not moved

    size_t size() const { return Time.size(); }
    bool empty() const { return Time.empty(); }
    void reserve(size_t n);
    void clear();
    // Appends bar i of src to every column.
    void appendFrom(const TKSeries &src, size_t i);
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
    std::vector<double> Column8;                  // declared, left empty by the cc10 parser
    std::vector<int32_t> Column9, Column10;       // declared, left empty by the cc10 parser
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

using TPeriodSeriesMap = std::map<std::string, TKSeries>; // period key -> bars
using TBarStore = std::map<std::string, TPeriodSeriesMap>; // code -> period -> bars
using TOsrStore = std::map<std::string, TOsrSeries>;
using TTickStore = std::map<std::string, TTickRecord>;
using TFullsxStore = std::map<std::string, TFullsxSeries>;
using TCc10Store = std::map<std::string, TCc10Series>;

// Find-or-create accesses, for writers that hold the store's lock (or own the store).
TKSeries &PeriodSeriesAt(TBarStore &store, const std::string &code, const std::string &period);
TTickRecord &TickRecordAt(TTickStore &store, const std::string &key);

// Read-only lookups that never insert: safe for readers on any thread holding the lock.
const TKSeries *FindPeriodSeries(const TBarStore &store, const std::string &code,
                                 const std::string &period);
