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
            if (TKSeries s = parseBarLines(lines, 0); !s.empty())
                PeriodSeriesAt(store, code, period) = std::move(s);
        },
        [&](const TBarStore &store, std::string_view text) {
            size_t passed = 0;
            const auto times = passedTimes<BarRow, parseBarRow>(text, passed);
            for (const auto &[code, periods] : store) {
                FUZZ_CHECK(code.size() == 5 || code.size() == 6);
                for (const auto &[p, s] : periods) {
                    FUZZ_CHECK(p == period);
                    if (!sameSeries(periods, seed.begin()->second) || code != seed.begin()->first)
                        checkRowsFromText(s, times, passed);
                }
            }
        });
    return 0;
}
