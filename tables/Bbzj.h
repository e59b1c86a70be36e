#pragma once
// TFrm_BBZJ: the money-flow table ("资金表"). One row per contract with the latest price, the change
// in percent, mini charts of the newest 5-minute closes and of the three money-class columns, and
// the change of each money class over the last 10, 30 and 60 minutes.
#include "tables/Tablecells.h"
#include "tables/Tablewindow.h"

#include <functional>
#include <string>
#include <vector>

struct TCodeTable;

namespace bbzj {

enum Column {
    XH,
    Code,
    Name,
    ChartClose,
    Last,
    ChangePct,
    ChartSuper,
    ChartLarge,
    ChartRetail,
    Super10,
    Super30,
    Super60,
    Large10,
    Large30,
    Large60,
    Retail10,
    Retail30,
    Retail60,
    ColumnCount
};
inline constexpr size_t kBars = 60; // the newest 5-minute bars a row keeps

// The newest bars of one contract, only the columns the table reads.
struct TFlowBars {
    std::vector<double> close, superLarge, large, retail;
    bool operator==(const TFlowBars &) const = default;
};

struct TFlowCopy {
    std::vector<std::string> codes;
    std::vector<TTickRecord> ticks;
    std::vector<TFlowBars> bars;
    bool operator==(const TFlowCopy &) const = default;
};

std::vector<vt::GridColumn> Columns();
// Worker: brings copy up to the stores in place (its vectors keep their memory from pass to pass)
// and tells whether anything in it changed. Quotes under locks 0 and 2 together (0 first), then
// each contract's bars under lock 0.
bool CollectData(const TMainData &data, TFlowCopy &copy);
// The same into a new copy.
TFlowCopy CollectData(const TMainData &data);
// A row's code and name as the worker keeps them from pass to pass.
using TFlowTexts = tables::TKeptTexts<2>;
// Writes the rows into `into` (a new table, or an older one rebuilt in place) with the texts kept
// from the last pass, sharing the texts of the table it replaces (before, or null) where they are
// the same.
void BuildTable(const TFlowCopy &copy, const TCodeTable &refs, TFlowTexts &texts, const vt::GridTable *before,
                vt::GridTable &into);
// A new table with every text made anew.
vt::GridTablePtr BuildTable(const TFlowCopy &copy, const TCodeTable &refs);

// The worker's side of a pass as TFrm_BBZJ runs it, with what it keeps from pass to pass.
std::function<vt::GridTablePtr(const TMainData &)> WorkerCollect();

// values[h] - values[h - back] with h the newest index; false when the column is too short.
bool FlowChange(const std::vector<double> &values, size_t back, double &out);

} // namespace bbzj

class TFrm_BBZJ : public TTableWindow {
    Q_OBJECT
public:
    explicit TFrm_BBZJ(const TKlineContext &context, QWidget *parent = nullptr);
};
