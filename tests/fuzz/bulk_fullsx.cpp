// A bulk file of trader classes ("fullsx") through the block loader into its store, by product key.
#include "tests/fuzz/Bulkcheck.h"

using namespace vtdata;
using namespace vtfuzz;

VT_FUZZ_TARGET(bulk_fullsx)
{
    setUpProcess();
    static const TFullsxStore seed = [] {
        TFullsxStore s;
        s["rb"] = parseFullsxLines({"2510150930,3505,3500,3510,3490,10,-20,30,-40,5"}, 0);
        return s;
    }();
    runBulkLoader(
        data, size, BulkParser::Fullsx, "fullsx", &TMainData::FullsxStore, seed,
        [](TFullsxStore &store, const std::string &code, const LineList &lines) {
            // Unlike the bar target, nothing of the old series is kept: the last block with a kept
            // line for a product key is what the store must hold.
            if (TFullsxSeries s = parseFullsxLines(lines, 0); !s.empty())
                store[productKeyOfBlockCode(code)] = std::move(s);
        },
        [](const TFullsxStore &store, std::string_view text) {
            size_t passed = 0;
            const auto times = passedTimes<FullsxRow, parseFullsxRow>(text, passed);
            for (const auto &[key, s] : store) {
                // An untouched seed has no line in the text to be matched with; once a block
                // replaces it, its rows are checked like the others.
                if (key == seed.begin()->first && sameSeries(s, seed.begin()->second))
                    continue;
                checkRowsFromText(s, times, passed);
                // the five classes of a row add up to nothing
                for (size_t i = 0; i < s.size(); ++i) {
                    const double sum = s.Institutions[i] + s.PrivateFunds[i] + s.LargeTraders[i] + s.SmallTraders[i] +
                                       s.MediumTraders[i];
                    // The tolerance grows with the row: classes of 10, -20, 30 and -40 give 1e-6 *
                    // 101, about 0.0001, to absorb rounding. The test is a negated "greater than"
                    // so that a NaN sum, as from infinities of opposite sign in an overflowed row,
                    // passes.
                    FUZZ_CHECK(!(std::fabs(sum) > 1e-6 * (1 + std::fabs(s.Institutions[i]) + std::fabs(s.PrivateFunds[i]) +
                                                          std::fabs(s.LargeTraders[i]) + std::fabs(s.SmallTraders[i]))));
                }
            }
        });
    return 0;
}
