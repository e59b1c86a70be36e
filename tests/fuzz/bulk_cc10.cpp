// A bulk file of member positions ("cc10": the ten largest seats) through the block loader into its
// store, by product key.
#include "tests/fuzz/Bulkcheck.h"

using namespace vtdata;
using namespace vtfuzz;

namespace {

std::string seedLine()
{
    // Seven leading fields, then a name, position and change per seat: k = 0 adds "seat0,1000,-5"
    // and k = 9 adds "seat9,991,4", 37 fields in all.
    std::string line = "2510150930,3505,3510,3490,3500,100,-5";
    for (int k = 0; k < 10; ++k)
        line += ",seat" + std::to_string(k) + "," + std::to_string(1000 - k) + "," + std::to_string(k - 5);
    return line;
}

} // namespace

VT_FUZZ_TARGET(bulk_cc10)
{
    setUpProcess();
    static const std::string line = seedLine();
    static const TCc10Store seed = [] {
        TCc10Store s;
        s["rb"] = parseCc10Lines({line}, 0);
        return s;
    }();
    runBulkLoader(
        data, size, BulkParser::Cc10, "cc10", &TMainData::Cc10Store, seed,
        [](TCc10Store &store, const std::string &code, const LineList &lines) {
            // A block that keeps no line leaves the stored series alone. Any other replaces it
            // whole, so when two codes of a file give the same product key, the later block wins.
            if (TCc10Series s = parseCc10Lines(lines, 0); !s.empty())
                store[productKeyOfBlockCode(code)] = std::move(s);
        },
        [](const TCc10Store &store, std::string_view text) {
            size_t passed = 0;
            const auto times = passedTimes<Cc10Row, parseCc10Row>(text, passed);
            for (const auto &[key, s] : store) {
                // The seed's row need not occur in the text, so a seed series that no block
                // changed is passed over.
                if (key == seed.begin()->first && sameSeries(s, seed.begin()->second))
                    continue;
                checkRowsFromText(s, times, passed);
                // The row check compares only the time columns with the series size, so the thirty
                // seat columns are measured here.
                for (int k = 0; k < 10; ++k)
                    FUZZ_CHECK(s.SeatName[k].size() == s.size() && s.SeatPosition[k].size() == s.size() &&
                               s.SeatChange[k].size() == s.size());
            }
        });
    return 0;
}
