#pragma once
// Cell rules the quote and money-flow tables share: number texts as their columns show them, the
// sign and price colour rules, and the row-number colour by exchange.
#include "data/Datatypes.h"
#include "shell/Gridkit.h"

#include <string>
#include <string_view>
#include <vector>

namespace tables {

// value rounded as pattern shows it ("0", "0.0", "0.00"; empty: unrounded), with a negative zero made 0.
double RoundAs(std::string_view pattern, double value);

// A number cell showing value rounded by pattern, written in its shortest decimal form (the form a
// number column without a display format shows). 3650.46 with "0.0" shows 3650.5.
vt::GridCell ShortestCell(std::string_view pattern, double value, vt::GridTint tint = vt::GridTint::Content);
// A number cell showing value rounded by pattern, written with shown (a display format such as
// "0.00%;-0.00%" or ",0;-,0"); the sort key is the rounded value.
vt::GridCell FormattedCell(std::string_view pattern, double value, std::string_view shown,
                           vt::GridTint tint = vt::GridTint::Content);

// Sign rule: a shown value below zero is a fall, anything else (zero included) a rise. It reads the
// rounded number, so a tiny negative that shows as 0.00 is not coloured as a fall.
vt::GridTint SignTint(double shownValue);
// Price rule: at or above the previous settlement a rise, below it a fall.
vt::GridTint PriceTint(double shownValue, double refPrice);
// Row numbers: 上期所 .. 广期所 take series_line1 .. 5; any other exchange the content colour.
vt::GridTint ExchangeTint(std::string_view exchangeNameGbk);

// The newest count values of a column as the mini chart paints them.
std::vector<float> Tail(const std::vector<double> &values, size_t count);

// A quote record of the tick store, or one of zeros for a contract without one.
TTickRecord TickOf(const TTickStore &store, const std::string &code);

} // namespace tables
