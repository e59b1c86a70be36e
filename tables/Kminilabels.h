#pragma once
// Bottom-axis labels of the mini K-line window: only the first bar of a new day, the bars at the
// period's labelled times and the newest bar carry a label.
#include <string>
#include <string_view>
#include <vector>

namespace kmini {

// True when bar cur (yyMMddhhmm) starts a labelled time of the period, prev being the bar before.
bool PeriodLabelRule(std::string_view period, std::string_view cur, std::string_view prev);

// The label of bar i of times: "MM/dd" for a date, "dd/hh:mi" for a time, or empty. Bars 0 and 1,
// an index outside times and malformed time codes give the empty text.
std::string BarLabel(const std::vector<std::string> &times, int i, std::string_view period);

} // namespace kmini
