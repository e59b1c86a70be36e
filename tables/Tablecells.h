#pragma once
// Cell rules the quote and money-flow tables share: number texts as their columns show them, the
// sign and price colour rules, and the row-number colour by exchange.
#include "data/Datatypes.h"
#include "shell/Gridkit.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tables {

// The number cells below take the text the same cell showed in the last table (null: none). An equal
// text is shared with it rather than made again: most cells of a pass show what they showed before,
// and each text made costs an allocation here and a release when the old table goes.

// A number cell showing value rounded by pattern, written in its shortest decimal form (the form a
// number column without a display format shows). 3650.46 with "0.0" shows 3650.5.
vt::GridCell ShortestCell(std::string_view pattern, double value, vt::GridTint tint = vt::GridTint::Content,
                          const QString *before = nullptr);
// A number cell showing value as pattern writes it ("0.00": two decimals, a minus sign when negative,
// never "-0.00"); the sort key is the rounded value.
vt::GridCell FixedCell(std::string_view pattern, double value, vt::GridTint tint = vt::GridTint::Content,
                       const QString *before = nullptr);

// "0.00" followed by a per-cent sign (the value is already in per cent), as "0.00%;-0.00%" shows it.
vt::GridCell PercentCell(double value, vt::GridTint tint, const QString *before = nullptr);
// A whole number with thousands separators, as ",0;-,0" shows it.
vt::GridCell GroupedIntegerCell(double value, vt::GridTint tint = vt::GridTint::Content,
                                const QString *before = nullptr);
// A whole number as it is written, no separators.
vt::GridCell IntegerCell(int value, vt::GridTint tint, const QString *before = nullptr);

// The row the last table showed in place k, when it is the same contract's (the code list keeps its
// order from pass to pass); null otherwise.
const vt::GridRow *RowBefore(const vt::GridTable *before, size_t k, const std::string &key);
// That row's text in a column, for the cell helpers; null without a row.
const QString *TextBefore(const vt::GridRow *row, int column);

// A text of the code table made a QString once and kept while its bytes stay the same: a row's
// code, names and exchange change only when the code table is loaded again, and converting them
// each pass (GBK through iconv) cost an allocation per text, and another at the old table's release.
class TKeptText {
public:
    using Convert = QString (*)(std::string_view);
    const QString &Get(std::string_view bytes, Convert convert);

private:
    std::string bytes_;
    QString text_;
    bool made_ = false;
};
// A code as QString::fromStdString reads it.
QString Utf8Text(std::string_view bytes);
// Per row, the N code-table texts a table shows, kept from pass to pass.
template <size_t N>
using TKeptTexts = std::vector<std::array<TKeptText, N>>;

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
// never equals itself, so a copy holding one is always built again. build(copy, before) is given the
// table it replaces (null at first), whose texts the new one shares where they are the same.
template <class Copy, class Build>
vt::GridTablePtr BuildUnlessSame(Copy copy, TLastBuild<Copy> &last, Build build)
{
    if (last.table && copy == last.copy)
        return last.table;
    last.copy = std::move(copy);
    last.table = build(last.copy, last.table.get());
    return last.table;
}

} // namespace tables
