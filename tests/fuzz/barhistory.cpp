// A contract's whole history loaded into empty bars from a server scripted by the input: its
// first byte is how many requests the worker makes before it stops (0: it runs on), the rest the
// replies in turn, cut at form feeds (a silent server once they are used up). Each request after
// the first asks from the newest bar then held, and from the third on later than the one before
// (the first reply may hold bars older than the start it was asked from), so the load ends; the
// bars end in step, in strict time order, every time ten digits.
#include "tests/fuzz/Fuzz.h"

#include "common/Commfun.h"
#include "data/Datatypes.h"
#include "kline/Barmerge.h"

#include <string>
#include <vector>

using namespace vtfuzz;

VT_FUZZ_TARGET(barhistory)
{
    Input in(data, size);
    const unsigned stopAfter = in.byte();
    std::vector<std::string_view> replies;
    while (!in.empty())
        replies.push_back(in.piece("\f"));

    constexpr int kMostRequests = 64;
    TKSeries bars;
    std::vector<std::string> asked;
    size_t next = 0;
    const auto send = [&](const std::string &from) {
        FUZZ_CHECK(from.size() == 10);
        if (asked.empty())
            FUZZ_CHECK(bars.empty() && from == kline::kHistoryStart);
        else
            FUZZ_CHECK(!bars.empty() && from == std::string_view(bars.RawTime().back()) &&
                       (asked.size() == 1 || from > asked.back()));
        asked.push_back(from);
        return next < replies.size() ? std::string(replies[next++]) : std::string();
    };
    const auto more = [&] { return stopAfter == 0 || asked.size() < stopAfter; };
    kline::FetchFullHistory(bars, send, more, 7, kMostRequests);

    FUZZ_CHECK(asked.size() <= size_t(kMostRequests) && asked.size() <= replies.size() + 1);
    FUZZ_CHECK(stopAfter == 0 || asked.size() <= stopAfter);
    const size_t n = bars.size();
    for (size_t m : {bars.RawTime().size(), bars.Open.size(), bars.Close.size(), bars.Weight.size(), bars.Volume.size(),
                     bars.OpenInterest.size(), bars.RetailMoney.size()})
        FUZZ_CHECK(m == n);
    for (size_t i = 0; i < n; ++i) {
        const std::string_view t = bars.RawTime()[i];
        FUZZ_CHECK(IsTimeCode(t));
        FUZZ_CHECK(i == 0 || std::string_view(bars.RawTime()[i - 1]) < t);
    }
    return 0;
}
