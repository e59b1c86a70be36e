// The position statistics file into the position report's rows: one row per line that passes the
// line check, in file order, every column in step, each key two bytes naming its product (no "1"
// left) with that product's contract, each figure the number the line check read; the report
// takes a file only with more than ten such rows and keeps its rows through a failed download.
#include "tests/fuzz/Fuzz.h"

#include "common/Codetable.h"
#include "common/Commfun.h"
#include "data/Bytes.h"
#include "data/Datavalidator.h"
#include "data/MainData.h"
#include "positions/Bbccrows.h"

#include <cmath>

using namespace vtfuzz;

VT_FUZZ_TARGET(posreport)
{
    setUpProcess();
    static const TMainData *d = [] {
        auto *m = new TMainData;
        m->MainCodeByProduct = {{"rb", "rb2701"}, {"i2", "i2701"}, {"cu", "cu2702"}, {"CF", "CF701"}};
        return m;
    }();
    const std::string_view text(reinterpret_cast<const char *>(data), size);

    const TPositionReportRows rows = ParsePositionReport(text, d->MainCodeByProduct);
    std::vector<std::string_view> lines;
    SplitLines(text, lines);
    size_t row = 0;
    for (std::string_view line : lines) {
        if (!ValidatePositionStatLine(line))
            continue;
        FUZZ_CHECK(row < rows.size());
        vtdata::Fields f;
        vtdata::splitFields(line, ',', f);
        const std::string &key = rows.ProductKeys[row];
        FUZZ_CHECK(key.size() == 2 && key.find('1') == std::string::npos);
        for (size_t i = 0; i < 2; ++i)
            FUZZ_CHECK(key[i] == (f[0][i] == '1' ? '2' : f[0][i]));
        FUZZ_CHECK(rows.Codes[row] == LookupText(d->MainCodeByProduct, key));
        for (int c = 0; c < 8; ++c) {
            double read = 0;
            FUZZ_CHECK(vtdata::parseNumber(f[c + 1], read));
            const double shown = rows.Figure(c)[row];
            FUZZ_CHECK(std::isfinite(shown) && shown == read);
        }
        ++row;
    }
    FUZZ_CHECK(row == rows.size() && rows.ProductKeys.size() == rows.size());
    for (int c = 0; c < 8; ++c)
        FUZZ_CHECK(rows.Figure(c).size() == rows.size());

    TReportCollector collector;
    const TReportPass taken = collector.Pass(*d, std::string(text), TDateTime());
    FUZZ_CHECK(taken.Rows->size() == (rows.size() > kMinReportRows ? rows.size() : 0));
    FUZZ_CHECK(taken.Charts.size() == taken.Rows->size());
    const TReportPass failed = collector.Pass(*d, std::nullopt, TDateTime());
    FUZZ_CHECK(failed.Rows == taken.Rows && failed.Status.Fetch == TReportFetch::Failed);
    return 0;
}
