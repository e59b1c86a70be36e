#pragma once
// Cell rules the quote and money-flow tables share: number texts as their columns show them, the
// sign and price colour rules, and the row-number colour by exchange.
#include "data/Datatypes.h"
#include "widgets/GridView.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tables {

// The cell writers below set everything a cell shows (text, number, tint, chart) over whatever an
// older table left in it: the worker rebuilds the table two passes old in place, so its rows,
// cells and charts keep their memory. A number's text is written over the cell's own text when
// nothing else holds that; else the cell shares the text the same cell showed in the last table
// (before, null: none) when it reads the same, and only else is a text made. A pass that moves
// every price so allocates nothing for its texts, and frees nothing of the table it writes over.

// A number cell showing value rounded by pattern, written in its shortest decimal form (the form a
// number column without a display format shows). 3650.46 with "0.0" shows 3650.5.
void SetShortest(vt::GridCell &cell, std::string_view pattern, double value, vt::GridTint tint, const QString *before);
// A number cell showing value as pattern writes it ("0.00": two decimals, a minus sign when negative,
// never "-0.00"); the sort key is the rounded value.
void SetFixed(vt::GridCell &cell, std::string_view pattern, double value, vt::GridTint tint, const QString *before);
// "0.00" followed by a per-cent sign (the value is already in per cent), as "0.00%;-0.00%" shows it.
void SetPercent(vt::GridCell &cell, double value, vt::GridTint tint, const QString *before);
// A whole number with thousands separators, as ",0;-,0" shows it.
void SetGroupedInteger(vt::GridCell &cell, double value, vt::GridTint tint, const QString *before);
// A whole number as it is written, no separators.
void SetInteger(vt::GridCell &cell, int value, vt::GridTint tint, const QString *before);
// A text cell (no sort key), sharing text.
void SetText(vt::GridCell &cell, const QString &text, vt::GridTint tint = vt::GridTint::Content);
// A mini chart of the newest count values.
void SetChart(vt::GridCell &cell, const std::vector<double> &values, size_t count);
void SetChart(vt::GridCell &cell, const std::vector<float> &values);
// A cell showing nothing (no text, no sort key, no chart) in tint.
void SetEmpty(vt::GridCell &cell, vt::GridTint tint = vt::GridTint::Content);
// A cell of a value the feed has not given yet: "--", never a 0 that reads as a price; no sort key
// (it sorts lowest).
void SetUnknown(vt::GridCell &cell, vt::GridTint tint = vt::GridTint::Content);
// Whether a quote field holds a value: the tick files give only numbers above 0, so 0 is a field
// whose file has not come (a NaN is none either).
inline bool Known(double v)
{
    return v > 0;
}
// A row of a table rebuilt in place, made a row of key with cellCount cells, each to be written.
void ReuseRow(vt::GridRow &row, const std::string &key, size_t cellCount);

// The same number cells made anew.
vt::GridCell ShortestCell(std::string_view pattern, double value, vt::GridTint tint = vt::GridTint::Content,
                          const QString *before = nullptr);
vt::GridCell FixedCell(std::string_view pattern, double value, vt::GridTint tint = vt::GridTint::Content,
                       const QString *before = nullptr);
vt::GridCell PercentCell(double value, vt::GridTint tint, const QString *before = nullptr);
vt::GridCell GroupedIntegerCell(double value, vt::GridTint tint = vt::GridTint::Content, const QString *before = nullptr);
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

// Brings a copy's parts up to the stores in place, keeping their memory; each tells whether what it
// held changed. A value that is not a number never equals itself, so it always counts as changed.
// from[start..] (nothing when start is past its end); compared newest first, as the running bar moves.
bool CopyFrom(std::vector<double> &to, const std::vector<double> &from, size_t start);
bool CopyFrom(std::vector<float> &to, const std::vector<double> &from, size_t start);
bool CopyFrom(std::vector<double> &to, const TCentsColumn &from, size_t start);
// Where the newest count values of a column of size values start.
inline size_t TailStart(size_t size, size_t count)
{
    return size > count ? size - count : 0;
}
bool CopyTick(TTickRecord &to, const TTickStore &store, const std::string &code); // zeros without a quote
bool CopyCodes(std::vector<std::string> &to, const std::vector<std::string> &from);

// What the worker keeps between its passes: the copy the last table was built from, that table, and
// the one before it, whose memory the next build reuses once nothing else holds it (the GUI has
// published a newer table and the hand-over has let it go).
template <class Copy>
struct TLastBuild {
    Copy copy;
    std::shared_ptr<vt::GridTable> table, spare;
};

// The table to rebuild in place: the spare when only the worker holds it, else a new one.
std::shared_ptr<vt::GridTable> TableToRebuild(std::shared_ptr<vt::GridTable> &spare);

// A new table, or the last one when the copy did not change: the stores count every write, of every
// contract and index, while a table's copy holds only its own contracts' values, and formatting
// every cell again would give the same table. collect(copy) brings last.copy up to the stores in
// place and tells whether it changed; build(copy, before, into) writes the rows into `into` (a new
// table or one to rebuild), sharing the texts of the table it replaces (before, null at first).
template <class Copy, class Collect, class Build>
vt::GridTablePtr BuildUnlessSame(TLastBuild<Copy> &last, Collect collect, Build build)
{
    if (!collect(last.copy) && last.table)
        return last.table;
    std::shared_ptr<vt::GridTable> into = TableToRebuild(last.spare);
    // Taken out first: should the build throw, there is no last table and the next pass builds again.
    std::shared_ptr<vt::GridTable> before = std::move(last.table);
    build(std::as_const(last.copy), before.get(), *into);
    last.spare = std::move(before);
    last.table = std::move(into);
    return last.table;
}

// The build of a table into a new table, every text made anew: build(copy, refs, texts, before,
// into) as a table window defines it.
template <class Copy, class Refs, class Texts>
vt::GridTablePtr BuildNewTable(const Copy &copy, const Refs &refs,
                               void (*build)(const Copy &, const Refs &, Texts &, const vt::GridTable *, vt::GridTable &))
{
    Texts texts;
    auto table = std::make_shared<vt::GridTable>();
    build(copy, refs, texts, nullptr, *table);
    return table;
}

// The worker's side of a table window's pass, with what it keeps from pass to pass (the copy, the
// last tables, the texts): collect(data, copy) brings the copy up to the stores, and the table is
// built again (BuildUnlessSame) with build(copy, data, texts, before, into).
template <class Data, class Copy, class Refs, class Texts>
std::function<vt::GridTablePtr(const Data &)> WorkerPass(bool (*collect)(const Data &, Copy &),
                                                         void (*build)(const Copy &, const Refs &, Texts &,
                                                                       const vt::GridTable *, vt::GridTable &))
{
    return [collect, build, last = std::make_shared<TLastBuild<Copy>>(), texts = std::make_shared<Texts>()](const Data &d) {
        return BuildUnlessSame(
            *last, [&](Copy &copy) { return collect(d, copy); },
            [&](const Copy &copy, const vt::GridTable *before, vt::GridTable &into) {
                build(copy, d, *texts, before, into);
            });
    };
}

} // namespace tables
