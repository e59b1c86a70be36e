#include "tables/Bb.h"

#include "common/Codetable.h"
#include "common/Scopedlock.h"
#include "data/MainData.h"
#include "platform/Gbk.h"
#include "tables/Tablecells.h"

using vt::GridCell;
using vt::GridCellKind;
using vt::GridTint;

namespace bb {

namespace {
enum KeptSlot { CodeText, NameText, MarketText, PinyinText }; // places in a row's TQuoteTexts
} // namespace

std::vector<vt::GridColumn> Columns()
{
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    auto text = [&](const char *c, int w) { return vt::GridColumn{QString::fromUtf8(c), w, GridCellKind::Text, left}; };
    auto num = [&](const char *c, int w) { return vt::GridColumn{QString::fromUtf8(c), w, GridCellKind::Number, right}; };
    return {
        {QString(), 32, GridCellKind::RowNumber, left},
        text("代码", 69),
        text("名称", 91),
        {QStringLiteral("迷你图"), 157, GridCellKind::MiniChart, left},
        num("最新", 80),
        num("涨跌", 75),
        num("涨幅", 69),
        num("成交量", 90),
        num("持仓量", 90),
        num("昨结", 80),
        num("振幅", 80),
        text("市场", 71),
        num("今开", 80),
        num("最高", 80),
        num("最低", 80),
        num("投机度", 75),
        num("乘数", 65),
        num("保证金%", 88),
        text("拼音", 74),
    };
}

TQuoteCopy CollectData(const TMainData &data)
{
    TQuoteCopy c;
    c.codes = data.ContractCodeList;
    c.closes.resize(c.codes.size());
    c.ticks.resize(c.codes.size());
    {
        TScopedLock lock(0);
        for (size_t i = 0; i < c.codes.size(); ++i)
            if (const TKSeries *s = FindPeriodSeries(data.BarStore, c.codes[i], "min3"))
                c.closes[i] = tables::Tail(s->Close, kChartValues); // only what the mini chart plots
    }
    {
        TScopedLock lock(2);
        for (size_t i = 0; i < c.codes.size(); ++i)
            c.ticks[i] = tables::TickOf(data.TickStore, c.codes[i]);
    }
    return c;
}

vt::GridTablePtr BuildTable(const TQuoteCopy &copy, const TCodeTable &refs, TQuoteTexts &texts,
                            const vt::GridTable *before)
{
    auto table = std::make_shared<vt::GridTable>();
    table->rows.reserve(copy.codes.size());
    texts.resize(copy.codes.size());
    for (size_t k = 0; k < copy.codes.size(); ++k) {
        const std::string &code = copy.codes[k];
        const TTickRecord &t = k < copy.ticks.size() ? copy.ticks[k] : TTickRecord{};
        const std::string &fmt = LookupText(refs.PriceFormatByCode, code);
        const std::string &market = LookupText(refs.ExchangeNameByCode, code);
        const double last = t.Last, ref = t.PrevSettle;
        const double pct = ref > 0 ? (last - ref) * 100 / ref : 0;
        const double amplitude = t.Low > 0 ? (t.High - t.Low) * 100 / t.Low : 0;
        const double speculation = t.OpenInterest > 0 ? t.Volume / t.OpenInterest : 0;
        const vt::GridRow *was = tables::RowBefore(before, k, code);
        auto wasText = [was](Column c) { return tables::TextBefore(was, c); };
        const GridCell refCell = tables::ShortestCell(fmt, ref, GridTint::Content, wasText(PrevSettle));
        auto price = [&](double v, Column c) {
            GridCell cell = tables::ShortestCell(fmt, v, GridTint::Content, wasText(c));
            cell.tint = tables::PriceTint(cell.number, refCell.number);
            return cell;
        };
        auto &kept = texts[k];

        vt::GridRow row;
        row.key = code;
        row.cells.resize(ColumnCount);
        auto &c = row.cells;
        c[XH].tint = tables::ExchangeTint(market);
        c[Code] = GridCell::Text(kept[CodeText].Get(code, tables::Utf8Text));
        c[Name] = GridCell::Text(kept[NameText].Get(LookupText(refs.DisplayNameByCode, code), vt::gbkToUtf16));
        if (k < copy.closes.size())
            c[Chart].chart = copy.closes[k];
        c[Last] = price(last, Last);
        c[Change] = tables::ShortestCell(fmt, last - ref, GridTint::Content, wasText(Change));
        c[Change].tint = tables::SignTint(c[Change].number);
        c[ChangePct] = tables::PercentCell(pct, GridTint::Content, wasText(ChangePct));
        c[ChangePct].tint = tables::SignTint(c[ChangePct].number);
        // Volume and open interest are whole numbers, not prices.
        c[Volume] = tables::IntegerCell(t.Volume, GridTint::Accent, wasText(Volume));
        c[OpenInterest] = tables::GroupedIntegerCell(t.OpenInterest, GridTint::Accent, wasText(OpenInterest));
        c[PrevSettle] = refCell;
        c[Amplitude] = tables::ShortestCell("0.00", amplitude, GridTint::Accent, wasText(Amplitude));
        c[Market] = GridCell::Text(kept[MarketText].Get(market, vt::gbkToUtf16));
        c[Open] = price(t.Open, Open);
        c[High] = price(t.High, High);
        c[Low] = price(t.Low, Low);
        c[Speculation] = tables::FixedCell("0.00", speculation, GridTint::Content, wasText(Speculation));
        c[Multiplier] = tables::ShortestCell("", LookupNumber(refs.MultiplierByCode, code), GridTint::Content,
                                             wasText(Multiplier));
        // The margin fraction in percent, without the binary tail of * 100 (0.07 -> 7).
        c[Margin] = tables::ShortestCell("0.######", LookupNumber(refs.MarginRatioByCode, code) * 100,
                                         GridTint::Content, wasText(Margin));
        c[Pinyin] = GridCell::Text(kept[PinyinText].Get(LookupText(refs.PinyinByCode, code), vt::gbkToUtf16));
        table->rows.push_back(std::move(row));
    }
    return table;
}

vt::GridTablePtr BuildTable(const TQuoteCopy &copy, const TCodeTable &refs)
{
    TQuoteTexts texts;
    return BuildTable(copy, refs, texts, nullptr);
}

} // namespace bb

TFrm_BB::TFrm_BB(const TKlineContext &context, QWidget *parent)
    : TTableWindow(context,
                   {QStringLiteral("Frm_BB"), QStringLiteral("BB"), 80, bb::Market, "<bb - gridbj click>",
                    QSize(1069, 576), [last = std::make_shared<tables::TLastBuild<bb::TQuoteCopy>>(),
                     texts = std::make_shared<bb::TQuoteTexts>()](const TMainData &d) {
                        return tables::BuildUnlessSame(
                            bb::CollectData(d), *last, [&](const bb::TQuoteCopy &c, const vt::GridTable *before) {
                                return bb::BuildTable(c, d, *texts, before);
                            });
                    }},
                   bb::Columns(), parent)
{
}
