#pragma once
// The hour of the market's day the tests' demo servers start at: the demo data end at 15:00, and
// VT_TEST_MARKET_START=HHMM runs each server's market on to that minute first (one the market
// trades in), so the cases that step the market can be run at its other hours (night, past
// midnight, the close).
#include <cstdlib>
#include <string>

namespace vttest {

// -1 (the demo data's 15:00) unless VT_TEST_MARKET_START holds a time of day hhmm.
inline int marketStartHour()
{
    const char *text = std::getenv("VT_TEST_MARKET_START");
    if (!text || std::string(text).size() != 4)
        return -1;
    const int hhmm = std::atoi(text);
    return hhmm / 100 < 24 && hhmm % 100 < 60 ? hhmm : -1;
}

} // namespace vttest
