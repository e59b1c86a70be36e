// A "TICK__" reply into the tick pane's rows: one row per line that passes the tick-list check,
// each with its six-character time and a positive price.
#include "tests/fuzz/Fuzz.h"

#include "data/Datavalidator.h"
#include "kline/Klineticks.h"
#include "kline/Klinerequest.h"

VT_FUZZ_TARGET(ticklist)
{
    const std::string_view reply(reinterpret_cast<const char *>(data), size);
    const std::vector<TTickRow> rows = kline::ParseTickList(reply);
    size_t passed = 0;
    for (std::string_view line : kline::SplitReplyLines(reply))
        passed += !line.empty() && ValidateTickListLine(line);
    FUZZ_CHECK(rows.size() == passed);
    for (const TTickRow &r : rows) {
        FUZZ_CHECK(r.time.size() == 6);
        FUZZ_CHECK(r.price > 0);
        FUZZ_CHECK(r.nature.size() <= 8);
    }
    return 0;
}
