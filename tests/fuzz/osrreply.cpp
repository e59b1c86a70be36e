// An "N_OSR__" reply merged into the Ostrel records an intraday window holds (some, or none when
// the store had nothing): every column stays in step, the records it held stay (the newest one
// at most replaced by a line of its own minute), those after it are in strict time order, each a
// line of the reply with a time of ten digits dated no further ahead than a month past what was
// held before the reply, and the lines reported merged are as many as the records that changed.
#include "tests/fuzz/Fuzz.h"

#include "common/Commfun.h"
#include "data/Bulkparsers.h"
#include "data/Datatypes.h"
#include "data/Refusals.h"
#include "intraday/Fspass.h"
#include "kline/Klinerequest.h"

#include <set>

using namespace vtfuzz;

VT_FUZZ_TARGET(osrreply)
{
    static const TOsrSeries fixtures[] = {
        vtdata::parseOsrLines({"2612241455,77310,-1995,3806,1042,78021,243,62157,29132,2424784",
                               "2612241456,77320,-1990,3810,1040,78021,243,62200,29140,2424790"},
                              7),
        TOsrSeries(),
    };
    Input in(data, size);
    const TOsrSeries &given = fixtures[in.byte() % std::size(fixtures)];
    const std::string_view reply = in.rest();
    std::set<std::string_view> replyTimes;
    for (std::string_view line : kline::SplitReplyLines(reply))
        replyTimes.insert(line.substr(0, 10));

    TOsrSeries held = given;
    const fs::TMergeResult r = fs::MergeOsrReply(held, reply, 7);
    const size_t n = held.size();
    for (size_t m : {held.RawTime().size(), held.Value1.size(), held.Weight.size(), held.Value2.size(),
                     held.Value3.size(), held.Value4.size(), held.Value5.size(), held.Value6.size(), held.Value8.size(),
                     held.Value7.size(), held.Value9.size()})
        FUZZ_CHECK(m == n);
    FUZZ_CHECK(r.merged >= 0 && r.mergedLines.size() == size_t(r.merged));
    FUZZ_CHECK(n >= given.size() && n <= given.size() + size_t(r.merged));
    if (r.merged == 0)
        FUZZ_CHECK(held == given);

    // the records before the newest one held are untouched; the newest keeps its minute
    for (size_t i = 0; i + 1 < given.size(); ++i)
        FUZZ_CHECK(held.RawTime()[i] == given.RawTime()[i] && held.Value1[i] == given.Value1[i]);
    if (!given.empty())
        FUZZ_CHECK(held.RawTime()[given.size() - 1] == given.RawTime().back());
    const std::string latest = vtdata::TPlausibleTimes().latestAfter(
        given.empty() ? std::string_view() : std::string_view(given.RawTime().back()));
    for (size_t i = given.empty() ? 0 : given.size() - 1; i < n; ++i) {
        const std::string_view t = held.RawTime()[i];
        FUZZ_CHECK(IsTimeCode(t) && held.Time[i] == held.RawTime()[i]);
        FUZZ_CHECK(i == 0 || std::string_view(held.RawTime()[i - 1]) < t);
        FUZZ_CHECK(!(t > std::string_view(latest)));
        FUZZ_CHECK(i < given.size() || (replyTimes.count(t) == 1 && held.Weight[i] == 7));
    }
    return 0;
}
