#pragma once
// TFrm_BB: the quote table ("报价表"). One row per contract of the code table with the latest
// price, change, volume, open interest, the day's range, the exchange, contract facts and a mini
// chart of the latest 3-minute closes; beside it the embedded intraday and mini K-line windows.
#include "tables/Tablecells.h"
#include "tables/Tablewindow.h"

#include <functional>
#include <string>
#include <vector>

struct TCodeTable;

namespace bb {

// Column ids: the creation order of the table's columns.
enum Column {
    XH,
    Code,
    Name,
    Chart,
    Last,
    Change,
    ChangePct,
    Volume,
    OpenInterest,
    PrevSettle,
    Amplitude,
    Market,
    Open,
    High,
    Low,
    Speculation,
    Multiplier,
    Margin,
    Pinyin,
    ColumnCount
};
inline constexpr size_t kChartValues = 180; // the newest 3-minute closes a mini chart plots

// What a pass copies out of the stores: per contract of the code list, its quote and its newest closes.
struct TQuoteCopy {
    std::vector<std::string> codes;
    std::vector<TTickRecord> ticks;
    std::vector<std::vector<float>> closes;
    bool operator==(const TQuoteCopy &) const = default;
};

std::vector<vt::GridColumn> Columns();
// Worker: brings copy up to the stores in place (its vectors keep their memory from pass to pass)
// and tells whether anything in it changed; under lock 0 (bars) and then lock 2 (quotes), never
// both at once.
bool CollectData(const TMainData &data, TQuoteCopy &copy);
// The same into a new copy.
TQuoteCopy CollectData(const TMainData &data);
// A row's code, name, exchange and pinyin as the worker keeps them from pass to pass.
using TQuoteTexts = tables::TKeptTexts<4>;
// Writes the rows of the table from a copy and the code table's facts (read without inserting)
// into `into` (a new table, or an older one rebuilt in place), with the texts kept from the last
// pass and sharing the texts of the table it replaces (before, or null) where they are the same.
void BuildTable(const TQuoteCopy &copy, const TCodeTable &refs, TQuoteTexts &texts, const vt::GridTable *before,
                vt::GridTable &into);
// A new table with every text made anew.
vt::GridTablePtr BuildTable(const TQuoteCopy &copy, const TCodeTable &refs);

// The worker's side of a pass as TFrm_BB runs it, with what it keeps from pass to pass.
std::function<vt::GridTablePtr(const TMainData &)> WorkerCollect();

} // namespace bb

class TFrm_BB : public TTableWindow {
    Q_OBJECT
public:
    explicit TFrm_BB(const TKlineContext &context, QWidget *parent = nullptr);
};
