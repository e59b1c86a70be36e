#pragma once
// The market-data records: bar, Ostrel, trader-class and member-position series as parallel
// columns, the latest-quote record, and the keyed stores that hold them.
// Texts are narrow (GBK) byte strings.
#include "common/Fixedtext.h"
#include "data/Centscolumn.h"
#include "data/Uniformcolumn.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <stdexcept>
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
template <class Column>
void RoomForOneMore(Column &column)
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

// Whether a column of a series holds one value for its entries (TUniformColumn): written with
// set(), appended as a whole by the bulk readers.
template <class Column>
struct TIsUniformColumn : std::false_type {
};
template <class T>
struct TIsUniformColumn<TUniformColumn<T>> : std::true_type {
};
template <class Column>
inline constexpr bool kIsUniformColumn = TIsUniformColumn<std::remove_cvref_t<Column>>::value;

// Whether a column of a series holds money figures in hundredths (TCentsColumn): written with
// set(), read by value.
template <class Column>
inline constexpr bool kIsCentsColumn = std::is_same_v<std::remove_cvref_t<Column>, TCentsColumn>;

// A series' RawTime where it differs from its Time: nothing while every bar's RawTime is its
// Time (every received bar), one entry a bar from the first that differs on (a derived bar keeps
// its first source bar's). Written through its series (pushRawTime, setRawTime, setTime), read
// through the series' RawTime() view. Entries not held yet are their Time's.
class TRawTimeColumn {
public:
    // RawTime of bar i of a series whose Time column is time.
    const TTimeCode &at(const TTimeColumn &time, size_t i) const noexcept
    {
        return i < own_.size() ? own_[i] : time[i];
    }
    bool held() const noexcept { return !own_.empty(); }
    size_t size() const noexcept { return own_.size(); } // the entries held
    size_t capacity() const noexcept { return own_.capacity(); }
    const TTimeCode *data() const noexcept { return own_.data(); }

    // The newest bar of time (just appended there) was received as raw.
    void appended(const TTimeColumn &time, const TTimeCode &raw)
    {
        const size_t n = time.size();
        if (own_.empty() && raw == time[n - 1])
            return;
        hold(time, n - 1);
        RoomForOneMore(own_);
        own_.push_back(raw);
    }
    void set(const TTimeColumn &time, size_t i, const TTimeCode &raw)
    {
        if (i >= own_.size()) {
            if (raw == time[i])
                return;
            hold(time, time.size());
        }
        own_[i] = raw;
    }
    // The entries past the series' n bars dropped.
    void cut(size_t n)
    {
        if (own_.size() > n)
            own_.resize(n);
    }
    void reserve(size_t n)
    {
        if (!own_.empty())
            own_.reserve(n);
    }
    void clear() noexcept { own_.clear(); }
    void shrink_to_fit() { own_.shrink_to_fit(); }

private:
    // Entries of their own for the first n bars.
    void hold(const TTimeColumn &time, size_t n)
    {
        if (own_.empty())
            own_.reserve(std::max(time.capacity(), n + 1));
        if (own_.size() > n)
            own_.resize(n);
        while (own_.size() < n)
            own_.push_back(time[own_.size()]);
    }

    TTimeColumn own_;
};

// The RawTime column of a series as it reads: one time code a bar, by reference into the series.
class TRawTimes {
public:
    using value_type = TTimeCode;
    using size_type = size_t;
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = TTimeCode;
        using difference_type = std::ptrdiff_t;
        using pointer = const TTimeCode *;
        using reference = const TTimeCode &;
        const_iterator() = default;
        const_iterator(const TTimeColumn *time, const TRawTimeColumn *raw, size_t i) : time_(time), raw_(raw), i_(i) {}
        const TTimeCode &operator*() const { return raw_->at(*time_, i_); }
        const TTimeCode *operator->() const { return &**this; }
        const TTimeCode &operator[](difference_type n) const
        {
            return raw_->at(*time_, size_t(difference_type(i_) + n));
        }
        const_iterator &operator++() { return ++i_, *this; }
        const_iterator operator++(int) { return {time_, raw_, i_++}; }
        const_iterator &operator--() { return --i_, *this; }
        const_iterator operator--(int) { return {time_, raw_, i_--}; }
        const_iterator &operator+=(difference_type n) { return i_ = size_t(difference_type(i_) + n), *this; }
        const_iterator &operator-=(difference_type n) { return *this += -n; }
        friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
        friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
        friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
        friend difference_type operator-(const const_iterator &a, const const_iterator &b)
        {
            return difference_type(a.i_) - difference_type(b.i_);
        }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.i_ == b.i_; }
        friend auto operator<=>(const const_iterator &a, const const_iterator &b) { return a.i_ <=> b.i_; }

    private:
        // The series' columns themselves, so an iterator outlives the view it came from.
        const TTimeColumn *time_ = nullptr;
        const TRawTimeColumn *raw_ = nullptr;
        size_t i_ = 0;
    };
    using iterator = const_iterator;

    TRawTimes(const TTimeColumn &time, const TRawTimeColumn &raw) noexcept : time_(&time), raw_(&raw) {}
    size_t size() const noexcept { return time_->size(); }
    bool empty() const noexcept { return time_->empty(); }
    const TTimeCode &operator[](size_t i) const noexcept { return raw_->at(*time_, i); }
    const TTimeCode &at(size_t i) const
    {
        if (i >= size())
            throw std::out_of_range("RawTime");
        return (*this)[i];
    }
    const TTimeCode &front() const noexcept { return (*this)[0]; }
    const TTimeCode &back() const noexcept { return (*this)[size() - 1]; }
    const_iterator begin() const noexcept { return {time_, raw_, 0}; }
    const_iterator end() const noexcept { return {time_, raw_, size()}; }
    // Whether every bar's RawTime is its Time as the series holds it (no column of its own).
    bool sameAsTime() const noexcept { return !raw_->held(); }

    friend bool operator==(const TRawTimes &a, const TRawTimes &b) noexcept
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }
    friend bool operator==(const TRawTimes &a, const TTimeColumn &b) noexcept
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    const TTimeColumn *time_;
    const TRawTimeColumn *raw_;
};

template <class Column>
inline constexpr bool kIsRawTimeColumn = std::is_same_v<std::remove_cvref_t<Column>, TRawTimeColumn>;

// Entry i of a column becomes v, whatever the column's kind.
template <class Column, class T>
void SetEntry(Column &column, size_t i, const T &v)
{
    if constexpr (kIsUniformColumn<Column> || kIsCentsColumn<Column>)
        column.set(i, v);
    else
        column[i] = v;
}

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
    TTimeColumn Time; // end minute yyMMddhhmm
    // RawTime, the time code as received (a derived bar keeps its first source bar's), where it
    // differs from Time: read it with RawTime(), write it with pushRawTime, setRawTime or setTime.
    TRawTimeColumn RawTimeOwn;
    std::vector<double> Open, High, Low, Close;
    TUniformColumn<double> Weight; // the contract's index weight: held once while every bar has it
    std::vector<int32_t> Volume, OpenInterest;
    // Turnover and the three money flows, two decimals at most: held in hundredths while they
    // have them (TCentsColumn), read by value, written with set() or SetEntry.
    TCentsColumn Value7, ExtraLargeMoney, LargeMoney, RetailMoney;
    TChangeStamp Changed; // lets a reader of the store skip a series that has not moved

    // The columns: fn(&TKSeries::Time, &TBar::Time), fn(&TKSeries::RawTimeOwn, &TBar::RawTime),
    // ... in the order above (RawTime's entries where it differs, after Time). Every step that touches each column of a bar (appends, copies, drops,
    // comparisons, the readers' sizing) goes through this list, so a column added here reaches all
    // of them. The member pointers are constants the calls inline to plain accesses.
    template <class Fn>
    static void eachColumn(Fn &&fn)
    {
        fn(&TKSeries::Time, &TBar::Time);
        fn(&TKSeries::RawTimeOwn, &TBar::RawTime);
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
    // The RawTime column: bar i's time code as received.
    TRawTimes RawTime() const noexcept { return {Time, RawTimeOwn}; }
    // The bar just appended to Time was received as raw.
    void pushRawTime(const TTimeCode &raw) { RawTimeOwn.appended(Time, raw); }
    void setRawTime(size_t i, const TTimeCode &raw) { RawTimeOwn.set(Time, i, raw); }
    // Bar i takes another Time and keeps its RawTime (a Time written directly carries the RawTime
    // with it where the series holds none of its own).
    void setTime(size_t i, const TTimeCode &time)
    {
        const TTimeCode raw = RawTime()[i];
        Time[i] = time;
        setRawTime(i, raw);
    }
    void reserve(size_t n);
    void clear();
    // Every column cut to its first n entries at most.
    void truncate(size_t n);
    // Appends a bar to every column (a column grows as a vector does).
    void push_back(const TBar &bar)
    {
        eachColumn([&](auto column, auto field) {
            if constexpr (kIsRawTimeColumn<decltype(this->*column)>)
                pushRawTime(bar.*field);
            else
                (this->*column).push_back(bar.*field);
        });
    }
    // Appends bar i of src to every column, growing a full one by RoomForOneMore (src may be this
    // series).
    void appendFrom(const TKSeries &src, size_t i)
    {
        eachColumn([&](auto column, auto) {
            if constexpr (kIsRawTimeColumn<decltype(this->*column)>) {
                pushRawTime(TTimeCode(src.RawTime()[i])); // a copy: src may be this series
            } else if constexpr (kIsCentsColumn<decltype(this->*column)>) {
                RoomForOneMore(this->*column);
                (this->*column).pushFrom(src.*column, i);
            } else {
                RoomForOneMore(this->*column);
                (this->*column).push_back((src.*column)[i]);
            }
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
            if constexpr (kIsCentsColumn<decltype(this->*column)>)
                (this->*column).setFrom(k, src.*column, i);
            else if constexpr (!kIsTimeColumn<decltype(this->*column)> && !kIsRawTimeColumn<decltype(this->*column)>)
                SetEntry(this->*column, k, (src.*column)[i]);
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
    // Every column alike, RawTime as it reads however each series holds it.
    bool operator==(const TKSeries &other) const;
};

// Ostrel series of one contract. Value8 stands before Value7, as every writer fills it.
struct TOsrSeries {
    TTimeColumn Time; // minute codes yyMMddhhmm, held in place as the bars' are
    // RawTime where it differs from Time, as the bars' (read RawTime(), write pushRawTime, setRawTime).
    TRawTimeColumn RawTimeOwn;
    std::vector<double> Value1;
    TUniformColumn<double> Weight; // as the bars'
    std::vector<double> Value2, Value3, Value4, Value5, Value6, Value8, Value7, Value9;

    // The columns, fn(&TOsrSeries::Time), fn(&TOsrSeries::RawTimeOwn), ..., in the order above: as
    // TKSeries::eachColumn, the one list every step over each column goes through.
    template <class Fn>
    static void eachColumn(Fn &&fn)
    {
        fn(&TOsrSeries::Time);
        fn(&TOsrSeries::RawTimeOwn);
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
    TRawTimes RawTime() const noexcept { return {Time, RawTimeOwn}; }
    void pushRawTime(const TTimeCode &raw) { RawTimeOwn.appended(Time, raw); }
    void setRawTime(size_t i, const TTimeCode &raw) { RawTimeOwn.set(Time, i, raw); }
    void reserve(size_t n);
    void dropLast();
    bool operator==(const TOsrSeries &other) const;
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
