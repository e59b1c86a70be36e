// A run of "FB__" replies through the quote polling step: only a valid snapshot of the requested
// contract is taken, anything else leaves the poll as it was; the stamp sent back stays a short
// plain one, and a deal carries a six-character time.
#include "tests/fuzz/Fuzz.h"

#include "kline/Klineticks.h"

#include <stdexcept>

namespace {

bool sameQuote(const TQuoteSnapshot &a, const TQuoteSnapshot &b)
{
    return a.ExchangeCode == b.ExchangeCode && a.Code == b.Code && a.TimeStamp == b.TimeStamp &&
           a.TotalVolume == b.TotalVolume && a.LastVolume == b.LastVolume && a.Last == b.Last &&
           a.OpenInterest == b.OpenInterest;
}

} // namespace

VT_FUZZ_TARGET(quote)
{
    vtfuzz::Input in(data, size);
    const std::string code = "cu2701"; // the demo data's first contract
    kline::TQuotePoll poll;
    while (!in.empty()) {
        const std::string_view reply = in.piece("\n====\n");
        const kline::TQuotePoll before = poll;
        bool threw = false;
        try {
            kline::ApplyQuoteReply(poll, reply, code);
        } catch (const std::invalid_argument &) {
            threw = true;
        } catch (const std::out_of_range &) {
            threw = true;
        }
        FUZZ_CHECK(poll.quoteStamp == "00" || kline::AcceptableQuoteStamp(poll.quoteStamp));
        FUZZ_CHECK(poll.newTickRow.time.empty() || poll.newTickRow.time.size() == 6);
        if (threw || !sameQuote(poll.quote, before.quote) || poll.quote.Code.empty()) {
            if (threw || poll.quote.Code != code) {
                // refused: nothing taken
                FUZZ_CHECK(sameQuote(poll.quote, before.quote) && sameQuote(poll.prevQuote, before.prevQuote));
                FUZZ_CHECK(poll.quoteStamp == before.quoteStamp && poll.newTickRow.time.empty());
            }
        }
        if (poll.quote.Code == code)
            FUZZ_CHECK(sameQuote(poll.prevQuote, poll.quote) && poll.quote.TimeStamp.size() == 23);
    }
    return 0;
}
