/*
 * Produces a table with one row per contract: price, percentage change, four mini charts and nine
 * money-flow changes. CollectData copies the quotes and the newest min5 bars out of the stores
 * under their locks; BuildTable formats that copy without taking a lock, with names and price
 * formats from the code table. FlowChange supplies the nine numbers, three look-backs for each of
 * three flow columns. Columns(), the column ids and the index arithmetic for the nine cells depend
 * on one another and have to change together.
 */
#include "tables/Bbzj.h"

#include "common/Codetable.h"
#include "common/Scopedlock.h"
#include "data/MainData.h"
#include "platform/Gbk.h"
#include "tables/Tablecells.h"

#include <mutex>

using vt::GridCell;
using vt::GridCellKind;
using vt::GridTint;

namespace bbzj {

namespace {
enum KeptSlot { CodeText, NameText }; // places in a row's TFlowTexts
} // namespace

// Cells are addressed by column id, so the order here has to match the ids. The last nine stand in
// three groups of 10, 30 and 60 minutes, which BuildTable counts through from Super10.
std::vector<vt::GridColumn> Columns()
{
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    auto col = [](const char *c, int w, GridCellKind k, Qt::Alignment a) {
        return vt::GridColumn{QString::fromUtf8(c), w, k, a};
    };
    return {
        col("", 32, GridCellKind::RowNumber, left),
        col("代码", 69, GridCellKind::Text, left),
        col("名称", 91, GridCellKind::Text, left),
        col("5分钟迷你图", 157, GridCellKind::MiniChart, left),
        col("最新", 80, GridCellKind::Number, right),
        col("涨幅", 75, GridCellKind::Number, right),
        col("特大户迷你图", 120, GridCellKind::MiniChart, left),
        col("大户迷你图", 120, GridCellKind::MiniChart, left),
        col("散户迷你图", 120, GridCellKind::MiniChart, left),
        col("特大m10", 90, GridCellKind::Number, right),
        col("特大m30", 90, GridCellKind::Number, right),
        col("特大60m", 90, GridCellKind::Number, right),
        col("大户m10", 90, GridCellKind::Number, left),
        col("大户m30", 90, GridCellKind::Number, left),
        col("大户m60", 90, GridCellKind::Number, left),
        col("散户m10", 90, GridCellKind::Number, left),
        col("散户m30", 90, GridCellKind::Number, left),
        col("散户m60", 90, GridCellKind::Number, left),
    };
}

bool CollectData(const TMainData &data, TFlowCopy &copy)
{
    bool changed = tables::CopyCodes(copy.codes, data.ContractCodeList);
    const size_t n = copy.codes.size();
    copy.ticks.resize(n);
    copy.bars.resize(n);
    {
        // Both locks are held together while the quotes are copied, lock 0 first, and released at
        // the end of the block, before the loop below takes lock 0 again.
        TScopedLock bars(0);
        TScopedLock quotes(2);
        for (size_t i = 0; i < n; ++i)
            changed |= tables::CopyTick(copy.ticks[i], data.TickStore, copy.codes[i]);
    }
    static const std::string period = "min5";
    static const TKSeries none;
    for (size_t i = 0; i < n; ++i) {
        // Taken anew for each contract, so writers can get in between. The four columns of one
        // contract are copied under one lock; two contracts may show different moments.
        TScopedLock lock(0);
        const TKSeries *found = FindPeriodSeries(data.BarStore, copy.codes[i], period);
        const TKSeries &s = found ? *found : none;
        // Every column from where the newest kBars closes start.
        const size_t start = tables::TailStart(s.Close.size(), kBars);
        TFlowBars &b = copy.bars[i];
        changed |= tables::CopyFrom(b.close, s.Close, start);
        changed |= tables::CopyFrom(b.superLarge, s.ExtraLargeMoney, start);
        changed |= tables::CopyFrom(b.large, s.LargeMoney, start);
        changed |= tables::CopyFrom(b.retail, s.RetailMoney, start);
    }
    return changed;
}

TFlowCopy CollectData(const TMainData &data)
{
    TFlowCopy c;
    CollectData(data, c);
    return c;
}

// Latest value minus the one back places earlier, which needs back + 1 values: {5, 8, 12, 9} with
// back 2 gives 9 - 8 = 1. With too few, an empty vector included, it returns false and leaves out
// untouched; the early return also keeps size() - 1 from wrapping round.
bool FlowChange(const std::vector<double> &values, size_t back, double &out)
{
    if (values.size() <= back)
        return false;
    const size_t h = values.size() - 1;
    out = values[h] - values[h - back];
    return true;
}

// A row can be an older one used again, so its cells are all written on each pass, even if only to
// be emptied.
void BuildTable(const TFlowCopy &copy, const TCodeTable &refs, TFlowTexts &texts, const vt::GridTable *before,
                vt::GridTable &into)
{
    const size_t n = copy.codes.size();
    into.rows.resize(n);
    texts.resize(n);
    static const TTickRecord noTick;
    static const TFlowBars noBars;
    const GridTint content = GridTint::Content;
    for (size_t k = 0; k < n; ++k) {
        const std::string &code = copy.codes[k];
        const TTickRecord &t = k < copy.ticks.size() ? copy.ticks[k] : noTick;
        const TFlowBars &b = k < copy.bars.size() ? copy.bars[k] : noBars;
        const std::string &fmt = LookupText(refs.PriceFormatByCode, code);
        const double ref = t.PrevSettle;
        const bool moved = tables::Known(t.Last) && tables::Known(ref);
        // For example, 2040 after 2000 gives 40 * 100 / 2000 = 2; an unknown price on either side
        // skips the division.
        const double pct = moved ? (t.Last - ref) * 100 / ref : 0;
        const vt::GridRow *was = tables::RowBefore(before, k, code);
        auto &kept = texts[k];

        vt::GridRow &row = into.rows[k];
        tables::ReuseRow(row, code, ColumnCount);
        auto &c = row.cells;
        tables::SetEmpty(c[XH], tables::ExchangeTint(LookupText(refs.ExchangeNameByCode, code)));
        tables::SetText(c[Code], kept[CodeText].Get(code, tables::Utf8Text));
        tables::SetText(c[Name], kept[NameText].Get(LookupText(refs.DisplayNameByCode, code), vt::gbkToUtf16));
        // A price the tick files have not given yet reads "--", and so does its change.
        if (tables::Known(t.Last))
            tables::SetShortest(c[Last], fmt, t.Last, content, tables::TextBefore(was, Last));
        else
            tables::SetUnknown(c[Last]);
        if (moved) {
            tables::SetShortest(c[ChangePct], "0.00", pct, content, tables::TextBefore(was, ChangePct));
            c[ChangePct].tint = tables::SignTint(c[ChangePct].number);
        } else {
            tables::SetUnknown(c[ChangePct]);
        }
        tables::SetChart(c[ChartClose], b.close, kBars);
        tables::SetChart(c[ChartSuper], b.superLarge, kBars);
        tables::SetChart(c[ChartLarge], b.large, kBars);
        tables::SetChart(c[ChartRetail], b.retail, kBars);

        // Two, six and twelve 5-minute bars make the 10, 30 and 60 minutes; too few bars leave the cell empty.
        const std::vector<double> *columns[3] = {&b.superLarge, &b.large, &b.retail};
        const size_t backs[3] = {2, 6, 12};
        for (int m = 0; m < 3; ++m)
            for (int w = 0; w < 3; ++w) {
                // m picks the flow column and w the look-back: m = 1 and w = 2 give Super10 + 5,
                // the large flow over 12 bars.
                GridCell &cell = c[size_t(Super10 + m * 3 + w)];
                double v = 0;
                // With 7 bars the 10 and 30 minute cells are filled, as they need 3 and 7 values,
                // while the 60 minute cell needs 13 and stays empty.
                if (!FlowChange(*columns[m], backs[w], v)) {
                    tables::SetEmpty(cell);
                    continue;
                }
                // "0.00;-0.00" shows the two-decimal text, minus sign included.
                tables::SetFixed(cell, "0.00", v, content, tables::TextBefore(was, Super10 + m * 3 + w));
                // The tint comes from the number the cell holds, so it is set after SetFixed.
                cell.tint = tables::SignTint(cell.number);
            }
    }
}

vt::GridTablePtr BuildTable(const TFlowCopy &copy, const TCodeTable &refs)
{
    return tables::BuildNewTable(copy, refs, BuildTable);
}

std::function<vt::GridTablePtr(const TMainData &)> WorkerCollect()
{
    return tables::WorkerPass(CollectData, BuildTable);
}

} // namespace bbzj

TFrm_BBZJ::TFrm_BBZJ(const TKlineContext &context, QWidget *parent)
    : TTableWindow(context,
                   {QStringLiteral("Frm_BBZJ"), QStringLiteral("BBZJ"), 150, bbzj::Large10, "<bbzj - gridbj click>  ",
                    QSize(1057, 573), bbzj::WorkerCollect()},
                   bbzj::Columns(), parent)
{
}
