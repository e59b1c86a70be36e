// A bulk file of bars through the block loader into the bar store.
#include "tests/fuzz/Bulkcheck.h"

using namespace vtdata;
using namespace vtfuzz;

VT_FUZZ_TARGET(bulk_bars)
{
    setUpProcess();
    const std::string period = "min5";
    static const TBarStore seed = [&] {
        TBarStore s;
        PeriodSeriesAt(s, "rb2510", period) = parseBarLines({"2510150930,3500,3510,3490,3505,120,4000,1.5,2.5,3.5,4.5"}, 0);
        return s;
    }();
    runBulkLoader(
        data, size, BulkParser::Bars, period, &TMainData::BarStore, seed,
        [&](TBarStore &store, const std::string &code, const LineList &lines) {
            if (TKSeries s = parseBarLines(lines, 0); !s.empty()) {
                // A block older than the stored series keeps the stored bars after its newest.
                TKSeries &slot = PeriodSeriesAt(store, code, period);
                KeepNewerBars(slot, s);
                slot = std::move(s);
            }
        },
        [&](const TBarStore &store, std::string_view text) {
            size_t passed = 0;
            const auto times = passedTimes<BarRow, parseBarRow>(text, passed);
            const auto &[seedCode, seedPeriods] = *seed.begin();
            // The seed's code may keep the seed's bar behind an older block of the file.
            auto seedTimes = times;
            seedTimes.insert(seedPeriods.begin()->second.Time.front().view());
            for (const auto &[code, periods] : store) {
                FUZZ_CHECK(code.size() == 5 || code.size() == 6);
                for (const auto &[p, s] : periods) {
                    FUZZ_CHECK(p == period);
                    if (code != seedCode)
                        checkRowsFromText(s, times, passed);
                    else if (!sameSeries(periods, seedPeriods))
                        checkRowsFromText(s, seedTimes, passed + 1);
                }
            }
        });
    return 0;
}
