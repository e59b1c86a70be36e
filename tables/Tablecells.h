#pragma once
// Cell rules the quote and money-flow tables share: number texts as their columns show them, the
// sign and price colour rules, and the row-number colour by exchange.
#include "data/Datatypes.h"
#include "shell/Gridkit.h"

#include <memory>
#include <string>
#include <string_view>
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

// The last table a worker built and what each of its rows was built from. The live market moves
// a few contracts at a time (and the stores count a write of any of them): a pass builds again
// only the rows whose inputs moved and copies the others, and a pass where none moved has the
// last table, which the window then does not hand over again. `Inputs` holds everything a row
// reads (its key included) and compares whole. One per table worker, used on its thread only.
template <class Inputs>
class TRowReuse {
public:
    // The row the last pass built at place k from the same inputs, or null.
    const vt::GridRow *Find(size_t k, const Inputs &in) const
    {
        return last_ && k < inputs_.size() && inputs_[k] == in ? &last_->rows[k] : nullptr;
    }
    // Whether the last pass read exactly these inputs (its table is current).
    bool Same(const std::vector<Inputs> &in) const { return last_ && inputs_ == in; }
    const vt::GridTablePtr &Last() const { return last_; }
    // `table` has one row per input, in their order.
    void Keep(std::vector<Inputs> in, vt::GridTablePtr table)
    {
        inputs_ = std::move(in);
        last_ = std::move(table);
    }

private:
    std::vector<Inputs> inputs_;
    vt::GridTablePtr last_;
};

// Builds a table of one row per input through `build`, copying the rows `reuse` (may be null)
// still holds for the same inputs; with nothing moved since the last pass, that pass's table.
template <class Inputs, class Build>
vt::GridTablePtr BuildRows(std::vector<Inputs> inputs, TRowReuse<Inputs> *reuse, Build &&build)
{
    if (reuse && reuse->Same(inputs))
        return reuse->Last();
    auto table = std::make_shared<vt::GridTable>();
    table->rows.reserve(inputs.size());
    for (size_t k = 0; k < inputs.size(); ++k) {
        const vt::GridRow *kept = reuse ? reuse->Find(k, inputs[k]) : nullptr;
        table->rows.push_back(kept ? *kept : build(inputs[k]));
    }
    if (reuse)
        reuse->Keep(std::move(inputs), table);
    return table;
}

} // namespace tables
