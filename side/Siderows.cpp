#include "side/Siderows.h"

#include "analytics/Kformula.h"
#include "common/Commfun.h"
#include "common/Scopedlock.h"
#include "platform/Gbk.h"
#include "platform/Numbers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace side {

namespace {

const char *const kPeriods[4] = {"min1", "min3", "min5", "min15"};

vt::GridCell gridText(const std::string &gbk)
{
    return vt::GridCell::Text(vt::gbkToUtf16(gbk));
}

// The period keys as the bar store holds them: a look-up builds no key.
const std::string &periodKey(int p)
{
    static const std::string keys[4] = {kPeriods[0], kPeriods[1], kPeriods[2], kPeriods[3]};
    return keys[p];
}

const TKSeries *seriesOf(const TPeriodSeriesMap *periods, int p)
{
    if (!periods)
        return nullptr;
    auto it = periods->find(periodKey(p));
    return it == periods->end() ? nullptr : &it->second;
}

// The model's flags into lines the thread keeps: a pass allocates none of them once warm. The
// same flags as `RisingFlags`.
const std::vector<bool> &risingInto(const TBarTail &bars, TSignalModel model)
{
    thread_local TDkxLines dkx;
    thread_local TXlLines xl;
    thread_local TLbLines lb;
    thread_local THlbdLines hlbd;
    static const std::vector<bool> none;
    if (bars.size() == 0)
        return none;
    static const TKFormula formula;
    switch (model) {
    case TSignalModel::Slope:
        formula.CalcXlInto(bars.Close, 13, 73, xl);
        return xl.Above;
    case TSignalModel::Cheetah:
        formula.CalcLbInto(bars.Close, bars.High, bars.Low, 84, 18, 92, 23, lb);
        return lb.Above;
    case TSignalModel::Wave:
        formula.CalcHlbdInto(bars.Close, 5, 30, hlbd);
        return hlbd.Rising;
    case TSignalModel::Dkx:
        break;
    }
    formula.CalcDkxInto(bars.Close, bars.Volume, 18, dkx);
    return dkx.Rising;
}

} // namespace

TSignalModel SignalModelFromSetting(std::string_view value)
{
    if (value == "1")
        return TSignalModel::Slope;
    if (value == "2")
        return TSignalModel::Cheetah;
    if (value == "3")
        return TSignalModel::Wave;
    return TSignalModel::Dkx;
}

void CopyTailInto(const TKSeries &series, int n, TBarTail &t, TTailColumns columns)
{
    const size_t size = series.Close.size();
    const size_t take = n < 0 ? size : std::min(size, size_t(n));
    const size_t from = size - take;
    t.Close.assign(series.Close.begin() + long(from), series.Close.end());
    // Columns a writer left shorter than Close are read as far as they go.
    auto tail = [&](bool wanted, const auto &column, auto &out) {
        if (!wanted)
            out.clear();
        else if (column.size() == size)
            out.assign(column.begin() + long(from), column.end());
        else
            out.assign(take, {});
    };
    tail(columns.highLow, series.High, t.High);
    tail(columns.highLow, series.Low, t.Low);
    tail(columns.volume, series.Volume, t.Volume);
}

TTailColumns ColumnsOf(TSignalModel model)
{
    switch (model) {
    case TSignalModel::Cheetah:
        return {true, false};
    case TSignalModel::Dkx:
        return {false, true};
    case TSignalModel::Slope:
    case TSignalModel::Wave:
        break;
    }
    return {false, false};
}

TBarTail CopyTail(const TKSeries &series, int n)
{
    TBarTail t;
    CopyTailInto(series, n, t);
    return t;
}

std::vector<bool> RisingFlags(const TBarTail &bars, TSignalModel model)
{
    if (bars.size() == 0)
        return {};
    static const TKFormula formula;
    switch (model) {
    case TSignalModel::Slope:
        return formula.CalcXl(bars.Close, 13, 73).Above;
    case TSignalModel::Cheetah:
        return formula.CalcLb(bars.Close, bars.High, bars.Low, 84, 18, 92, 23).Above;
    case TSignalModel::Wave:
        return formula.CalcHlbd(bars.Close, 5, 30).Rising;
    case TSignalModel::Dkx:
        break;
    }
    return formula.CalcDkx(bars.Close, bars.Volume, 18).Rising;
}

int LastTurnState(const std::vector<bool> &flags)
{
    const size_t n = flags.size();
    if (n < 4)
        return 0; // also covers an empty series: there is no last element to read
    const bool at = flags[n - 2], before = flags[n - 3];
    if (at && !before)
        return 1;
    if (!at && before)
        return -1;
    return 0;
}

const TSideBars &TSideRow::barsOrNone() const
{
    static const TSideBars none;
    return bars ? *bars : none;
}

namespace {

const TSideBarsPtr &noBars()
{
    static const TSideBarsPtr none = std::make_shared<const TSideBars>();
    return none;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What the price cells show of a quote.
bool sameShownPrices(const TTickRecord &a, const TTickRecord &b)
{
    return sameBits(a.Last, b.Last) && sameBits(a.PrevSettle, b.PrevSettle);
}

// Bit for bit: a close of -0 is not taken for one of 0 (nor one NaN for another's bits).
bool sameBars(const TSideBars &a, const TSideBars &b)
{
    return a.states == b.states && a.rising == b.rising && a.closes.size() == b.closes.size() &&
           (a.closes.empty() || std::memcmp(a.closes.data(), b.closes.data(), a.closes.size() * sizeof(float)) == 0);
}

bool sameBars(const TSideRow &a, const TSideRow &b)
{
    return a.bars == b.bars || sameBars(a.barsOrNone(), b.barsOrNone());
}

// The contracts of the code table's list: the previous pass's while the list stands.
TSideCodesPtr codesOf(const TTextList &list, const TSideSnapshot *previous)
{
    if (previous && previous->codes && previous->codes->source == list)
        return previous->codes;
    auto c = std::make_shared<TSideCodes>();
    c->source = list;
    c->codes.reserve(list.size());
    c->at.reserve(list.size());
    for (const std::string &code : list)
        if (c->at.try_emplace(code, uint32_t(c->codes.size())).second)
            c->codes.push_back(code);
    c->ascending.resize(c->codes.size());
    for (uint32_t i = 0; i < c->ascending.size(); ++i)
        c->ascending[i] = i;
    std::sort(c->ascending.begin(), c->ascending.end(),
              [&](uint32_t a, uint32_t b) { return c->codes[a] < c->codes[b]; });
    return c;
}

// Each contract's entry in a store by code (a map in ascending code order), found in one walk of
// the store beside the contracts in the same order: a look-up per contract compares a dozen codes.
template <class Store, class Visit>
void forEachEntry(const Store &store, const TSideCodes &codes, Visit visit)
{
    auto it = store.begin();
    for (const uint32_t place : codes.ascending) {
        const std::string &code = codes.codes[place];
        while (it != store.end() && it->first < code)
            ++it;
        if (it == store.end())
            return;
        if (it->first == code)
            visit(place, it->second);
    }
}

} // namespace

const TSideRow *TSideSnapshot::find(const std::string &code) const
{
    if (!codes)
        return nullptr;
    auto it = codes->at.find(code);
    return it == codes->at.end() || it->second >= rows.size() ? nullptr : &rows[it->second];
}

bool ShowsTheSame(const TSideSnapshot &a, const TSideSnapshot &b)
{
    if (a.rows.size() != b.rows.size() || !a.codes != !b.codes)
        return false;
    if (a.codes != b.codes && a.codes->codes != b.codes->codes)
        return false;
    for (size_t i = 0; i < a.rows.size(); ++i)
        if (!sameShownPrices(a.rows[i].quote, b.rows[i].quote) || !sameBars(a.rows[i], b.rows[i]))
            return false;
    return true;
}

TSideSnapshotPtr BuildSideSnapshot(const TMainData &data, const TSidePassOptions &options,
                                   const TSideSnapshot *previous, bool barsMoved, uint64_t barsSeen)
{
    auto snap = std::make_shared<TSideSnapshot>();
    snap->codes = codesOf(data.ContractCodeList, previous);
    const std::vector<std::string> &codes = snap->codes->codes;
    const size_t count = codes.size();
    snap->rows.resize(count);
    {
        TScopedLock lock(2);
        forEachEntry(data.TickStore, *snap->codes,
                     [&](uint32_t i, const TTickRecord &quote) { snap->rows[i].quote = quote; });
    }
    const int n = std::clamp(options.points, 1, 100000);
    // Bars of the periods that a visible column needs, copied under lock 0 and computed after.
    const bool wantBars = (options.miniChart || options.signalDots) && (barsMoved || !previous);
    // Kept by the thread with the copies' storage: a pass allocates nothing for them once warm.
    thread_local std::vector<const TSideRow *> olds; // each row's previous row, if any
    thread_local std::vector<uint8_t> fresh;        // computed from bars copied in this pass, else carried over
    thread_local std::vector<std::array<TBarTail, 4>> tails;
    olds.assign(count, nullptr);
    fresh.assign(count, 0);
    if (previous) {
        // By place while the list of contracts stands, else by code.
        const bool samePlaces = previous->codes == snap->codes && previous->rows.size() == count;
        for (size_t i = 0; i < count; ++i)
            olds[i] = samePlaces ? &previous->rows[i] : previous->find(codes[i]);
    }
    if (wantBars) {
        if (tails.size() < count)
            tails.resize(count);
        TScopedLock lock(0);
        thread_local std::vector<const TPeriodSeriesMap *> periodsOf;
        periodsOf.assign(count, nullptr);
        forEachEntry(data.BarStore, *snap->codes,
                     [&](uint32_t i, const TPeriodSeriesMap &periods) { periodsOf[i] = &periods; });
        for (size_t i = 0; i < count; ++i) {
            const TKSeries *series[4] = {};
            bool moved = !olds[i];
            const TPeriodSeriesMap *ofCode = periodsOf[i];
            for (int p = 0; p < 4; ++p) {
                if (p != 1 && !options.signalDots)
                    continue;
                series[p] = seriesOf(ofCode, p);
                // A series none of whose bars moved since the previous pass gives that pass's rows.
                moved = moved || !series[p] || data.BarSeriesMovedSince(*series[p], barsSeen);
            }
            if (!moved)
                continue;
            fresh[i] = 1;
            for (int p = 0; p < 4; ++p) {
                TBarTail &t = tails[i][size_t(p)];
                if (series[p]) {
                    CopyTailInto(*series[p], n, t, ColumnsOf(options.model));
                } else {
                    // Emptied with its storage kept for the next pass.
                    t.Close.clear();
                    t.High.clear();
                    t.Low.clear();
                    t.Volume.clear();
                }
            }
        }
    }
    for (size_t i = 0; i < count; ++i) {
        TSideRow &row = snap->rows[i];
        const TSideRow *old = olds[i];
        if (!fresh[i]) {
            row.bars = old && old->bars ? old->bars : noBars();
            continue;
        }
        TSideBars bars;
        if (options.miniChart) {
            const TBarTail &min3 = tails[i][1];
            bars.closes.assign(min3.Close.begin(), min3.Close.end());
            bars.rising = risingInto(min3, options.model);
        } else if (old) {
            bars.closes = old->closes();
            bars.rising = old->rising();
        }
        if (options.signalDots) {
            for (int p = 0; p < 4; ++p) {
                if (p == 1 && options.miniChart)
                    bars.states[1] = int8_t(LastTurnState(bars.rising));
                else
                    bars.states[size_t(p)] = int8_t(LastTurnState(risingInto(tails[i][size_t(p)], options.model)));
            }
        } else if (old) {
            bars.states = old->states();
        }
        // Bars computed again to the same data keep the previous row's: the table and the grid
        // then see that nothing moved without comparing the values again.
        if (old && old->bars && sameBars(*old->bars, bars))
            row.bars = old->bars;
        else
            row.bars = std::make_shared<const TSideBars>(std::move(bars));
    }
    return snap;
}

void SetPaintKeys(vt::GridRow &row, const TSideRow *data, int chartColumn, int signalColumn)
{
    vt::GridCell &chart = row.cells[size_t(chartColumn)];
    vt::GridCell &signal = row.cells[size_t(signalColumn)];
    if (!data)
        return;
    const TSideBars &bars = data->barsOrNone();
    chart.chart = bars.closes;
    chart.text.resize(qsizetype(bars.rising.size()));
    for (size_t i = 0; i < bars.rising.size(); ++i)
        chart.text[qsizetype(i)] = bars.rising[i] ? QLatin1Char('1') : QLatin1Char('0');
    signal.text.resize(4);
    for (size_t k = 0; k < 4; ++k)
        signal.text[qsizetype(k)] = bars.states[k] > 0 ? QLatin1Char('+') : bars.states[k] < 0 ? QLatin1Char('-') : QLatin1Char('0');
}

namespace {

// The name cell's text for the GBK text of the contract in place `at` of the list, converted once
// per place, contract and name.
const QString &nameCellText(size_t at, const std::string &code, const std::string &gbk)
{
    // Kept by the thread: the names stand for a session, so a pass converts none once warm.
    struct Cell {
        std::string code, gbk;
        QString text;
    };
    thread_local std::vector<Cell> cells;
    if (cells.size() <= at)
        cells.resize(at + 1);
    Cell &cell = cells[at];
    if (cell.text.isNull() || cell.code != code || cell.gbk != gbk) {
        cell.code = code;
        cell.gbk = gbk;
        cell.text = vt::gbkToUtf16(gbk);
    }
    return cell.text;
}

// The row of the contract in place `at` of `codes`.
const TSideRow *rowOf(const TSideSnapshot &snap, const TSideCodesPtr &codes, size_t at)
{
    if (snap.codes == codes && at < snap.rows.size())
        return &snap.rows[at];
    return snap.find(codes->codes[at]);
}

} // namespace

vt::GridTablePtr BuildContractTable(const TMainData &data, const TSideSnapshot &snap, const vt::GridTablePtr &previousTable,
                                    const TSideSnapshot *previousSnap)
{
    const TSideCodesPtr codes = snap.codes ? snap.codes : codesOf(data.ContractCodeList, nullptr);
    // The contracts by exchange, the exchanges in the order the list first names them. Kept by the
    // thread: a pass allocates nothing for them once warm.
    struct Group {
        std::string exchange;
        std::vector<uint32_t> members; // places in codes
    };
    thread_local std::vector<Group> groups;
    // Each contract's exchange and name as the code table gives them (empty when it gives none).
    static const std::string none;
    thread_local std::vector<const std::string *> exchangeOf, nameOf;
    exchangeOf.assign(codes->codes.size(), &none);
    nameOf.assign(codes->codes.size(), &none);
    forEachEntry(data.ExchangeNameByCode, *codes, [&](uint32_t i, const std::string &ex) { exchangeOf[i] = &ex; });
    forEachEntry(data.NameByCode, *codes, [&](uint32_t i, const std::string &name) { nameOf[i] = &name; });
    size_t used = 0;
    for (uint32_t i = 0; i < codes->codes.size(); ++i) {
        const std::string &ex = *exchangeOf[i];
        size_t g = 0;
        while (g < used && groups[g].exchange != ex)
            ++g;
        if (g == used) {
            if (used == groups.size())
                groups.emplace_back();
            groups[used].exchange = ex;
            groups[used].members.clear();
            ++used;
        }
        groups[g].members.push_back(i);
    }
    const vt::GridTable *previous = previousSnap ? previousTable.get() : nullptr;
    // The previous pass's row in the same place with this key, if any.
    auto wasAt = [&](size_t at, const std::string &key, bool group) -> const vt::GridRow * {
        if (!previous || at >= previous->rows.size())
            return nullptr;
        const vt::GridRow &was = previous->rows[at];
        return was.key == key && was.group == group && was.cells.size() == 4 ? &was : nullptr;
    };
    // Walks the rows in order. Into `out` when given; without it, only tells whether every row of
    // the previous table stands as it is (and stops at the first that does not).
    auto walk = [&](vt::GridTable *out) {
        if (!out && !(previous && previous->rows.size() == codes->codes.size() + used))
            return false;
        size_t at = 0;
        std::string groupKey;
        for (size_t g = 0; g < used; ++g, ++at) {
            const std::string &ex = groups[g].exchange;
            groupKey.assign(1, '\x01'); // no contract code starts with a control byte
            groupKey += ex;
            const vt::GridRow *was = wasAt(at, groupKey, true);
            if (!out) {
                if (!was)
                    return false;
            } else if (was) {
                out->rows.push_back(*was);
            } else {
                vt::GridRow group;
                group.group = true;
                group.key = groupKey;
                group.cells.assign(4, vt::GridCell());
                group.cells[0] = gridText(ex);
                out->rows.push_back(std::move(group));
            }
            for (const uint32_t i : groups[g].members) {
                ++at;
                const std::string &code = codes->codes[i];
                const QString &name = nameCellText(i, code, NameText(*nameOf[i], code, true));
                const TSideRow *r = rowOf(snap, codes, i);
                // The previous pass's row in the same place and what it was built from: the price and
                // the painted cells whose inputs stand are taken from it instead of built again.
                const vt::GridRow *was = wasAt(at, code, false);
                const TSideRow *then = was ? rowOf(*previousSnap, codes, i) : nullptr;
                const bool price = r && then && sameShownPrices(r->quote, then->quote);
                const bool painted = r && then && sameBars(*r, *then);
                if (!out) {
                    if (!price || !painted || was->cells[0].text != name)
                        return false;
                    continue;
                }
                vt::GridRow row;
                row.key = code;
                row.cells.reserve(4);
                row.cells.push_back(vt::GridCell::Text(name));
                row.cells.push_back(price ? was->cells[1] : gridText(PriceText(r ? r->quote : TTickRecord{})));
                if (painted) {
                    row.cells.push_back(was->cells[2]);
                    row.cells.push_back(was->cells[3]);
                } else {
                    row.cells.resize(4);
                    SetPaintKeys(row, r, 2, 3);
                }
                out->rows.push_back(std::move(row));
            }
        }
        return true;
    };
    if (walk(nullptr))
        return previousTable;
    auto table = std::make_shared<vt::GridTable>();
    table->rows.reserve(codes->codes.size() + used);
    walk(table.get());
    return table;
}

std::string PriceText(const TTickRecord &quote)
{
    const double last = quote.Last, ref = quote.PrevSettle;
    std::string change = "0.00";
    if (ref > 0)
        change = vt::formatFloat("0.00", 100.0 * (last - ref) / ref);
    return vt::floatToStr(last) + "\n" + change + "%";
}

std::string NameText(const std::string &name, const std::string &code, bool cut)
{
    return (cut ? TruncateName6(name) : name) + "\n" + code;
}

TWatchRows WatchRowsFromKeys(const TTextList &keys, const TTextMap &mainCodeByProduct)
{
    TWatchRows rows;
    rows.reserve(keys.size());
    for (const std::string &key : keys)
        rows.push_back({key, LookupText(mainCodeByProduct, key)});
    return rows;
}

std::vector<std::pair<int, int>> MiniChartPixels(int left, int top, int width, int height, int margin,
                                                 const std::vector<float> &closes, size_t flagCount)
{
    (void)top;
    std::vector<std::pair<int, int>> points;
    const size_t n = closes.size();
    if (n < 2 || flagCount < 2)
        return points;
    const auto [lo, hi] = std::minmax_element(closes.begin(), closes.end());
    const float mn = *lo, mx = *hi;
    if (!(mn < mx))
        return points;
    const float step = float(width - 3) / float(n);
    const int bottom = top + height;
    points.reserve(n);
    for (size_t j = 0; j < n; ++j) {
        const float x = float(left) + float(j) * step;
        const float y = float(bottom - margin) - (closes[j] - mn) / (mx - mn) * float(height - 2 * margin);
        points.emplace_back(int(std::trunc(x)), int(std::trunc(y)));
    }
    return points;
}

std::array<std::pair<int, int>, 4> DotCentres(int left, int top, int width, int height)
{
    const int hi = height - 12;
    const int y0 = top + 6 + hi / 4, y1 = top + 6 + (3 * hi) / 4;
    const int t = (width - 4) / 3, b = 2;
    std::array<std::pair<int, int>, 4> c{};
    for (int r = 0; r < 2; ++r)
        for (int col = 0; col < 2; ++col)
            c[size_t(col + 2 * r)] = {left + col * t + t / 2 + 3 * col + 3 * r + b, r == 0 ? y0 : y1};
    return c;
}

int DotHalfSize(double screenScale)
{
    return int(std::trunc(screenScale * 9)) / 2;
}

} // namespace side
