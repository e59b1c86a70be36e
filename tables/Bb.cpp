/*
 * Turns the quote and bar stores into the rows of the quote table in two steps. CollectData copies
 * the codes, quotes and newest closes into a TQuoteCopy, taking the store locks for quotes and
 * bars, and reports whether anything changed. BuildTable then formats that copy with the code
 * table's facts and takes no lock itself. Copy, kept texts and rows can be used again on the next
 * pass, which is why both steps write into objects handed to them.
 */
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

// BuildTable addresses cells through the Column enum, so the entries here have to keep the enum's
// order: the fourth, the mini chart, is Chart = 3, and the nineteenth is Pinyin = 18.
std::vector<vt::GridColumn> Columns()
{
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    auto text = [&](const char *c, int w) { return vt::GridColumn{QString::fromUtf8(c), w, GridCellKind::Text, left}; };
    auto num = [&](const char *c, int w) {
        return vt::GridColumn{QString::fromUtf8(c), w, GridCellKind::Number, right};
    };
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

bool CollectData(const TMainData &data, TQuoteCopy &copy)
{
    // The steps below add to the flag with |=, which still runs the copy when changed is already
    // true; || would skip it and leave old values behind.
    bool changed = tables::CopyCodes(copy.codes, data.ContractCodeList);
    const size_t n = copy.codes.size();
    copy.closes.resize(n);
    copy.ticks.resize(n);
    {
        static const std::string period = "min3";
        static const std::vector<double> none;
        // The lock ends with this block, before lock 2 is taken, so the quotes may be a little
        // newer than the closes beside them.
        TScopedLock lock(0);
        for (size_t i = 0; i < n; ++i) {
            const TKSeries *s = FindPeriodSeries(data.BarStore, copy.codes[i], period);
            // A contract without a min3 series gets empty closes in place of what an earlier pass
            // or another code left at this index.
            const std::vector<double> &closes = s ? s->Close : none;
            // Only what the mini chart plots.
            changed |= tables::CopyFrom(copy.closes[i], closes, tables::TailStart(closes.size(), kChartValues));
        }
    }
    {
        TScopedLock lock(2);
        for (size_t i = 0; i < n; ++i)
            changed |= tables::CopyTick(copy.ticks[i], data.TickStore, copy.codes[i]);
    }
    return changed;
}

TQuoteCopy CollectData(const TMainData &data)
{
    TQuoteCopy c;
    CollectData(data, c);
    return c;
}

// Rows may be older ones rebuilt in place, so each column is written on each pass, with a value or
// as unknown. A branch that skipped its column could leave the last pass's value on screen.
void BuildTable(const TQuoteCopy &copy, const TCodeTable &refs, TQuoteTexts &texts, const vt::GridTable *before,
                vt::GridTable &into)
{
    const size_t n = copy.codes.size();
    into.rows.resize(n);
    texts.resize(n);
    static const TTickRecord noTick;
    static const std::vector<float> noCloses;
    for (size_t k = 0; k < n; ++k) {
        const std::string &code = copy.codes[k];
        const TTickRecord &t = k < copy.ticks.size() ? copy.ticks[k] : noTick;
        const std::string &fmt = LookupText(refs.PriceFormatByCode, code);
        const std::string &market = LookupText(refs.ExchangeNameByCode, code);
        // A field the tick files have not given yet reads "--", and so does what is computed from it.
        using tables::Known;
        const double last = t.Last, ref = t.PrevSettle;
        const bool moved = Known(last) && Known(ref);
        // The change is taken against PrevSettle: 3570 after 3500 gives 70 * 100 / 3500 = 2. When
        // moved is false the 0 is not shown; the cell reads unknown.
        const double pct = moved ? (last - ref) * 100 / ref : 0;
        const bool ranged = Known(t.High) && Known(t.Low);
        // Measured against the day's low, not PrevSettle: high 3570 and low 3400 give 170 * 100 /
        // 3400 = 5.
        const double amplitude = ranged ? (t.High - t.Low) * 100 / t.Low : 0;
        const bool traded = t.Volume > 0 && Known(t.OpenInterest);
        const double speculation = traded ? t.Volume / t.OpenInterest : 0;
        const vt::GridRow *was = tables::RowBefore(before, k, code);
        auto wasText = [was](Column c) { return tables::TextBefore(was, c); };
        auto &kept = texts[k];

        vt::GridRow &row = into.rows[k];
        tables::ReuseRow(row, code, ColumnCount);
        auto &c = row.cells;
        // Filled before the other prices, although its column comes later, because their tints
        // compare with the number in this cell.
        if (Known(ref))
            tables::SetShortest(c[PrevSettle], fmt, ref, GridTint::Content, wasText(PrevSettle));
        else
            tables::SetUnknown(c[PrevSettle]);
        const double shownRef = c[PrevSettle].number;
        // Without a known PrevSettle the price still shows, in the plain Content tint. With one,
        // the tint compares the numbers held by the two cells, not the raw quotes.
        auto price = [&](double v, Column column) {
            if (!Known(v)) {
                tables::SetUnknown(c[column]);
                return;
            }
            tables::SetShortest(c[column], fmt, v, GridTint::Content, wasText(column));
            if (Known(ref))
                c[column].tint = tables::PriceTint(c[column].number, shownRef);
        };
        // Reads the number already in the cell, so it has to follow the Set call for that column.
        auto signedCell = [&](Column column) { c[column].tint = tables::SignTint(c[column].number); };
        tables::SetEmpty(c[XH], tables::ExchangeTint(market));
        tables::SetText(c[Code], kept[CodeText].Get(code, tables::Utf8Text));
        tables::SetText(c[Name], kept[NameText].Get(LookupText(refs.DisplayNameByCode, code), vt::gbkToUtf16));
        tables::SetChart(c[Chart], k < copy.closes.size() ? copy.closes[k] : noCloses);
        price(last, Last);
        if (moved) {
            tables::SetShortest(c[Change], fmt, last - ref, GridTint::Content, wasText(Change));
            signedCell(Change);
            tables::SetPercent(c[ChangePct], pct, GridTint::Content, wasText(ChangePct));
            signedCell(ChangePct);
        } else {
            tables::SetUnknown(c[Change]);
            tables::SetUnknown(c[ChangePct]);
        }
        // Volume and open interest are whole numbers, not prices.
        if (t.Volume > 0)
            tables::SetInteger(c[Volume], t.Volume, GridTint::Accent, wasText(Volume));
        else
            tables::SetUnknown(c[Volume], GridTint::Accent);
        if (Known(t.OpenInterest))
            tables::SetGroupedInteger(c[OpenInterest], t.OpenInterest, GridTint::Accent, wasText(OpenInterest));
        else
            tables::SetUnknown(c[OpenInterest], GridTint::Accent);
        if (ranged)
            tables::SetShortest(c[Amplitude], "0.00", amplitude, GridTint::Accent, wasText(Amplitude));
        else
            tables::SetUnknown(c[Amplitude], GridTint::Accent);
        tables::SetText(c[Market], kept[MarketText].Get(market, vt::gbkToUtf16));
        price(t.Open, Open);
        price(t.High, High);
        price(t.Low, Low);
        // A volume of 300000 with 150000 open gives 2.00. traded also needs a volume above zero,
        // so a contract without trades reads "--" rather than 0.00.
        if (traded)
            tables::SetFixed(c[Speculation], "0.00", speculation, GridTint::Content, wasText(Speculation));
        else
            tables::SetUnknown(c[Speculation]);
        tables::SetShortest(c[Multiplier], "", LookupNumber(refs.MultiplierByCode, code), GridTint::Content,
                            wasText(Multiplier));
        // The margin fraction in percent, without the binary tail of * 100 (0.07 -> 7).
        tables::SetShortest(c[Margin], "0.######", LookupNumber(refs.MarginRatioByCode, code) * 100, GridTint::Content,
                            wasText(Margin));
        tables::SetText(c[Pinyin], kept[PinyinText].Get(LookupText(refs.PinyinByCode, code), vt::gbkToUtf16));
    }
}

vt::GridTablePtr BuildTable(const TQuoteCopy &copy, const TCodeTable &refs)
{
    return tables::BuildNewTable(copy, refs, BuildTable);
}

std::function<vt::GridTablePtr(const TMainData &)> WorkerCollect()
{
    return tables::WorkerPass(CollectData, BuildTable);
}

} // namespace bb

TFrm_BB::TFrm_BB(const TKlineContext &context, QWidget *parent)
    : TTableWindow(context,
                   {QStringLiteral("Frm_BB"), QStringLiteral("BB"), 80, bb::Market, "<bb - gridbj click>",
                    QSize(1069, 576), bb::WorkerCollect()},
                   bb::Columns(), parent)
{
}
