#include "side/Siderows.h"

#include "analytics/Kformula.h"
#include "common/Commfun.h"
#include "common/Scopedlock.h"
#include "platform/Gbk.h"
#include "platform/Numbers.h"

#include <map>
#include <set>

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

const TKSeries *seriesOf(const TBarStore &store, const std::string &code, const char *period)
{
    auto c = store.find(code);
    if (c == store.end())
        return nullptr;
    auto p = c->second.find(period);
    return p == c->second.end() ? nullptr : &p->second;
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

const TSideRow *TSideSnapshot::find(const std::string &code) const
{
    auto it = rows.find(code);
    return it == rows.end() ? nullptr : &it->second;
}

TSideSnapshotPtr BuildSideSnapshot(const TMainData &data, const TSidePassOptions &options,
                                   const TSideSnapshot *previous, bool barsMoved, uint64_t barsSeen)
{
    auto snap = std::make_shared<TSideSnapshot>();
    const TTextList &codes = data.ContractCodeList;
    snap->rows.reserve(codes.size());
    {
        TScopedLock lock(2);
        for (const std::string &code : codes) {
            TSideRow &row = snap->rows[code];
            auto q = data.TickStore.find(code);
            if (q != data.TickStore.end())
                row.quote = q->second;
        }
    }
    const int n = std::clamp(options.points, 1, 100000);
    // Bars of the periods that a visible column needs, copied under lock 0 and computed after.
    const bool wantBars = (options.miniChart || options.signalDots) && (barsMoved || !previous);
    // The rows in one order for the passes below, each with its previous row (if any).
    struct Slot {
        const std::string *code;
        TSideRow *row;
        const TSideRow *old;
        bool fresh; // computed from bars copied in this pass, else carried over
    };
    // Kept by the thread with the copies' storage: a pass allocates nothing for them once warm.
    thread_local std::vector<Slot> visits;
    thread_local std::vector<std::array<TBarTail, 4>> tails;
    visits.clear();
    for (auto &[code, row] : snap->rows)
        visits.push_back({&code, &row, previous ? previous->find(code) : nullptr, false});
    if (wantBars) {
        if (tails.size() < visits.size())
            tails.resize(visits.size());
        TScopedLock lock(0);
        for (size_t i = 0; i < visits.size(); ++i) {
            Slot &slot = visits[i];
            const TKSeries *series[4] = {};
            bool moved = !slot.old;
            for (int p = 0; p < 4; ++p) {
                if (p != 1 && !options.signalDots)
                    continue;
                series[p] = seriesOf(data.BarStore, *slot.code, kPeriods[p]);
                // A series none of whose bars moved since the previous pass gives that pass's rows.
                moved = moved || !series[p] || data.BarSeriesMovedSince(*series[p], barsSeen);
            }
            if (!moved)
                continue;
            slot.fresh = true;
            for (int p = 0; p < 4; ++p) {
                TBarTail &t = tails[i][size_t(p)];
                if (series[p])
                    CopyTailInto(*series[p], n, t, ColumnsOf(options.model));
                else
                    t = TBarTail();
            }
        }
    }
    for (size_t i = 0; i < visits.size(); ++i) {
        const Slot &slot = visits[i];
        TSideRow &row = *slot.row;
        const TSideRow *old = slot.old;
        if (options.miniChart && slot.fresh) {
            const TBarTail &min3 = tails[i][1];
            row.closes.assign(min3.Close.begin(), min3.Close.end());
            row.rising = RisingFlags(min3, options.model);
        } else if (old) {
            row.closes = old->closes;
            row.rising = old->rising;
        }
        if (options.signalDots && slot.fresh) {
            for (int p = 0; p < 4; ++p) {
                const TBarTail &bars = tails[i][size_t(p)];
                if (p == 1 && options.miniChart)
                    row.states[1] = int8_t(LastTurnState(row.rising));
                else
                    row.states[size_t(p)] = int8_t(LastTurnState(RisingFlags(bars, options.model)));
            }
        } else if (old) {
            row.states = old->states;
        }
    }
    return snap;
}

void SetPaintKeys(vt::GridRow &row, const TSideRow *data, int chartColumn, int signalColumn)
{
    vt::GridCell &chart = row.cells[size_t(chartColumn)];
    vt::GridCell &signal = row.cells[size_t(signalColumn)];
    if (!data)
        return;
    chart.chart = data->closes;
    chart.text.resize(qsizetype(data->rising.size()));
    for (size_t i = 0; i < data->rising.size(); ++i)
        chart.text[qsizetype(i)] = data->rising[i] ? QLatin1Char('1') : QLatin1Char('0');
    signal.text.resize(4);
    for (size_t k = 0; k < 4; ++k)
        signal.text[qsizetype(k)] = data->states[k] > 0 ? QLatin1Char('+') : data->states[k] < 0 ? QLatin1Char('-') : QLatin1Char('0');
}

namespace {

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The name cell's text for a row's GBK text, converted once per contract and name.
const QString &nameCellText(const std::string &code, const std::string &gbk)
{
    // Kept by the thread: the names stand for a session, so a pass converts none once warm.
    thread_local std::unordered_map<std::string, std::pair<std::string, QString>> cells;
    auto &cell = cells[code];
    if (cell.second.isNull() || cell.first != gbk) {
        cell.first = gbk;
        cell.second = vt::gbkToUtf16(gbk);
    }
    return cell.second;
}

} // namespace

vt::GridTablePtr BuildContractTable(const TMainData &data, const TSideSnapshot &snap, const vt::GridTable *previous,
                                    const TSideSnapshot *previousSnap)
{
    auto table = std::make_shared<vt::GridTable>();
    std::vector<std::string> exchanges;
    std::map<std::string, std::vector<const std::string *>> byExchange;
    std::set<std::string> seen;
    for (const std::string &code : data.ContractCodeList) {
        if (!seen.insert(code).second)
            continue;
        const std::string &ex = LookupText(data.ExchangeNameByCode, code);
        auto [it, fresh] = byExchange.try_emplace(ex);
        if (fresh)
            exchanges.push_back(ex);
        it->second.push_back(&code);
    }
    table->rows.reserve(seen.size() + exchanges.size());
    for (const std::string &ex : exchanges) {
        vt::GridRow group;
        group.group = true;
        group.key = "\x01" + ex; // no contract code starts with a control byte
        group.cells.assign(4, vt::GridCell());
        group.cells[0] = gridText(ex);
        table->rows.push_back(std::move(group));
        for (const std::string *code : byExchange[ex]) {
            const size_t at = table->rows.size();
            vt::GridRow row;
            row.key = *code;
            row.cells.assign(4, vt::GridCell());
            row.cells[0] = vt::GridCell::Text(nameCellText(*code, NameText(LookupText(data.NameByCode, *code), *code, true)));
            const TSideRow *r = snap.find(*code);
            // The previous pass's row in the same place, and what it was built from: the price and
            // the painted cells whose inputs stand are taken from it instead of built again.
            const vt::GridRow *was = previous && previousSnap && at < previous->rows.size() &&
                                             previous->rows[at].key == *code && previous->rows[at].cells.size() == 4
                                         ? &previous->rows[at]
                                         : nullptr;
            const TSideRow *then = was ? previousSnap->find(*code) : nullptr;
            if (r && then && sameBits(r->quote.Last, then->quote.Last) &&
                sameBits(r->quote.PrevSettle, then->quote.PrevSettle))
                row.cells[1] = was->cells[1];
            else
                row.cells[1] = gridText(PriceText(r ? r->quote : TTickRecord{}));
            if (r && then && r->closes == then->closes && r->rising == then->rising && r->states == then->states) {
                row.cells[2] = was->cells[2];
                row.cells[3] = was->cells[3];
            } else {
                SetPaintKeys(row, r, 2, 3);
            }
            table->rows.push_back(std::move(row));
        }
    }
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
