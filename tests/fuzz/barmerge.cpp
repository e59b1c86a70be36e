// A minute-bar reply merged into the bars a window holds (the K-line's, the mini K-line's and the
// sector index window's), and the same reply filling empty bars: every column stays in step, the
// series stays in strict time order with every time ten digits, it keeps every bar it was given
// (the newest one replaced by the reply's version of its own minute), and it takes only lines of
// the reply dated no further ahead than a month. A reply that merges nothing changes nothing.
#include "tests/fuzz/Fuzz.h"

#include "common/Commfun.h"
#include "data/Datatypes.h"
#include "data/Refusals.h"
#include "kline/Barmerge.h"
#include "kline/Klinerequest.h"

#include <set>

using namespace vtfuzz;

namespace {

TKSeries held(std::initializer_list<std::pair<const char *, const char *>> times)
{
    TKSeries s;
    double close = 3500;
    for (const auto &[time, raw] : times) {
        kline::TBarLine b;
        b.time = time;
        b.open = b.high = b.low = b.close = close++;
        b.volume = 10;
        b.openInterest = 500;
        kline::AppendBarLine(s, b, 7);
        s.setRawTime(s.size() - 1, std::string_view(raw));
    }
    return s;
}

void checkColumns(const TKSeries &s)
{
    const size_t n = s.size();
    for (size_t m : {s.RawTime().size(), s.Open.size(), s.High.size(), s.Low.size(), s.Close.size(), s.Weight.size(),
                     s.Volume.size(), s.OpenInterest.size(), s.Value7.size(), s.ExtraLargeMoney.size(),
                     s.LargeMoney.size(), s.RetailMoney.size()})
        FUZZ_CHECK(m == n);
}

// Bars from index `from` on came from the reply: ten digits, later than the bar before, no further
// ahead than the limit, and each the time field of one of the reply's lines.
void checkTaken(const TKSeries &s, size_t from, const std::set<std::string_view> &replyTimes, std::string_view latest)
{
    for (size_t i = from; i < s.size(); ++i) {
        const std::string_view t = s.RawTime()[i];
        FUZZ_CHECK(IsTimeCode(t) && s.Time[i] == s.RawTime()[i]);
        FUZZ_CHECK(i == 0 || std::string_view(s.RawTime()[i - 1]) < t);
        FUZZ_CHECK(!(t > latest));
        FUZZ_CHECK(replyTimes.count(t) == 1);
    }
}

} // namespace

VT_FUZZ_TARGET(barmerge)
{
    // Base bars, derived bars (each labelled by its end, asked by its first base minute) and one bar.
    static const TKSeries fixtures[] = {
        held({{"2612241455", "2612241455"}, {"2612241456", "2612241456"}, {"2612241457", "2612241457"}}),
        held({{"2612241430", "2612241415"}, {"2612241500", "2612241445"}}),
        held({{"2612241500", "2612241500"}}),
    };
    Input in(data, size);
    const TKSeries &given = fixtures[in.byte() % std::size(fixtures)];
    const std::string_view reply = in.rest();

    std::set<std::string_view> replyTimes;
    for (std::string_view line : kline::SplitReplyLines(reply))
        replyTimes.insert(line.substr(0, 10));

    TKSeries bars = given;
    const kline::MergeOutcome outcome = kline::MergeBarReply(bars, reply, 7);
    checkColumns(bars);
    if (outcome != kline::MergeOutcome::Merged) {
        FUZZ_CHECK(bars == given);
    } else {
        // the held bars stay; the newest is the reply's version of its own minute
        FUZZ_CHECK(bars.size() >= given.size());
        for (size_t i = 0; i + 1 < given.size(); ++i)
            FUZZ_CHECK(bars.sameBarAs(i, given, i));
        const size_t newest = given.size() - 1;
        FUZZ_CHECK(bars.RawTime()[newest] == given.RawTime()[newest]);
        checkTaken(bars, given.size(), replyTimes,
                   vtdata::TPlausibleTimes().latestAfter(std::string_view(given.RawTime().back())));
        // merged only when the reply's first close lies within a third of the held close
        const auto lines = kline::SplitReplyLines(reply);
        const auto first = kline::SplitFields(lines.empty() ? std::string_view() : lines.front());
        const double firstClose = first.size() > 4 ? TextToDouble(first[4]) : 0;
        FUZZ_CHECK(kline::CloseJumpPercent(given.Close.back(), firstClose) < kline::kMaxCloseJumpPercent);
    }

    TKSeries empty;
    const size_t taken = kline::AppendBarReply(empty, reply, 7);
    checkColumns(empty);
    FUZZ_CHECK(taken == empty.size());
    checkTaken(empty, 0, replyTimes, vtdata::TPlausibleTimes().latest());
    return 0;
}
