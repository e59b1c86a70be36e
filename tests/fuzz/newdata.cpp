// The incremental files ("period,code__bar" and "osr,code__Ostrel record" lines) merged into the
// stores, and the panorama's per-period file merged into its own copy through the same step: no
// code or period is started, a series stays in time order and grows only by passed records, and
// the panorama's copy ends as the store's series of that period. Nothing dated implausibly far
// ahead of a series (counted from its newest record before the file) joins it, nor anything more
// than one bar of its period past the feed's minute, nor a bar off its period's grid; the feed's
// minute moves only on; and a bar's or an Ostrel record's time is ten digits.
#include "tests/fuzz/Fuzz.h"

#include "common/Commfun.h"
#include "data/Bulkparsers.h"
#include "data/Bytes.h"
#include "data/Feedclock.h"
#include "data/MainData.h"
#include "data/Newdata.h"
#include "data/Recordlines.h"
#include "panorama/Qjtdata.h"

#include <set>

using namespace vtdata;
using namespace vtfuzz;

namespace {

template <class Series>
void checkMerged(const Series &before, const Series &after, const std::set<std::string_view> &times, size_t records)
{
    FUZZ_CHECK(after.RawTime().size() == after.size() && after.size() >= 1);
    FUZZ_CHECK(after.size() <= before.size() + records);
    for (size_t i = 1; i < after.size(); ++i)
        FUZZ_CHECK(!(after.RawTime()[i] < after.RawTime()[i - 1]));
    // the rows before the newest stored one are never touched
    for (size_t i = 0; i + 1 < before.size(); ++i)
        FUZZ_CHECK(after.Time[i] == before.Time[i]);
    for (size_t i = before.size() - 1; i < after.size(); ++i)
        FUZZ_CHECK(after.Time[i] == before.Time.back() || times.count(after.Time[i]) == 1);
    // nothing dated implausibly far ahead of the series joins it
    const std::string latest = TPlausibleTimes().latestAfter(std::string_view(before.RawTime().back()));
    for (size_t i = before.size(); i < after.size(); ++i)
        FUZZ_CHECK(!(std::string_view(after.RawTime()[i]) > std::string_view(latest)));
}

} // namespace

VT_FUZZ_TARGET(newdata)
{
    setUpProcess();
    static TMainData *d = new TMainData;
    static const TBarStore bars = [] {
        TBarStore s;
        PeriodSeriesAt(s, "cu2701",
                       "min1") = parseBarLines({"2612141457,77380,77400,77300,77380,300,29100,78021,-1995,3806,1042",
                                                "2612141458,77380,77400,77300,77380,300,29100,78021,-1995,3806,1042"},
                                               0);
        PeriodSeriesAt(s, "cu2701",
                       "min5") = parseBarLines({"2612141450,77530,77540,77250,77300,885,29222,78032,-2031,3785,1035"}, 0);
        PeriodSeriesAt(s, "cu2702",
                       "min1") = parseBarLines({"2612141458,73960,73980,73940,73960,300,34950,75356,3578,1481,-5285"}, 0);
        return s;
    }();
    static const TOsrStore osr = [] {
        TOsrStore s;
        s["cu2701"] = parseOsrLines({"2612141458,77310,-1995,3806,1042,78021,243,62157,29132,2424784"}, 0);
        s["cu2702"] = parseOsrLines({"2612141458,73960,3578,1481,-5285,75356,-848,103750,34959,3909095"}, 0);
        return s;
    }();
    const std::string_view text(reinterpret_cast<const char *>(data), size);

    // what the text may bring: the time codes of its records that pass their line test
    std::set<std::string_view> barTimes, osrTimes;
    size_t records = 0;
    ForEachNewRecord(text, [&](std::string_view, std::string_view, std::string_view record) {
        ++records;
        BarRow b;
        if (parseBarRow(record, b))
            barTimes.insert(b.time);
        OsrRow o;
        if (parseOsrRow(record, o))
            osrTimes.insert(o.time);
    });

    d->BarStore = bars;
    d->OsrStore = osr;
    d->FeedClock.Restart();
    ApplyNewBarText(*d, text);
    // the store's own minute at least (the same product's newest minute bar)
    FUZZ_CHECK(d->FeedClock.Known() && d->FeedClock.Minute() >= "2612141458");
    const std::string barMinute = d->FeedClock.Minute();
    ApplyNewOsrText(*d, text);
    FUZZ_CHECK(d->FeedClock.Minute() >= barMinute);

    FUZZ_CHECK(d->BarStore.size() == bars.size() && d->OsrStore.size() == osr.size());
    for (const auto &[code, periods] : bars) {
        const auto &now = d->BarStore.at(code);
        FUZZ_CHECK(now.size() == periods.size());
        for (const auto &[period, series] : periods) {
            const TKSeries &merged = now.at(period);
            checkMerged(series, merged, barTimes, records);
            // a bar's time is ten digits, on its period's grid, and within a bar of the feed's minute
            TFeedClock clock;
            clock.AtLeast(barMinute);
            const std::string latest = clock.LatestFor(period, "9912312359");
            for (size_t i = series.size() - 1; i < merged.size(); ++i) {
                FUZZ_CHECK(IsTimeCode(merged.RawTime()[i]));
                FUZZ_CHECK(i + 1 == series.size() || OnPeriodGrid(merged.RawTime()[i], period));
                FUZZ_CHECK(!(std::string_view(merged.RawTime()[i]) > std::string_view(latest)));
            }
        }
    }
    for (const auto &[code, series] : osr) {
        const TOsrSeries &now = d->OsrStore.at(code);
        checkMerged(series, now, osrTimes, records);
        // an Ostrel record's time is ten digits, and within a minute of the feed's
        const std::string latest = d->FeedClock.LatestFor("min1", "9912312359");
        for (size_t i = series.size() - 1; i < now.size(); ++i) {
            FUZZ_CHECK(IsTimeCode(now.RawTime()[i]));
            FUZZ_CHECK(!(std::string_view(now.RawTime()[i]) > std::string_view(latest)));
        }
    }

    // the panorama's copy of one period takes the same records the same way
    for (const char *period : {"min1", "min5"}) {
        qjt::TQjtBarMap copy;
        for (const auto &[code, periods] : bars)
            if (auto p = periods.find(period); p != periods.end())
                copy[code] = p->second;
        TFeedClock clock; // as the bars' merge left it
        clock.AtLeast(barMinute);
        const int merged = qjt::MergeNewBarText(copy, text, period, {}, &clock);
        FUZZ_CHECK(merged >= 0 && size_t(merged) <= records);
        for (const auto &[code, series] : copy)
            FUZZ_CHECK(series == d->BarStore.at(code).at(period));
    }
    return 0;
}
