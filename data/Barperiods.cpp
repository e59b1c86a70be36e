#include "data/Barperiods.h"

#include "common/Scopedlock.h"
#include "data/MainData.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t &y, unsigned &m, unsigned &d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// One "%2d" conversion: optional blanks, an optional sign, then at most two characters in all.
bool scanTwo(std::string_view s, size_t &pos, int &out)
{
    while (pos < s.size() && s[pos] == ' ')
        ++pos;
    size_t start = pos;
    bool neg = false;
    if (pos < s.size() && (s[pos] == '-' || s[pos] == '+')) {
        neg = s[pos] == '-';
        ++pos;
    }
    int v = 0, digits = 0;
    while (pos < s.size() && pos - start < 2 && s[pos] >= '0' && s[pos] <= '9') {
        v = v * 10 + (s[pos] - '0');
        ++pos;
        ++digits;
    }
    if (digits == 0)
        return false;
    out = neg ? -v : v;
    return true;
}

} // namespace

int64_t TimeCodeToTime(std::string_view timeCode)
{
    int f[5];
    size_t pos = 0;
    for (int &v : f)
        if (!scanTwo(timeCode, pos, v))
            return -1;
    int year = f[0] < 70 ? 2000 + f[0] : 1900 + f[0];
    // mktime normalises out-of-range fields; so does this sum
    int64_t monthIndex = int64_t(year) * 12 + (f[1] - 1);
    int64_t y = monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12;
    unsigned m = unsigned(monthIndex - y * 12) + 1;
    int64_t days = daysFromCivil(y, m, 1) + (f[2] - 1);
    return days * 86400 + int64_t(f[3]) * 3600 + int64_t(f[4]) * 60;
}

namespace {

// The ten digits yyMMddhhmm of such seconds as one number: every field has two digits, so the
// number and the text stand for each other one to one.
int64_t timeCodeNumber(int64_t seconds)
{
    int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    int64_t rest = seconds - days * 86400;
    int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    const int64_t yy = ((y % 100) + 100) % 100;
    return (((yy * 100 + m) * 100 + d) * 100 + rest / 3600) * 100 + rest % 3600 / 60;
}

// Bucket time code (as its number, never negative) -> bar of the aggregated series: open
// addressing in one table, so a new bucket costs no allocation of its own.
class BucketIndex {
public:
    explicit BucketIndex(size_t expected) { rehash(expected * 2 + 16); }

    // The bar of code; a code not seen yet gets bar and added is set.
    size_t findOrAdd(int64_t code, size_t bar, bool &added)
    {
        if ((count_ + 1) * 2 > keys_.size())
            rehash(keys_.size() * 2);
        size_t i = slot(code);
        for (; keys_[i] != kEmpty; i = (i + 1) & mask_)
            if (keys_[i] == code) {
                added = false;
                return bars_[i];
            }
        keys_[i] = code;
        bars_[i] = bar;
        ++count_;
        added = true;
        return bar;
    }

private:
    static constexpr int64_t kEmpty = -1;
    size_t slot(int64_t code) const { return size_t((uint64_t(code) * 0x9E3779B97F4A7C15ull) >> shift_) & mask_; }
    void rehash(size_t atLeast)
    {
        size_t size = 16;
        int bits = 4;
        while (size < atLeast)
            size <<= 1, ++bits;
        std::vector<int64_t> keys(size, kEmpty);
        std::vector<size_t> bars(size);
        keys.swap(keys_);
        bars.swap(bars_);
        mask_ = size - 1;
        shift_ = 64 - bits;
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] != kEmpty) {
                size_t j = slot(keys[i]);
                while (keys_[j] != kEmpty)
                    j = (j + 1) & mask_;
                keys_[j] = keys[i];
                bars_[j] = bars[i];
            }
    }
    std::vector<int64_t> keys_;
    std::vector<size_t> bars_;
    size_t mask_ = 0, count_ = 0;
    int shift_ = 60;
};

TTimeCode timeCodeOfNumber(int64_t number)
{
    char text[10];
    for (int i = 9; i >= 0; --i, number /= 10)
        text[i] = char('0' + number % 10);
    return TTimeCode(text, sizeof text);
}

std::string timeCodeText(int64_t number)
{
    return std::string(timeCodeOfNumber(number));
}

} // namespace

std::string TimeToTimeCode(int64_t seconds)
{
    return timeCodeText(timeCodeNumber(seconds));
}

namespace {

// The bucket a bar with time t (seconds) joins (its key: the same for every bar of one derived bar).
int64_t bucketOf(int64_t t, int periodMinutes, int shiftSeconds)
{
    const int64_t minute = (t / 60) % 60;
    return minute % periodMinutes != 0 ? t + shiftSeconds : t;
}

bool isLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The number yyMMddhhmm of a time code that names a real minute as it stands (ten digits, a month
// of the year, a day of that month, an hour of the day and a minute of the hour), and its minute;
// -1 for any other code, which takes the way through the calendar (TimeCodeToTime normalises
// fields out of range as mktime does). Such a code is its own number in timeCodeNumber's terms.
int64_t plainCodeNumber(const TTimeCode &code, int &minute)
{
    if (code.size() != 10)
        return -1;
    const char *c = code.data();
    int64_t number = 0;
    for (int i = 0; i < 10; ++i) {
        const unsigned digit = unsigned(c[i]) - '0';
        if (digit > 9)
            return -1;
        number = number * 10 + digit;
    }
    const int yy = (c[0] - '0') * 10 + (c[1] - '0'), month = (c[2] - '0') * 10 + (c[3] - '0');
    const int day = (c[4] - '0') * 10 + (c[5] - '0'), hour = (c[6] - '0') * 10 + (c[7] - '0');
    minute = (c[8] - '0') * 10 + (c[9] - '0');
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59)
        return -1;
    const int days = kDays[month - 1] + (month == 2 && isLeapYear(yy < 70 ? 2000 + yy : 1900 + yy));
    return day <= days ? number : -1;
}

// The bucket of a bar as the number of its time code (timeCodeNumber of bucketOf), -1 for a bar
// whose time code does not read. A minute on the grid is its own bucket, and one off it whose
// bucket lies in the same hour only changes its minute; the rest (an hour, day, month or year
// rolled over, or a code whose fields are out of range) goes through the calendar.
int64_t bucketCodeOf(const TTimeCode &code, int periodMinutes, int shiftSeconds)
{
    int minute = 0;
    const int64_t plain = plainCodeNumber(code, minute);
    if (plain >= 0) {
        if (minute % periodMinutes == 0)
            return plain;
        if (shiftSeconds % 60 == 0 && minute + shiftSeconds / 60 < 60)
            return plain + shiftSeconds / 60;
    }
    const int64_t t = TimeCodeToTime(code);
    return t < 0 ? -1 : timeCodeNumber(bucketOf(t, periodMinutes, shiftSeconds));
}

// The buckets of a short source (a merge tail) are few: found by a look along them, with no
// table to allocate.
class ShortBucketIndex {
public:
    static constexpr size_t kMax = 16;
    size_t findOrAdd(int64_t code, size_t bar, bool &added)
    {
        for (size_t i = 0; i < count_; ++i)
            if (codes_[i] == code) {
                added = false;
                return bars_[i];
            }
        codes_[count_] = code;
        bars_[count_++] = bar;
        added = true;
        return bar;
    }

private:
    int64_t codes_[kMax];
    size_t bars_[kMax];
    size_t count_ = 0;
};

// Aggregates the source's bars from `from` on.
template <class Index>
void aggregateInto(const TKSeries &source, size_t from, int periodMinutes, int shiftSeconds, Index &index, TKSeries &out)
{
    out.clear();
    // Bars mostly follow each other into the same bucket, so the previous bar's bucket is tried
    // first. Buckets are told apart by their codes, as the index keys them.
    int64_t lastBucket = -1;
    size_t lastIndex = 0;
    for (size_t i = from; i < source.size(); ++i) {
        const int64_t code = bucketCodeOf(source.Time[i], periodMinutes, shiftSeconds);
        if (code < 0)
            continue; // no time code: no bucket to put it in
        size_t k;
        if (!out.empty() && code == lastBucket) {
            k = lastIndex;
        } else {
            bool added = false;
            k = index.findOrAdd(code, out.size(), added);
            lastBucket = code;
            lastIndex = k;
            if (added) {
                out.appendFrom(source, i);
                out.setTime(out.size() - 1, timeCodeOfNumber(code)); // RawTime stays the first bar's
                continue;
            }
        }
        out.foldIn(k, source, i);
    }
}

} // namespace

void AggregateBarsInto(const TKSeries &source, int periodMinutes, int shiftSeconds, TKSeries &out)
{
    if (source.size() <= ShortBucketIndex::kMax) {
        ShortBucketIndex index;
        aggregateInto(source, 0, periodMinutes, shiftSeconds, index, out);
        return;
    }
    BucketIndex index(source.size() / 2 + 1);
    aggregateInto(source, 0, periodMinutes, shiftSeconds, index, out);
}

bool AggregateNewestInto(const TKSeries &source, size_t n, int periodMinutes, int shiftSeconds, TKSeries &out)
{
    if (source.size() < n) {
        out.clear();
        return false;
    }
    if (n <= ShortBucketIndex::kMax) {
        ShortBucketIndex index;
        aggregateInto(source, source.size() - n, periodMinutes, shiftSeconds, index, out);
    } else {
        BucketIndex index(n / 2 + 1);
        aggregateInto(source, source.size() - n, periodMinutes, shiftSeconds, index, out);
    }
    return true;
}


namespace {

// A whole series' build a column at a time: first the derived bar each source bar joins (read off
// its time code once), then each column in one pass over all bars in the source's order by
// foldIn's rule: a derived bar's first bar gives its values, then the high is widened, the low
// lowered, the volumes added (held within int32), the open and the time codes kept, and every
// other column takes the newest bar's. A bar at a time touched all thirteen columns of both series
// for every bar.
TKSeries aggregateWhole(const TKSeries &source, int periodMinutes, int shiftSeconds)
{
    constexpr uint32_t kNone = UINT32_MAX;
    const size_t n = source.size();
    // Kept by the thread: the sign-in's parsing threads build one series after the other.
    thread_local std::vector<uint32_t> target;
    thread_local std::vector<int64_t> codes;
    target.resize(n);
    codes.clear();
    // Buckets in time order (every series as received) are found among the codes so far by a
    // binary search, which a late bar needs only; a table of every code is made once a bucket
    // comes out of order, for the bars from there on.
    std::unique_ptr<BucketIndex> index;
    int64_t lastCode = -1;
    uint32_t lastBar = 0;
    for (size_t i = 0; i < n; ++i) {
        const int64_t code = bucketCodeOf(source.Time[i], periodMinutes, shiftSeconds);
        if (code < 0) {
            target[i] = kNone; // no time code: no bucket to put it in
            continue;
        }
        if (codes.empty() || code != lastCode) {
            lastCode = code;
            if (index) {
                bool added = false;
                lastBar = uint32_t(index->findOrAdd(code, codes.size(), added));
                if (added)
                    codes.push_back(code);
            } else if (codes.empty() || code > codes.back()) {
                lastBar = uint32_t(codes.size());
                codes.push_back(code);
            } else if (const auto at = std::lower_bound(codes.begin(), codes.end(), code); *at == code) {
                lastBar = uint32_t(at - codes.begin());
            } else {
                index = std::make_unique<BucketIndex>(std::max(codes.size(), n / 2) + 1);
                for (size_t k = 0; k < codes.size(); ++k) {
                    bool added = false;
                    index->findOrAdd(codes[k], k, added);
                }
                bool added = false;
                lastBar = uint32_t(index->findOrAdd(code, codes.size(), added));
                codes.push_back(code);
            }
        }
        target[i] = lastBar;
    }
    const size_t m = codes.size();
    // Reserved for the bars it holds and the live bars' room, as a load leaves it: a column grown
    // bar by bar was copied into new blocks, the allocator's lock taken for each, while the
    // sign-in's loads build these beside each other.
    TKSeries out;
    out.reserve(m + RoomToGrow(m));
    for (size_t k = 0; k < m; ++k)
        out.Time.push_back(timeCodeOfNumber(codes[k]));
    // Buckets are numbered as they first come, so a bar of a bucket not in the column yet is its
    // first bar.
    const auto fold = [&](auto column, auto &&join) {
        auto &to = out.*column;
        const auto &from = source.*column;
        for (size_t i = 0; i < n; ++i) {
            const uint32_t k = target[i];
            if (k == kNone)
                continue;
            if constexpr (kIsCentsColumn<decltype(to)>) {
                // A money figure is the newest bar's: its hundredths copied as they stand.
                static_assert(!std::is_same_v<std::decay_t<decltype(join)>, std::nullptr_t>);
                if (k == to.size())
                    to.pushFrom(from, i);
                else
                    to.setFrom(k, from, i);
            } else if (k == to.size()) {
                to.push_back(from[i]);
            } else if constexpr (!std::is_same_v<std::decay_t<decltype(join)>, std::nullptr_t>) {
                SetEntry(to, k, join(to[k], from[i]));
            }
        }
    };
    const auto newest = [](auto, auto bar) { return bar; };
    // A bar's RawTime is its first source bar's, held only where it differs from the label.
    for (size_t i = 0, seen = 0; i < n; ++i)
        if (target[i] == seen)
            out.setRawTime(seen++, source.RawTime()[i]);
    fold(&TKSeries::Open, nullptr);
    fold(&TKSeries::High, [](double a, double b) { return std::max(a, b); });
    fold(&TKSeries::Low, [](double a, double b) { return std::min(a, b); });
    fold(&TKSeries::Close, newest);
    fold(&TKSeries::Weight, newest);
    fold(&TKSeries::Volume,
         [](int32_t a, int32_t b) { return int32_t(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX)); });
    fold(&TKSeries::OpenInterest, newest);
    fold(&TKSeries::Value7, newest);
    fold(&TKSeries::ExtraLargeMoney, newest);
    fold(&TKSeries::LargeMoney, newest);
    fold(&TKSeries::RetailMoney, newest);
    return out;
}

} // namespace

TKSeries AggregateBars(const TKSeries &source, int periodMinutes, int shiftSeconds)
{
    return aggregateWhole(source, periodMinutes, shiftSeconds);
}

TKSeries BuildMin2FromMin1(const TKSeries &source)
{
    return AggregateBars(source, 2, 60);
}

TKSeries BuildMin10FromMin5(const TKSeries &source)
{
    return AggregateBars(source, 10, 300);
}

TKSeries BuildMin30FromMin15(const TKSeries &source)
{
    return AggregateBars(source, 30, 900);
}

namespace {

void newestInto(const TKSeries &source, size_t n, bool allColumns, TKSeries &out)
{
    out.clear();
    size_t from = source.size() > n ? source.size() - n : 0;
    out.reserve(source.size() - from);
    for (size_t i = from; i < source.size(); ++i) {
        if (allColumns) {
            out.appendFrom(source, i);
            continue;
        }
        out.Time.push_back(source.Time[i]);
        out.pushRawTime(source.RawTime()[i]);
        out.Open.push_back(source.Open[i]);
        out.High.push_back(source.High[i]);
        out.Low.push_back(source.Low[i]);
        out.Close.push_back(source.Close[i]);
        out.Volume.push_back(source.Volume[i]);
    }
}

TKSeries newest(const TKSeries &source, size_t n, bool allColumns)
{
    TKSeries out;
    newestInto(source, n, allColumns, out);
    return out;
}

// Counts compare without sign: a negative n is larger than every series.
size_t asCount(int n)
{
    return n < 0 ? SIZE_MAX : size_t(n);
}

} // namespace

TKSeries TakeMergeTail(const TKSeries &source, int n)
{
    if (source.size() < asCount(n))
        return {};
    return newest(source, asCount(n), true);
}

void TakeMergeTailInto(const TKSeries &source, int n, TKSeries &out)
{
    if (source.size() < asCount(n))
        out.clear();
    else
        newestInto(source, asCount(n), true, out);
}

TKSeries TakeLastBars(const TKSeries &source, int n)
{
    return newest(source, asCount(n), true);
}

TKSeries CopyBarsFrom(const TKSeries &source, int n)
{
    return newest(source, asCount(n), true);
}

TKSeries CopyBarsRange(const TKSeries &source, int n)
{
    return newest(source, asCount(n), false);
}

void ReplaceLastBar(TKSeries &target, const TKSeries &source)
{
    if (target.empty() || source.empty())
        return;
    target.dropLast();
    target.appendFrom(source, source.size() - 1);
}

void DropLastBar(TKSeries &target)
{
    target.dropLast();
}

void AppendLastBars(TKSeries &target, const TKSeries &source, int n)
{
    if (n < 0 || source.size() < size_t(n))
        return;
    for (size_t i = source.size() - size_t(n); i < source.size(); ++i)
        target.appendFrom(source, i);
}

TKSeries MergeDerivedTail(const TKSeries &stored, const TKSeries &tail)
{
    TKSeries result = stored;
    MergeDerivedTailInto(result, tail);
    return result;
}

bool MergeDerivedTailInto(TKSeries &result, const TKSeries &tail)
{
    if (tail.empty())
        return false;
    if (!result.empty() && tail.Time.back() == result.Time.back()) {
        // The running bucket as it stands: a quiet contract's bars moved no derived bar.
        if (result.sameBarAs(result.size() - 1, tail, tail.size() - 1))
            return false;
        ReplaceLastBar(result, tail);
        return true;
    }
    if (!result.empty() && tail.Time.back() < result.Time.back())
        return false;
    // The tail is ahead. Its first bucket may lack base bars from before the tail window; every
    // later bucket is whole. Replace the stored buckets from the tail's second one on, so that a
    // tail more than one bucket ahead (after a pause of the feed) leaves no bucket out.
    size_t first = tail.size() > 1 ? 1 : 0;
    while (!result.empty() && result.Time.back() >= tail.Time[first])
        result.dropLast();
    for (size_t i = first; i < tail.size(); ++i)
        if (result.empty() || tail.Time[i] > result.Time.back())
            result.appendFrom(tail, i);
    return true;
}

bool ReplaceDerivedFrom(TKSeries &stored, const TKSeries &tail, const TTimeCode &sourceTime)
{
    size_t t = 0;
    while (t < tail.size() && tail.Time[t] < sourceTime)
        ++t;
    if (t == tail.size())
        return false;
    size_t at = stored.size();
    while (at > 0 && stored.Time[at - 1] >= tail.Time[t])
        --at;
    bool same = stored.size() - at == tail.size() - t;
    for (size_t k = 0; same && at + k < stored.size(); ++k)
        same = stored.sameBarAs(at + k, tail, t + k);
    if (same)
        return false;
    while (stored.size() > at)
        stored.dropLast();
    for (; t < tail.size(); ++t)
        stored.appendFrom(tail, t);
    return true;
}

namespace {

const TDerivedPeriod kDerivedPeriods[] = {{"m1m2", "min1", "min2", BuildMin2FromMin1},
                                          {"m5m10", "min5", "min10", BuildMin10FromMin5},
                                          {"m15m30", "min15", "min30", BuildMin30FromMin15}};

} // namespace

const TDerivedPeriod *DerivedPeriodOf(std::string_view pair)
{
    for (const TDerivedPeriod &p : kDerivedPeriods)
        if (pair == p.Pair)
            return &p;
    return nullptr;
}

const TDerivedPeriod *DerivedPeriodFrom(std::string_view source)
{
    for (const TDerivedPeriod &p : kDerivedPeriods)
        if (source == p.Source)
            return &p;
    return nullptr;
}

void BuildMergedPeriods(TMainData &d, const std::string &pair, std::vector<std::string> builtAlong)
{
    const TDerivedPeriod *period = DerivedPeriodOf(pair);
    if (!period)
        return;
    std::sort(builtAlong.begin(), builtAlong.end());
    // Built from the stored series in place, under the store's lock: a copy of every source
    // series would cost more than the build itself.
    for (const auto &entry : d.ContractCodeSet) {
        const std::string &code = entry.first;
        if (std::binary_search(builtAlong.begin(), builtAlong.end(), code))
            continue; // built beside its source's load from the very bars now stored
        TScopedLock lock(0);
        TKSeries built = period->Build(PeriodSeriesAt(d.BarStore, code, period->Source));
        PeriodSeriesAt(d.BarStore, code, period->Target) = std::move(built);
        d.BarStoreChanged();
    }
}
