#pragma once
// Cell rules the quote and money-flow tables share: number texts as their columns show them, the
// sign and price colour rules, and the row-number colour by exchange.
#include "data/Datatypes.h"
#include "shell/Gridkit.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tables {

// A number cell showing value rounded by pattern, written in its shortest decimal form (the form a
// number column without a display format shows). 3650.46 with "0.0" shows 3650.5.
vt::GridCell ShortestCell(std::string_view pattern, double value, vt::GridTint tint = vt::GridTint::Content);
// A number cell showing value as pattern writes it ("0.00": two decimals, a minus sign when negative,
// never "-0.00"); the sort key is the rounded value.
vt::GridCell FixedCell(std::string_view pattern, double value, vt::GridTint tint = vt::GridTint::Content);

// "0.00" followed by a per-cent sign (the value is already in per cent), as "0.00%;-0.00%" shows it.
vt::GridCell PercentCell(double value, vt::GridTint tint);
// A whole number with thousands separators, as ",0;-,0" shows it.
vt::GridCell GroupedIntegerCell(double value, vt::GridTint tint = vt::GridTint::Content);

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

// The copy a table was last built from, and that table.
template <class Copy>
struct TLastBuild {
    Copy copy;
    vt::GridTablePtr table;
};

// The table built from copy, or the last one when it was built from an equal copy: the stores count
// every write, of every contract and index, while a table's copy holds only its own contracts'
// values, and formatting every cell again would give the same table. A value that is not a number
// never equals itself, so a copy holding one is always built again.
template <class Copy, class Build>
vt::GridTablePtr BuildUnlessSame(Copy copy, TLastBuild<Copy> &last, Build build)
{
    if (last.table && copy == last.copy)
        return last.table;
    last.copy = std::move(copy);
    last.table = build(last.copy);
    return last.table;
}

} // namespace tables
