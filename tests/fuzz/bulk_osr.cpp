// A bulk file of Ostrel records through the block loader into the Ostrel store.
#include "tests/fuzz/Bulkcheck.h"

using namespace vtdata;
using namespace vtfuzz;

VT_FUZZ_TARGET(bulk_osr)
{
    setUpProcess();
    static const TOsrStore seed = [] {
        TOsrStore s;
        s["rb2510"] = parseOsrLines({"2510150930,3505,1.5,2.5,3.5,4.5,5.5,6.5,7.5,8.5"}, 0);
        return s;
    }();
    runBulkLoader(
        data, size, BulkParser::Osr, "osr", &TMainData::OsrStore, seed,
        [](TOsrStore &store, const std::string &code, const LineList &lines) {
            // The block's own code is the key here, with no product key in between, so each
            // contract keeps its own series and a later block of the same code replaces it whole.
            if (TOsrSeries s = parseOsrLines(lines, 0); !s.empty())
                store[code] = std::move(s);
        },
        [](const TOsrStore &store, std::string_view text) {
            size_t passed = 0;
            const auto times = passedTimes<OsrRow, parseOsrRow>(text, passed);
            for (const auto &[code, s] : store) {
                FUZZ_CHECK(code.size() == 5 || code.size() == 6);
                // Only the seed's code may hold the seed's row without a line in the text; the
                // same series under another code is still checked.
                if (code != seed.begin()->first || !sameSeries(s, seed.begin()->second))
                    checkRowsFromText(s, times, passed);
            }
        });
    return 0;
}
