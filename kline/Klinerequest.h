#pragma once
// Text requests of the chart views to the data server and the handling of their replies.
#include <string>
#include <string_view>
#include <vector>

namespace kline {

// The period that is stored and requested for a shown period: min2, min10 and min30 are folded locally.
std::string BasePeriodOf(std::string_view period);

// "KCODE_MIN__" request for the bars from timeCode (yyMMddhhmm) on; period is already the base period.
std::string MakeKcodeMinRequest(std::string_view code, std::string_view timeCode, std::string_view period);
// "K_MIN__" request, same layout without the code check.
std::string MakeKMinRequest(std::string_view code, std::string_view timeCode, std::string_view period);
// "N_OSR__" request; an empty or short timeCode asks from the start ("1601010000").
std::string MakeOsrRequest(std::string_view code, std::string_view timeCode);
std::string MakeTickRequest(std::string_view code);
std::string MakeQuoteRequest(std::string_view code, std::string_view stamp);

// A "KCODE_MIN__" reply belongs to code only when it holds "_" + code; every occurrence is removed.
// A reply for another contract (or a time-out) gives the empty text.
std::string TakeCodeCheckedReply(std::string_view reply, std::string_view code);

// Cuts a reply into lines at CR LF, LF or CR; empty lines are kept (they fail every check).
std::vector<std::string_view> SplitReplyLines(std::string_view reply);

// Splits at "," without quoting; "a,,b," gives a, "", b, "".
std::vector<std::string_view> SplitFields(std::string_view line);

// "FB__" reply: stamp before the first "__", the snapshot line after it. False when the reply holds no "__".
bool SplitQuoteReply(std::string_view reply, std::string &stamp, std::string &line);

// Nature text of a tick-list nature code "0".."8"; any other text gives the empty text.
std::string TickNatureText(std::string_view natureCode);

} // namespace kline
