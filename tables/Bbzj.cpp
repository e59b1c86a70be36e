#include "tables/Bbzj.h"

#include "common/Codetable.h"
#include "common/Scopedlock.h"
#include "data/MainData.h"
#include "platform/Gbk.h"
#include "tables/Tablecells.h"

#include <mutex>

using vt::GridCell;
using vt::GridCellKind;

namespace bbzj {

namespace {
enum KeptSlot { CodeText, NameText }; // places in a row's TFlowTexts
} // namespace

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

namespace {
std::vector<double> tailOf(const std::vector<double> &v, size_t start)
{
    return start < v.size() ? std::vector<double>(v.begin() + static_cast<std::ptrdiff_t>(start), v.end())
                             : std::vector<double>();
}
} // namespace

TFlowCopy CollectData(const TMainData &data)
{
    TFlowCopy c;
    c.codes = data.ContractCodeList;
    c.ticks.resize(c.codes.size());
    c.bars.resize(c.codes.size());
    {
        TScopedLock bars(0);
        TScopedLock quotes(2);
        for (size_t i = 0; i < c.codes.size(); ++i)
            c.ticks[i] = tables::TickOf(data.TickStore, c.codes[i]);
    }
    for (size_t i = 0; i < c.codes.size(); ++i) {
        TScopedLock lock(0);
        const TKSeries *s = FindPeriodSeries(data.BarStore, c.codes[i], "min5");
        if (!s)
            continue;
        const size_t n = s->Close.size();
        const size_t start = n > kBars ? n - kBars : 0;
        TFlowBars &b = c.bars[i];
        b.close = tailOf(s->Close, start);
        b.superLarge = tailOf(s->ExtraLargeMoney, start);
        b.large = tailOf(s->LargeMoney, start);
        b.retail = tailOf(s->RetailMoney, start);
    }
    return c;
}

bool FlowChange(const std::vector<double> &values, size_t back, double &out)
{
    if (values.size() <= back)
        return false;
    const size_t h = values.size() - 1;
    out = values[h] - values[h - back];
    return true;
}

vt::GridTablePtr BuildTable(const TFlowCopy &copy, const TCodeTable &refs, TFlowTexts &texts,
                            const vt::GridTable *before)
{
    auto table = std::make_shared<vt::GridTable>();
    table->rows.reserve(copy.codes.size());
    texts.resize(copy.codes.size());
    static const TFlowBars none;
    for (size_t k = 0; k < copy.codes.size(); ++k) {
        const std::string &code = copy.codes[k];
        const TTickRecord &t = k < copy.ticks.size() ? copy.ticks[k] : TTickRecord{};
        const TFlowBars &b = k < copy.bars.size() ? copy.bars[k] : none;
        const std::string &fmt = LookupText(refs.PriceFormatByCode, code);
        const double ref = t.PrevSettle;
        const double pct = ref > 0 ? (t.Last - ref) * 100 / ref : 0;
        const vt::GridRow *was = tables::RowBefore(before, k, code);
        auto &kept = texts[k];

        vt::GridRow row;
        row.key = code;
        row.cells.resize(ColumnCount);
        auto &c = row.cells;
        c[XH].tint = tables::ExchangeTint(LookupText(refs.ExchangeNameByCode, code));
        c[Code] = GridCell::Text(kept[CodeText].Get(code, tables::Utf8Text));
        c[Name] = GridCell::Text(kept[NameText].Get(LookupText(refs.DisplayNameByCode, code), vt::gbkToUtf16));
        c[Last] = tables::ShortestCell(fmt, t.Last, vt::GridTint::Content, tables::TextBefore(was, Last));
        c[ChangePct] = tables::ShortestCell("0.00", pct, vt::GridTint::Content, tables::TextBefore(was, ChangePct));
        c[ChangePct].tint = tables::SignTint(c[ChangePct].number);
        c[ChartClose].chart = tables::Tail(b.close, kBars);
        c[ChartSuper].chart = tables::Tail(b.superLarge, kBars);
        c[ChartLarge].chart = tables::Tail(b.large, kBars);
        c[ChartRetail].chart = tables::Tail(b.retail, kBars);

        // Two, six and twelve 5-minute bars make the 10, 30 and 60 minutes; too few bars leave the cell empty.
        const std::vector<double> *columns[3] = {&b.superLarge, &b.large, &b.retail};
        const size_t backs[3] = {2, 6, 12};
        for (int m = 0; m < 3; ++m)
            for (int w = 0; w < 3; ++w) {
                double v = 0;
                if (!FlowChange(*columns[m], backs[w], v))
                    continue;
                const int column = Super10 + m * 3 + w;
                // "0.00;-0.00" shows the two-decimal text, minus sign included.
                GridCell cell = tables::FixedCell("0.00", v, vt::GridTint::Content, tables::TextBefore(was, column));
                cell.tint = tables::SignTint(cell.number);
                c[size_t(column)] = std::move(cell);
            }
        table->rows.push_back(std::move(row));
    }
    return table;
}

vt::GridTablePtr BuildTable(const TFlowCopy &copy, const TCodeTable &refs)
{
    TFlowTexts texts;
    return BuildTable(copy, refs, texts, nullptr);
}

} // namespace bbzj

TFrm_BBZJ::TFrm_BBZJ(const TKlineContext &context, QWidget *parent)
    : TTableWindow(context,
                   {QStringLiteral("Frm_BBZJ"), QStringLiteral("BBZJ"), 150, bbzj::Large10, "<bbzj - gridbj click>  ",
                    QSize(1057, 573), [last = std::make_shared<tables::TLastBuild<bbzj::TFlowCopy>>(),
                     texts = std::make_shared<bbzj::TFlowTexts>()](const TMainData &d) {
                        return tables::BuildUnlessSame(
                            bbzj::CollectData(d), *last, [&](const bbzj::TFlowCopy &c, const vt::GridTable *before) {
                                return bbzj::BuildTable(c, d, *texts, before);
                            });
                    }},
                   bbzj::Columns(), parent)
{
}
