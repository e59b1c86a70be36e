/*
 * Turns market data into tables the grids can show. CopyQuotes takes the ticks under a lock into a
 * snapshot of its own; the builders then read prices from that snapshot, and names and sector
 * membership from the main data. Both builders format prices through quoteCells, so missing values
 * look the same in each grid. The column lists and the cell indexes used by the builders describe
 * the same layout and have to change together.
 */
#include "side/Tcrows.h"

#include "common/Scopedlock.h"
#include "platform/Gbk.h"
#include "platform/Numbers.h"

namespace tc {

namespace {

// A missing key yields a shared default record, so callers need no null check. The returned
// reference is otherwise into the map and is good only while that entry lives.
const TTickRecord &findOr(const std::unordered_map<std::string, TTickRecord> &m, const std::string &key)
{
    static const TTickRecord none;
    auto it = m.find(key);
    return it == m.end() ? none : it->second;
}

QString q(const std::string &gbk)
{
    return vt::gbkToUtf16(gbk);
}

// Zero counts as Up, so an unchanged price has the rising tint.
vt::GridTint signTint(double v)
{
    return v < 0 ? vt::GridTint::Down : vt::GridTint::Up;
}

// "最新", "涨跌", "涨幅" (with "%" or without), "成交量", "持仓量"; the change cells stay empty
// while the reference price is not above 0.
struct QuoteCells {
    vt::GridCell last, change, percent, volume, interest;
};
// Builds the five price cells for one tick. Number cells carry the raw value beside the formatted
// text.
QuoteCells quoteCells(const TTickRecord &t, bool percentSign)
{
    QuoteCells c;
    // A field the tick files have not given yet reads "--", never 0; so does a change from it.
    static const QString unknown = QStringLiteral("--");
    // Written as a negation so that a NaN price also lands here, which Last <= 0 would let
    // through.
    if (!(t.Last > 0)) {
        c.last = vt::GridCell::Text(unknown);
        c.change = vt::GridCell::Text(unknown);
        c.percent = vt::GridCell::Text(unknown);
    } else {
        // A price equal to the reference is tinted Up, and so is one whose reference is still 0.
        const vt::GridTint priceTint = t.Last >= t.PrevSettle ? vt::GridTint::Up : vt::GridTint::Down;
        c.last = vt::GridCell::Number(t.Last, QString::fromStdString(vt::floatToStr(t.Last)), priceTint);
    }
    // With Last 3535 and PrevSettle 3500, d is 35 and p is 1, shown as "35.00" and "1.00%". The
    // check on PrevSettle also prevents a division by zero; when it fails with a known price, both
    // cells keep their default state.
    if (t.Last > 0 && t.PrevSettle > 0) {
        const double d = t.Last - t.PrevSettle, p = d / t.PrevSettle * 100.0;
        c.change = vt::GridCell::Number(d, QString::fromStdString(vt::formatFloat("0.00", d)), signTint(d));
        c.percent = vt::GridCell::Number(p, QString::fromStdString(vt::formatFloat("0.00", p) + (percentSign ? "%" : "")),
                                         signTint(p));
    }
    // A volume of 0 reads as unknown too, so a contract without trades shows "--".
    c.volume = t.Volume > 0 ? vt::GridCell::Number(t.Volume, QString::number(t.Volume)) : vt::GridCell::Text(unknown);
    c.interest = t.OpenInterest > 0
                     ? vt::GridCell::Number(t.OpenInterest, QString::fromStdString(vt::floatToStr(t.OpenInterest)))
                     : vt::GridCell::Text(unknown);
    return c;
}

vt::GridTint exchangeTint(const std::string &exchange)
{
    // Held as GBK bytes because the exchange names they are compared with are GBK; static, so the
    // conversion is done once.
    static const std::string names[5] = {vt::gbk("上期所"), vt::gbk("郑商所"), vt::gbk("大商所"), vt::gbk("上能源"),
                                         vt::gbk("广期所")};
    // The position in the list picks the tint: the third name has i = 2 and gets Line1 + 2. The
    // five tints from Line1 on must therefore stay consecutive and in this order; an unlisted
    // exchange gets the plain content tint.
    for (int i = 0; i < 5; ++i)
        if (exchange == names[i])
            return vt::GridTint(int(vt::GridTint::Line1) + i);
    return vt::GridTint::Content;
}

} // namespace

const TTickRecord &TQuotes::sector(const std::string &id) const
{
    return findOr(sectors, id);
}
const TTickRecord &TQuotes::contract(const std::string &code) const
{
    return findOr(contracts, code);
}

TQuotesPtr CopyQuotes(const TMainData &data)
{
    auto out = std::make_shared<TQuotes>();
    // Held until the function returns, so both loops copy under one lock and the sector and
    // contract prices belong together.
    TScopedLock lock(2);
    // Only ids on the list are copied. One without a tick is left out of the snapshot, and a later
    // lookup gets the default record.
    for (const std::string &id : data.SectorIds)
        if (auto it = data.ProductTickStore.find(id); it != data.ProductTickStore.end())
            out->sectors.emplace(id, it->second);
    // Contract ticks come from TickStore, while the sectors above are found in ProductTickStore.
    for (const std::string &code : data.ContractCodeList)
        if (auto it = data.TickStore.find(code); it != data.TickStore.end())
            out->contracts.emplace(code, it->second);
    return out;
}

std::vector<vt::GridColumn> SectorColumns()
{
    using K = vt::GridCellKind;
    const auto L = Qt::AlignLeft | Qt::AlignVCenter;
    // The order must match the bk indexes that BuildSectorTable writes to.
    return {{QString(), 36, K::RowNumber, L},          {QStringLiteral("名称"), 80, K::Text, L},
            {QStringLiteral("代码"), 70, K::Text, L},  {QStringLiteral("最新"), 70, K::Number},
            {QStringLiteral("涨跌"), 60, K::Number},   {QStringLiteral("涨幅"), 60, K::Number},
            {QStringLiteral("成交量"), 80, K::Number}, {QStringLiteral("持仓量"), 80, K::Number}};
}

std::vector<vt::GridColumn> ContractColumns()
{
    using K = vt::GridCellKind;
    const auto L = Qt::AlignLeft | Qt::AlignVCenter;
    // The order must match the pz indexes; unlike the sector grid, the code comes before the name
    // and a market column follows.
    return {{QString(), 36, K::RowNumber, L},         {QStringLiteral("代码"), 70, K::Text, L},
            {QStringLiteral("名称"), 70, K::Text, L}, {QStringLiteral("市场"), 60, K::Text, L},
            {QStringLiteral("最新"), 70, K::Number},  {QStringLiteral("涨跌"), 60, K::Number},
            {QStringLiteral("涨幅"), 60, K::Number},  {QStringLiteral("成交量"), 80, K::Number},
            {QStringLiteral("持仓量"), 80, K::Number}};
}

std::vector<vt::GridColumn> BarContractColumns()
{
    using K = vt::GridCellKind;
    const auto L = Qt::AlignLeft | Qt::AlignVCenter;
    // The order must match the pz2 indexes. Percent stands before change here, the reverse of the
    // other two grids, and there is no row number or market.
    return {{QStringLiteral("代码"), 70, K::Text, L}, {QStringLiteral("名称"), 70, K::Text, L},
            {QStringLiteral("最新"), 70, K::Number},  {QStringLiteral("涨跌幅"), 60, K::Number},
            {QStringLiteral("涨跌"), 60, K::Number},  {QStringLiteral("成交量"), 80, K::Number},
            {QStringLiteral("持仓量"), 80, K::Number}};
}

vt::GridTablePtr BuildSectorTable(const TMainData &data, const TQuotes &quotes)
{
    auto table = std::make_shared<vt::GridTable>();
    table->rows.reserve(data.SectorIds.size());
    // One row per listed sector, in list order, whether or not it has a tick, so rows do not jump
    // as quotes arrive.
    for (const std::string &id : data.SectorIds) {
        vt::GridRow row;
        // The unconverted id is the key, since SectorClick and SectorDoubleClick use it for
        // lookups; only the displayed code is converted.
        row.key = id;
        // Sized to the full column count first, so writing by index is valid and the row number
        // cell exists although nothing fills it.
        row.cells.resize(bk::Count);
        row.cells[bk::Name] = vt::GridCell::Text(q(LookupText(data.SectorNameById, id)));
        row.cells[bk::Code] = vt::GridCell::Text(q(id));
        QuoteCells c = quoteCells(quotes.sector(id), true);
        row.cells[bk::Last] = std::move(c.last);
        row.cells[bk::Change] = std::move(c.change);
        row.cells[bk::Percent] = std::move(c.percent);
        row.cells[bk::Volume] = std::move(c.volume);
        row.cells[bk::Interest] = std::move(c.interest);
        table->rows.push_back(std::move(row));
    }
    return table;
}

vt::GridTablePtr BuildContractTable(const TMainData &data, const TQuotes &quotes, const std::string &sectorId, bool barPage)
{
    auto table = std::make_shared<vt::GridTable>();
    // An unknown sector gives an empty table, not null, so publishing it clears the grid's old
    // rows.
    auto products = data.SectorProductsById.find(sectorId);
    if (products == data.SectorProductsById.end())
        return table;
    for (const std::string &key : products->second) {
        // The sector lists products, but each row shows the product's main contract, whose code
        // also becomes the key that ContractClick reads.
        const std::string &code = LookupText(data.MainCodeByProduct, key);
        vt::GridRow row;
        row.key = code;
        // The list shows "1.00%" where the bar page shows "1.00".
        QuoteCells c = quoteCells(quotes.contract(code), !barPage);
        const QString name = q(LookupText(data.NameByCode, code));
        if (barPage) {
            row.cells.resize(pz2::Count);
            row.cells[pz2::Code] = vt::GridCell::Text(q(code));
            row.cells[pz2::Name] = vt::GridCell::Text(name);
            row.cells[pz2::Last] = std::move(c.last);
            row.cells[pz2::Percent] = std::move(c.percent);
            row.cells[pz2::Change] = std::move(c.change);
            row.cells[pz2::Volume] = std::move(c.volume);
            row.cells[pz2::Interest] = std::move(c.interest);
            // The bar page sets its names and sizes apart from the prices in the muted silver.
            for (int col : {pz2::Code, pz2::Name, pz2::Volume, pz2::Interest})
                row.cells[size_t(col)].tint = vt::GridTint::Silver;
        } else {
            const std::string &exchange = LookupText(data.ExchangeNameByCode, code);
            row.cells.resize(pz::Count);
            // The row number cell carries no text, only the tint that marks the exchange.
            row.cells[pz::Row] = vt::GridCell::Text(QString(), exchangeTint(exchange));
            row.cells[pz::Code] = vt::GridCell::Text(q(code));
            row.cells[pz::Name] = vt::GridCell::Text(name);
            row.cells[pz::Market] = vt::GridCell::Text(q(exchange));
            row.cells[pz::Last] = std::move(c.last);
            row.cells[pz::Change] = std::move(c.change);
            row.cells[pz::Percent] = std::move(c.percent);
            row.cells[pz::Volume] = std::move(c.volume);
            row.cells[pz::Interest] = std::move(c.interest);
        }
        table->rows.push_back(std::move(row));
    }
    return table;
}

} // namespace tc
