#pragma once
// The side panel's rows without widgets: what one refresh pass copies from the stores and
// computes (prices, mini-chart closes and their rising flags, four signal states per contract),
// the contract grid's table and the texts of its name cells, and the watch lists as rows that keep
// their product key. The price cells' texts: side/Sidecells.h.
#include "data/MainData.h"
#include "side/Sidecells.h"
#include "widgets/GridView.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace side {

// The signal model the settings dialog stores as config2 [set_qyb_mx] qyb_mx.
enum class TSignalModel : int { Dkx = 0, Slope = 1, Cheetah = 2, Wave = 3 };
// "1" slope breakout, "2" cheetah, "3" red-green wave; anything else the long-short line.
TSignalModel SignalModelFromSetting(std::string_view value);

// The newest bars of one period as the row routines need them (no time texts).
struct TBarTail {
    std::vector<double> Close, High, Low;
    std::vector<int32_t> Volume;
    size_t size() const { return Close.size(); }
};
// The last n bars of a series (all of them when fewer).
TBarTail CopyTail(const TKSeries &series, int n);
// Which columns beside Close a copy takes; the others are left empty.
struct TTailColumns {
    bool highLow = true, volume = true;
};
// The same into `out`, reusing its storage.
void CopyTailInto(const TKSeries &series, int n, TBarTail &out, TTailColumns columns = {});

// The model's rising flag per bar over the bars given (the indicators start at the first bar).
std::vector<bool> RisingFlags(const TBarTail &bars, TSignalModel model);
// The columns beside Close that `RisingFlags` reads for `model`.
TTailColumns ColumnsOf(TSignalModel model);
// The state of the last bar: 1 when the flag turned on at the bar before the last, -1 when it
// turned off there, 0 otherwise and for fewer than four bars.
int LastTurnState(const std::vector<bool> &flags);

// What a row draws from its bars. Once handed over it never changes: the passes in which a
// contract's bars and the options stand share it instead of copying it. The worker rebuilds one in
// place only when the older snapshot it keeps as a spare is the last to hold it.
struct TSideBars {
    std::vector<float> closes;      // the mini chart: newest 3-minute closes, oldest first
    std::vector<bool> rising;       // flag i colours segment i of the mini chart
    std::array<int8_t, 4> states{}; // min1, min3, min5, min15
    bool operator==(const TSideBars &) const = default;
};
using TSideBarsPtr = std::shared_ptr<const TSideBars>;

// One contract's row data.
struct TSideRow {
    TTickRecord quote; // zeros when the contract has no quote
    TSideBarsPtr bars; // never null in a built snapshot
    const std::vector<float> &closes() const { return barsOrNone().closes; }
    const std::vector<bool> &rising() const { return barsOrNone().rising; }
    const std::array<int8_t, 4> &states() const { return barsOrNone().states; }
    const TSideBars &barsOrNone() const;
};

// The contracts of the code table, each once, in the order it first names them, with each one's
// place. Built when the code table's list changes; the passes in between share it.
struct TSideCodes {
    TTextList source;                             // the code table's list it was built from (repeats included)
    std::vector<std::string> codes;               // each contract once
    std::unordered_map<std::string, uint32_t> at; // code -> place in codes
    std::vector<uint32_t> ascending; // the places in ascending order of their codes (as the stores keep them)
};
using TSideCodesPtr = std::shared_ptr<const TSideCodes>;

// What one pass hands to the GUI thread; never changed once published.
struct TSideSnapshot {
    TSideCodesPtr codes;        // null in the empty snapshot
    std::vector<TSideRow> rows; // one per contract, in the places of codes
    const TSideRow *find(const std::string &code) const;
    const std::string &codeAt(size_t i) const { return codes->codes[i]; }
};
using TSideSnapshotPtr = std::shared_ptr<const TSideSnapshot>;
// Whether the panel shows the same for b as for a: the same contracts, each with the same last
// and reference prices (bit for bit) and the same bar data. The quotes' other fields are shown
// nowhere.
bool ShowsTheSame(const TSideSnapshot &a, const TSideSnapshot &b);

struct TSidePassOptions {
    int points = 60;        // newest bars per series (20 to 120)
    bool miniChart = true;  // a mini-chart column is visible
    bool signalDots = true; // a signal column is visible
    TSignalModel model = TSignalModel::Dkx;
    bool operator==(const TSidePassOptions &) const = default;
};

// One pass over every contract of the code table: quotes under global lock 2, bars under lock 0
// (each held only while copying), then the computation on the copies. Mini-chart data or signal
// states whose column is hidden are carried over from the previous snapshot; so is everything
// drawn from bars when `barsMoved` is false (the bars have not changed since `previous` was
// built with the same options), and only the quotes are read. `barsSeen` is the bar store's
// count `previous` was built from with the same options: a contract none of whose series moved
// since (`BarSeriesMovedSince`) shares the previous row's bar data without copying its bars, and
// so does one whose bars, computed again, give the same data. The previous snapshot's list of
// contracts is shared while the code table's list stands.
TSideSnapshotPtr BuildSideSnapshot(const TMainData &data, const TSidePassOptions &options, const TSideSnapshot *previous,
                                   bool barsMoved = true, uint64_t barsSeen = TMainData::kNeverSeen);

// What the worker keeps of its snapshots between passes: the last one (the next pass is built on
// it), the same when a pass built it, and an older one of its own, whose memory the next is built in
// once nothing else holds it (the GUI thread has been handed a newer one).
struct TSideSnapshots {
    TSideSnapshotPtr last;
    std::shared_ptr<TSideSnapshot> built, spare;
};
// The same pass on the last snapshot kept in `kept`: that snapshot itself when the panel would show
// the same for the new one (ShowsTheSame; its quotes' fields the panel does not show are then those
// of the pass that built it), else the new one, which `kept` then keeps.
TSideSnapshotPtr BuildSideSnapshot(const TMainData &data, const TSidePassOptions &options, TSideSnapshots &kept,
                                   bool barsMoved, uint64_t barsSeen);

// The change keys of a row's painted cells: the chart cell carries the closes it draws and its
// segments' flags, the signal cell its four states, so the grid repaints just the cells whose
// drawing changed. Writes everything the two cells hold (empty cells without data), in their own
// memory where nothing else holds it.
void SetPaintKeys(vt::GridRow &row, const TSideRow *data, int chartColumn, int signalColumn);

// The contract grid's rows: one group row per exchange (in the order the code table first names
// it), each followed by its contracts in code-table order; the key of a contract row is its code.
// Given the previous pass's table and the snapshot it was built from, a row in the same place
// takes that table's price and painted cells whose inputs stand (the same table as without), and
// when every row stands the previous table itself is given back.
vt::GridTablePtr BuildContractTable(const TMainData &data, const TSideSnapshot &snap,
                                    const vt::GridTablePtr &previous = nullptr, const TSideSnapshot *previousSnap = nullptr);

// What the worker keeps of its contract tables between passes: the last table and the snapshot it
// was built from, and an older table whose memory the next one is built in once nothing else
// holds it (the GUI thread has been handed a newer one).
struct TContractTables {
    std::shared_ptr<vt::GridTable> table, spare;
    TSideSnapshotPtr snap;
    std::vector<uint8_t> stood; // per row of table: which of its cells stand as spare shows them
};
// The same on the last table kept in `last`, which then keeps the one given back.
vt::GridTablePtr BuildContractTable(const TMainData &data, const TSideSnapshotPtr &snap, TContractTables &last);

// "name\ncode"; the contract grid cuts the name to six GBK bytes.
std::string NameText(const std::string &name, const std::string &code, bool cut);

// A watch-list row: the stored product key and the contract the code table gives it (empty for
// a key the code table does not know; the row stays, and the key stays in the file).
struct TWatchEntry {
    std::string key;
    std::string code;
};
using TWatchRows = std::vector<TWatchEntry>;
TWatchRows WatchRowsFromKeys(const TTextList &keys, const TTextMap &mainCodeByProduct);

// Geometry of the drawn cells, kept apart from the painter so that it can be checked.
// Mini chart: point j of n at x = left + j * (w - 3) / n, y = (bottom - g) - (c - min) / (max - min) * (h - 2g),
// truncated; empty when fewer than two closes or flags, or when every close is equal.
std::vector<std::pair<int, int>> MiniChartPixels(int left, int top, int width, int height, int margin,
                                                 const std::vector<float> &closes, size_t flagCount);
// The centres of the four dots (min1 top left, min3 top right, min5 bottom left, min15 bottom right).
std::array<std::pair<int, int>, 4> DotCentres(int left, int top, int width, int height);
// Half size of the contract grid's dots at a screen scale.
int DotHalfSize(double screenScale);

} // namespace side
