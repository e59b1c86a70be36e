#include "side/Siderows.h"

#include "analytics/Kformula.h"
#include "common/Commfun.h"
#include "common/Scopedlock.h"
#include "platform/Gbk.h"
#include "platform/Numbers.h"
#include "platform/Spare.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace side {

namespace {

const char *const kPeriods[4] = {"min1", "min3", "min5", "min15"};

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
    case TSignalModel::Slope: formula.CalcXlInto(bars.Close, 13, 73, xl); return xl.Above;
    case TSignalModel::Cheetah:
        formula.CalcLbInto(bars.Close, bars.High, bars.Low, 84, 18, 92, 23, lb);
        return lb.Above;
    case TSignalModel::Wave: formula.CalcHlbdInto(bars.Close, 5, 30, hlbd); return hlbd.Rising;
    case TSignalModel::Dkx: break;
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
    case TSignalModel::Cheetah: return {true, false};
    case TSignalModel::Dkx: return {false, true};
    case TSignalModel::Slope:
    case TSignalModel::Wave: break;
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
    case TSignalModel::Slope: return formula.CalcXl(bars.Close, 13, 73).Above;
    case TSignalModel::Cheetah: return formula.CalcLb(bars.Close, bars.High, bars.Low, 84, 18, 92, 23).Above;
    case TSignalModel::Wave: return formula.CalcHlbd(bars.Close, 5, 30).Rising;
    case TSignalModel::Dkx: break;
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

// The bar data of a row with none. Every TSideBars is made mutable, so that one nothing else holds
// may be rebuilt in place; this one never is (it is held here).
const TSideBarsPtr &noBars()
{
    static const TSideBarsPtr none = std::make_shared<TSideBars>();
    return none;
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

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
    std::sort(c->ascending.begin(), c->ascending.end(), [&](uint32_t a, uint32_t b) { return c->codes[a] < c->codes[b]; });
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
        for (; it != store.end(); ++it) {
            const int order = it->first.compare(code);
            if (order == 0)
                visit(place, it->second);
            if (order >= 0)
                break;
        }
        if (it == store.end())
            return;
    }
}

// The pass into snap: a new snapshot, or an older one of the worker's rebuilt in place. Every row
// is written whole, and bar data that only the row being written holds are rebuilt in place.
void buildSnapshot(TSideSnapshot &snap, const TMainData &data, const TSidePassOptions &options,
                   const TSideSnapshot *previous, bool barsMoved, uint64_t barsSeen)
{
    snap.codes = codesOf(data.ContractCodeList, previous);
    const std::vector<std::string> &codes = snap.codes->codes;
    const size_t count = codes.size();
    snap.rows.resize(count);
    // Kept by the thread with the copies' storage: a pass allocates nothing for them once warm.
    thread_local std::vector<uint8_t> quoted;
    quoted.assign(count, 0);
    {
        TScopedLock lock(2);
        forEachEntry(data.TickStore, *snap.codes, [&](uint32_t i, const TTickRecord &quote) {
            snap.rows[i].quote = quote;
            quoted[i] = 1;
        });
    }
    for (size_t i = 0; i < count; ++i)
        if (!quoted[i])
            snap.rows[i].quote = TTickRecord{};
    const int n = std::clamp(options.points, 1, 100000);
    // Bars of the periods that a visible column needs.
    const bool wantBars = (options.miniChart || options.signalDots) && (barsMoved || !previous);
    const bool samePlaces = previous && previous->codes == snap.codes && previous->rows.size() == count;
    // Kept by the thread with their storage: a pass allocates nothing for them once warm. One
    // contract's copies at a time, computed before the next contract is copied into them: a pass
    // touches one contract's worth of copies, not every contract's.
    thread_local std::array<TBarTail, 4> tails;
    thread_local TSideBars made;
    // Bar data that only the row being written held, let go as the row takes other data: a row that
    // needs new data (in this pass or a later one) takes one of these before any is made.
    thread_local std::vector<std::shared_ptr<TSideBars>> unused;
    auto letGo = [&](TSideBarsPtr &bars) {
        if (bars == noBars())
            return;
        if (TSideBarsPtr alone = vt::takeSpare(bars))
            // Made mutable (never const), held by no one else.
            unused.push_back(std::const_pointer_cast<TSideBars>(std::move(alone)));
    };
    for (size_t i = 0; i < count; ++i) {
        TSideRow &row = snap.rows[i];
        // The row's previous row, by place while the list of contracts stands, else by code.
        const TSideRow *old = !previous ? nullptr : samePlaces ? &previous->rows[i] : previous->find(codes[i]);
        bool fresh = false; // computed from bars copied in this pass, else carried over
        if (wantBars) {
            // Held only while copying.
            TScopedLock lock(0);
            const auto found = data.BarStore.find(codes[i]);
            const TPeriodSeriesMap *ofCode = found == data.BarStore.end() ? nullptr : &found->second;
            const TKSeries *series[4] = {};
            fresh = !old;
            for (int p = 0; p < 4; ++p) {
                if (p != 1 && !options.signalDots)
                    continue;
                series[p] = seriesOf(ofCode, p);
                // A series none of whose bars moved since the previous pass gives that pass's rows.
                fresh = fresh || !series[p] || data.BarSeriesMovedSince(*series[p], barsSeen);
            }
            for (int p = 0; fresh && p < 4; ++p) {
                TBarTail &t = tails[size_t(p)];
                if (series[p]) {
                    CopyTailInto(*series[p], n, t, ColumnsOf(options.model));
                } else {
                    // Emptied with its storage kept for the next contract.
                    t.Close.clear();
                    t.High.clear();
                    t.Low.clear();
                    t.Volume.clear();
                }
            }
        }
        if (!fresh) {
            const TSideBarsPtr &carried = old && old->bars ? old->bars : noBars();
            if (row.bars != carried) {
                letGo(row.bars);
                row.bars = carried;
            }
            continue;
        }
        // The row's bar data are computed here, then compared with its previous row's: equal data
        // are shared, and new data go into bar data no other row holds before any are made.
        made.closes.clear();
        made.rising.clear();
        made.states = {};
        if (options.miniChart) {
            const TBarTail &min3 = tails[1];
            made.closes.assign(min3.Close.begin(), min3.Close.end());
            made.rising = risingInto(min3, options.model);
        } else if (old) {
            made.closes = old->closes();
            made.rising = old->rising();
        }
        if (options.signalDots) {
            for (int p = 0; p < 4; ++p) {
                if (p == 1 && options.miniChart)
                    made.states[1] = int8_t(LastTurnState(made.rising));
                else
                    made.states[size_t(p)] = int8_t(LastTurnState(risingInto(tails[size_t(p)], options.model)));
            }
        } else if (old) {
            made.states = old->states();
        }
        // Bars computed again to the same data keep the previous row's: the table and the grid
        // then see that nothing moved without comparing the values again.
        if (old && old->bars && sameBars(*old->bars, made)) {
            if (row.bars != old->bars) {
                letGo(row.bars);
                row.bars = old->bars;
            }
            continue;
        }
        letGo(row.bars);
        if (unused.empty()) {
            row.bars = std::make_shared<TSideBars>(made);
            continue;
        }
        // The new data take the place of data no one holds any more.
        std::shared_ptr<TSideBars> mine = std::move(unused.back());
        unused.pop_back();
        mine->closes.swap(made.closes);
        mine->rising.swap(made.rising);
        mine->states = made.states;
        row.bars = std::move(mine);
    }
    if (unused.size() > count)
        unused.resize(count); // more than a pass can need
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
    if (&a == &b)
        return true;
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
    buildSnapshot(*snap, data, options, previous, barsMoved, barsSeen);
    return snap;
}

TSideSnapshotPtr BuildSideSnapshot(const TMainData &data, const TSidePassOptions &options, TSideSnapshots &kept,
                                   bool barsMoved, uint64_t barsSeen)
{
    // One still held elsewhere is released by whoever holds it last.
    std::shared_ptr<TSideSnapshot> into = vt::takeSpare(kept.spare);
    if (!into)
        into = std::make_shared<TSideSnapshot>();
    buildSnapshot(*into, data, options, kept.last.get(), barsMoved, barsSeen);
    if (kept.last && ShowsTheSame(*into, *kept.last)) {
        // Nothing the panel shows moved: the last snapshot stands, and this one's memory waits for
        // the next pass.
        kept.spare = std::move(into);
        return kept.last;
    }
    kept.spare = std::move(kept.built);
    kept.built = into;
    kept.last = std::move(into);
    return kept.last;
}

void SetPaintKeys(vt::GridRow &row, const TSideRow *data, int chartColumn, int signalColumn)
{
    vt::GridCell &chart = row.cells[size_t(chartColumn)];
    vt::GridCell &signal = row.cells[size_t(signalColumn)];
    if (!data) {
        SetEmptyCell(chart);
        SetEmptyCell(signal);
        return;
    }
    const TSideBars &bars = data->barsOrNone();
    chart.chart.assign(bars.closes.begin(), bars.closes.end());
    QChar *flags = WritableText(chart.text, qsizetype(bars.rising.size()), 0);
    for (size_t i = 0; i < bars.rising.size(); ++i)
        flags[i] = bars.rising[i] ? QLatin1Char('1') : QLatin1Char('0');
    QChar *states = WritableText(signal.text, 4, 0);
    for (size_t k = 0; k < 4; ++k)
        states[k] = bars.states[k] > 0 ? QLatin1Char('+') : bars.states[k] < 0 ? QLatin1Char('-') : QLatin1Char('0');
    signal.chart.clear();
    for (vt::GridCell *c : {&chart, &signal}) {
        c->number = std::numeric_limits<double>::quiet_NaN();
        c->tint = vt::GridTint::Content;
        c->chartBySign = false;
    }
}

namespace {

// The name cell's text of the contract in place `at` of the list, converted once per place,
// contract and name.
const QString &nameCellText(size_t at, const std::string &code, const std::string &name)
{
    // Kept by the thread: the names stand for a session, so a pass converts none once warm.
    struct Cell {
        std::string code, name;
        QString text;
    };
    thread_local std::vector<Cell> cells;
    if (cells.size() <= at)
        cells.resize(at + 1);
    Cell &cell = cells[at];
    if (cell.text.isNull() || cell.code != code || cell.name != name) {
        cell.code = code;
        cell.name = name;
        cell.text = vt::gbkToUtf16(NameText(name, code, true));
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

// Which cells of a row of the last table stand as the table before it (the spare) shows them.
enum : uint8_t { kPriceStood = 1, kPaintStood = 2 };

// The contract table for snap on the previous one (null: none): null when every row of the previous
// table stands as it is, else the new table. Given what the worker keeps, the new table is written
// into its spare when nothing else holds that, over the cells it already shows as they are, and
// kept.stood then tells which cells of each row stand as the previous table shows them.
std::shared_ptr<vt::GridTable> tableOn(const TMainData &data, const TSideSnapshot &snap, const vt::GridTable *previous,
                                       const TSideSnapshot *previousSnap, TContractTables *kept)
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
    if (!previousSnap)
        previous = nullptr;
    // The previous pass's row in the same place with this key, if any.
    auto wasAt = [&](size_t at, const std::string &key, bool group) -> const vt::GridRow * {
        if (!previous || at >= previous->rows.size())
            return nullptr;
        const vt::GridRow &was = previous->rows[at];
        return was.key == key && was.group == group && was.cells.size() == 4 ? &was : nullptr;
    };
    // Walks the rows in order. Into `out` when given, each row written whole over whatever an older
    // table left there, but for the cells that `stood` (null: none) says the previous table took
    // as `out` shows them and that stand again; without it, only tells whether every row of the
    // previous table stands as it is (and stops at the first that does not).
    auto walk = [&](vt::GridTable *out, const std::vector<uint8_t> *stood, std::vector<uint8_t> *stoodNow) {
        if (!out && !(previous && previous->rows.size() == codes->codes.size() + used))
            return false;
        if (out)
            out->rows.resize(codes->codes.size() + used);
        if (stoodNow)
            stoodNow->assign(codes->codes.size() + used, 0);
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
            } else if (vt::GridRow &group = out->rows[at]; !(group.group && group.key == groupKey)) {
                // A group row shows its key's exchange alone: one that holds the key already stands.
                group.key = groupKey;
                group.group = true;
                group.cells.resize(4);
                if (was) {
                    for (size_t c = 0; c < 4; ++c)
                        SetCellAs(group.cells[c], was->cells[c]);
                } else {
                    SetTextCell(group.cells[0], vt::gbkToUtf16(ex));
                    for (size_t c = 1; c < 4; ++c)
                        SetEmptyCell(group.cells[c]);
                }
            }
            for (const uint32_t i : groups[g].members) {
                ++at;
                const std::string &code = codes->codes[i];
                const QString &name = nameCellText(i, code, *nameOf[i]);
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
                vt::GridRow &row = out->rows[at];
                // The cells the previous table took from this row as it is and that stand again.
                const bool same = stood && at < stood->size() && !row.group && row.key == code && row.cells.size() == 4;
                const uint8_t held = same ? (*stood)[at] : 0;
                if (stoodNow)
                    (*stoodNow)[at] = uint8_t((price ? kPriceStood : 0) | (painted ? kPaintStood : 0));
                row.key = code;
                row.group = false;
                row.cells.resize(4);
                SetTextCell(row.cells[0], name);
                if (!(price && (held & kPriceStood))) {
                    if (price)
                        SetCellAs(row.cells[1], was->cells[1]);
                    else
                        SetPriceCell(row.cells[1], r ? r->quote : TTickRecord{});
                }
                if (!(painted && (held & kPaintStood))) {
                    if (painted) {
                        SetCellAs(row.cells[2], was->cells[2]);
                        SetCellAs(row.cells[3], was->cells[3]);
                    } else {
                        SetPaintKeys(row, r, 2, 3);
                    }
                }
            }
        }
        return true;
    };
    if (walk(nullptr, nullptr, nullptr))
        return nullptr;
    if (!kept) {
        auto table = std::make_shared<vt::GridTable>();
        walk(table.get(), nullptr, nullptr);
        return table;
    }
    // The spare is the table before the previous one: what the previous one took of it stands there.
    std::shared_ptr<vt::GridTable> table = vt::takeSpare(kept->spare);
    const bool overSpare = table != nullptr;
    if (!overSpare)
        table = std::make_shared<vt::GridTable>();
    thread_local std::vector<uint8_t> stoodNow;
    walk(table.get(), overSpare ? &kept->stood : nullptr, &stoodNow);
    kept->stood.swap(stoodNow);
    return table;
}

} // namespace

vt::GridTablePtr BuildContractTable(const TMainData &data, const TSideSnapshot &snap,
                                    const vt::GridTablePtr &previousTable, const TSideSnapshot *previousSnap)
{
    std::shared_ptr<vt::GridTable> table = tableOn(data, snap, previousTable.get(), previousSnap, nullptr);
    return table ? vt::GridTablePtr(std::move(table)) : previousTable;
}

vt::GridTablePtr BuildContractTable(const TMainData &data, const TSideSnapshotPtr &snap, TContractTables &last)
{
    std::shared_ptr<vt::GridTable> table = tableOn(data, *snap, last.table.get(), last.snap.get(), &last);
    if (table) {
        // The table it replaces waits as the spare until the GUI thread lets it go.
        last.spare = std::move(last.table);
        last.table = std::move(table);
    }
    last.snap = snap;
    return last.table;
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
