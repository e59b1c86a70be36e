/*
 * Sums the rows of several member records that share a date into one composite row, either along
 * the first member's dates or along the union of all dates. A layout struct per record type lists
 * the columns by role, and the shared templates walk those lists, so one algorithm serves
 * differently shaped records. RowSums gathers a row by start, then add for each further member,
 * then append, matching columns purely by their position in the layout's list. The builders only
 * read the stores; the accessors at the end are what can insert into a map.
 */
#include "analytics/Composite.h"

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <vector>

int32_t SaturatedInt(double sum)
{
    // Only NaN differs from itself. It has to be caught first, because both range tests below are
    // false for NaN and the cast would then be undefined.
    if (!(sum == sum))
        return 0;
    // A double holds both 32-bit limits exactly, so these comparisons lose nothing, and whatever
    // gets past them fits the cast.
    if (sum >= double(INT32_MAX))
        return INT32_MAX;
    if (sum <= double(INT32_MIN))
        return INT32_MIN;
    // For example 2.7 gives 2 and -2.7 gives -2.
    return int32_t(sum); // truncation toward zero
}

namespace {

using Col = std::vector<double>;
using IntCol = std::vector<int32_t>;

// Column layouts of the four record types: which columns are weighted prices, which are
// summed, and what a composite row writes into its text columns.
struct KSeriesLayout {
    using Rec = TKSeries;
    // R is deduced as const when a record is read and as mutable when a row is appended, so a
    // single list serves both directions and the column order cannot drift between them.
    template <class R, class F>
    static void prices(R &r, F f)
    {
        f(r.Open);
        f(r.High);
        f(r.Low);
        f(r.Close);
    }
    template <class R, class F>
    static void sums(R &r, F f)
    {
        f(r.Value7);
        f(r.ExtraLargeMoney);
        f(r.LargeMoney);
        f(r.RetailMoney);
    }
    template <class R, class F>
    static void intSums(R &r, F f)
    {
        f(r.Volume);
        f(r.OpenInterest);
    }
    static void texts(Rec &out, const std::string &t) { out.Time.push_back(t); } // RawTime the same
};

struct FullsxLayout {
    using Rec = TFullsxSeries;
    template <class R, class F>
    static void prices(R &r, F f)
    {
        f(r.Open);
        f(r.High);
        f(r.Low);
        f(r.Close);
    }
    template <class R, class F>
    static void sums(R &r, F f)
    {
        f(r.Institutions);
        f(r.PrivateFunds);
        f(r.LargeTraders);
        f(r.MediumTraders);
        f(r.SmallTraders);
        // Must stay the last summed column: BuildIndexFullSxSeries decides whether to keep a row
        // by looking at the back of the sums.
        f(r.Value9);
    }
    // With no integer columns the callback is never called, so intSum stays empty and append
    // writes none.
    template <class R, class F>
    static void intSums(R &, F)
    {
    }
    static void texts(Rec &out, const std::string &t) { out.Time.push_back(t); }
};

struct OsrLayout {
    using Rec = TOsrSeries;
    template <class R, class F>
    static void prices(R &r, F f)
    {
        f(r.Value1);
    }
    template <class R, class F>
    static void sums(R &r, F f)
    {
        f(r.Value2);
        f(r.Value3);
        f(r.Value4);
        f(r.Value5);
        f(r.Value6);
        f(r.Value8);
        f(r.Value7);
        f(r.Value9);
    }
    template <class R, class F>
    static void intSums(R &, F)
    {
    }
    static void texts(Rec &out, const std::string &t) { out.Time.push_back(t); }
};

struct Cc10Layout {
    using Rec = TCc10Series;
    template <class R, class F>
    static void prices(R &r, F f)
    {
        f(r.Open);
        f(r.High);
        f(r.Low);
        f(r.Close);
    }
    template <class R, class F>
    static void sums(R &r, F f)
    {
        f(r.Top10Position);
        f(r.Top10Change);
        f(r.Top5Position);
        f(r.Top5Change);
        // Position and change alternate for each rank, which makes 4 + 2 x 10 = 24 summed columns.
        // Members are therefore added rank by rank, whichever seat holds the rank in each of them.
        for (int k = 0; k < 10; ++k) {
            f(r.SeatPosition[k]);
            f(r.SeatChange[k]);
        }
    }
    template <class R, class F>
    static void intSums(R &, F)
    {
    }
    static void texts(Rec &out, const std::string &t)
    {
        out.Time.push_back(t);
        for (int k = 0; k < 10; ++k)
            out.SeatName[k].push_back("T" + std::to_string(k + 1)); // the rank, whatever the seats' names
    }
};

// Rows of a record that every column the builders read can serve (all of them, for a
// well-formed record; a short column never leads to a read past its end).
template <class L>
size_t usableRows(const typename L::Rec &r)
{
    // The shortest column wins: 100 dates with 98 weights give 98 rows. Text columns other than
    // Time are not measured, since the builders never read them.
    size_t rows = std::min(r.Time.size(), r.Weight.size());
    auto shorten = [&rows](const auto &col) { rows = std::min(rows, col.size()); };
    L::prices(r, shorten);
    L::sums(r, shorten);
    L::intSums(r, shorten);
    return rows;
}

// Running sums of one composite row.
template <class L>
struct RowSums {
    std::vector<double> price, sum, intSum;

    // Sets the length of the three vectors, which add and append then index without a check, so it
    // must come first for every row. Clearing here also discards whatever a dropped row left
    // behind.
    void start(const typename L::Rec &r, size_t k)
    {
        price.clear();
        sum.clear();
        intSum.clear();
        const double w = r.Weight[k];
        L::prices(r, [&](const Col &c) { price.push_back(c[k] * w); });
        L::sums(r, [&](const auto &c) { sum.push_back(c[k]); });
        L::intSums(r, [&](const IntCol &c) { intSum.push_back(double(c[k])); });
    }
    void add(const typename L::Rec &r, size_t k)
    {
        // The weight is the member's own at its own row k, which may differ from the row index
        // used in the other members.
        const double w = r.Weight[k];
        size_t p = 0, s = 0, q = 0;
        L::prices(r, [&](const Col &c) { price[p++] += c[k] * w; });
        L::sums(r, [&](const auto &c) { sum[s++] += c[k]; });
        L::intSums(r, [&](const IntCol &c) { intSum[q++] += double(c[k]); });
    }
    // Only prices are divided. Two members with price 10 at weight 3 and price 20 at weight 2 sum
    // to 70; the divisor 5 x 2 = 10 gives 7.00. The divisor must not be zero, which the builders
    // ensure by returning early on an empty member list.
    void append(typename L::Rec &out, const std::string &t, double divisor) const
    {
        size_t p = 0, s = 0, q = 0;
        L::texts(out, t);
        L::prices(out, [&](Col &c) { c.push_back(RoundCompositePrice(price[p++], divisor)); });
        L::sums(out, [&](auto &c) { c.push_back(sum[s++]); });
        L::intSums(out, [&](IntCol &c) { c.push_back(SaturatedInt(intSum[q++])); });
    }
};

// The first-member rule over any record type; recordOf(code) is the member's record or null.
template <class L, class Find>
typename L::Rec buildFirstMember(const TTextList &members, int first, Find recordOf)
{
    typename L::Rec out;
    if (members.empty() || first < 0)
        return out;
    // Counts listed codes, not found ones: three codes give 15 even when one of them has no record
    // and adds nothing.
    const double divisor = 5.0 * double(members.size());
    const auto *lead = recordOf(members[0]);
    if (!lead)
        return out;
    const size_t s = size_t(first);
    const size_t leadRows = usableRows<L>(*lead);

    // Members after the first, resolved once: null for an absent code (it adds nothing).
    struct Member {
        // Points into the caller's store, which must stay unchanged while the rows are built.
        const typename L::Rec *rec;
        size_t rows;
    };
    std::vector<Member> others;
    for (size_t j = 1; j < members.size(); ++j) {
        const auto *r = recordOf(members[j]);
        others.push_back({r, r ? usableRows<L>(*r) : 0});
    }

    RowSums<L> sums;
    for (size_t i = s; i < leadRows; ++i) {
        const std::string &t = lead->Time[i];
        sums.start(*lead, i);
        bool failed = false;
        for (const Member &m : others) {
            if (!m.rec)
                continue;
            // A present member with no usable row from s on fails every date, so the whole result
            // is empty. The test also keeps begin from passing end below.
            if (s >= m.rows) {
                failed = true;
                break;
            }
            const auto begin = m.rec->Time.begin() + ptrdiff_t(s);
            const auto end = m.rec->Time.begin() + ptrdiff_t(m.rows);
            // The binary search needs the member's dates in ascending text order from row s on. If
            // a date occurs twice, its first row is taken.
            const auto at = std::lower_bound(begin, end, t);
            // lower_bound gives the first date not before t, so a date missing from the member
            // lands on a later one and must be rejected here.
            if (at == end || *at != t) {
                failed = true;
                break;
            }
            sums.add(*m.rec, size_t(at - m.rec->Time.begin()));
        }
        if (!failed)
            sums.append(out, t, divisor);
    }
    return out;
}

// The returned lambda keeps a reference to the store and hands out pointers into it, so the store
// must outlive both.
template <class Map>
auto finder(const Map &store)
{
    return [&store](const std::string &code) -> const typename Map::mapped_type * {
        auto it = store.find(code);
        return it == store.end() ? nullptr : &it->second;
    };
}

template <class Map>
typename Map::mapped_type &findOrCreate(Map &map, const std::string &key)
{
    return map[key];
}

template <class Map>
const typename Map::mapped_type &findOrEmpty(const Map &map, const std::string &key)
{
    // One shared empty record per map type. It lives until the program ends, so the returned
    // reference never dangles, even for a missing key.
    static const typename Map::mapped_type empty{};
    auto it = map.find(key);
    return it == map.end() ? empty : it->second;
}

} // namespace

TKSeries BuildCompositeKSeries(const TBarStore &store, const TTextList &members, const std::string &period, int first)
{
    return buildFirstMember<KSeriesLayout>(members, first,
                                           [&](const std::string &code) { return FindPeriodSeries(store, code, period); });
}

TFullsxSeries BuildCompositeFullSxSeries(const TFullsxStore &store, const TTextList &members, int first)
{
    return buildFirstMember<FullsxLayout>(members, first, finder(store));
}

TOsrSeries BuildCompositeOsrSeries(const TOsrStore &store, const TTextList &members, int first)
{
    return buildFirstMember<OsrLayout>(members, first, finder(store));
}

TCc10Series BuildCompositeCc10Series(const TCc10Store &store, const TTextList &members, int first)
{
    return buildFirstMember<Cc10Layout>(members, first, finder(store));
}

TFullsxSeries BuildIndexFullSxSeries(const TFullsxStore &store, const TTextList &members, int first)
{
    TFullsxSeries out;
    if (members.empty())
        return out;
    const double divisor = 5.0 * double(members.size());
    // A negative first counts as 0 here, whereas the first-member builders return an empty record
    // for it.
    const size_t s = size_t(std::max(first, 0));

    // One entry per present code (a code listed twice still counts twice in the divisor), in
    // code order, each with a cursor into its own dates.
    struct Entry {
        const TFullsxSeries *rec;
        size_t rows, cursor;
    };
    std::vector<Entry> entries;
    // The set drops repeats, so for the codes A, A, B the rows of A are added once while the
    // divisor is still 15.
    const std::set<std::string> codes(members.begin(), members.end());
    std::set<std::string> dates;
    for (const std::string &code : codes) {
        auto it = store.find(code);
        if (it == store.end())
            continue;
        const size_t rows = usableRows<FullsxLayout>(it->second);
        entries.push_back({&it->second, rows, s});
        for (size_t k = s; k < rows; ++k)
            dates.insert(it->second.Time[k]);
    }

    RowSums<FullsxLayout> sums;
    // Dates come in ascending text order and each cursor moves on only when its date matches, so
    // every member's dates must be strictly ascending from row s on; a date out of order or
    // repeated would hold its cursor there for good. With A holding d1, d3 and B holding d2, d3,
    // the rows are A alone, B alone, then both.
    for (const std::string &t : dates) {
        bool any = false;
        for (Entry &e : entries) {
            if (e.cursor < e.rows && e.rec->Time[e.cursor] == t) {
                // The first member found for the date starts the row afresh and later ones add to
                // it; a member without the date is simply left out.
                if (any)
                    sums.add(*e.rec, e.cursor);
                else
                    sums.start(*e.rec, e.cursor);
                any = true;
                ++e.cursor;
            }
        }
        // The further count (column 13) is the last summed column.
        if (any && sums.sum.back() > 0)
            sums.append(out, t, divisor);
    }
    return out;
}

// clang-format off
TFullsxSeries &IndexStatsAt(TFullsxStore &map, const std::string &key) { return findOrCreate(map, key); }
// The constness of the map argument alone selects between these and the look-ups below, so passing
// a non-const map inserts a missing key even if the caller only reads.
TCc10Series &PositionStatsAt(TCc10Store &map, const std::string &key) { return findOrCreate(map, key); }
TOsrSeries &OsrStatsAt(TOsrStore &map, const std::string &key) { return findOrCreate(map, key); }
const TFullsxSeries &IndexStatsAt(const TFullsxStore &map, const std::string &key) { return findOrEmpty(map, key); }
const TCc10Series &PositionStatsAt(const TCc10Store &map, const std::string &key) { return findOrEmpty(map, key); }
const TOsrSeries &OsrStatsAt(const TOsrStore &map, const std::string &key) { return findOrEmpty(map, key); }
// clang-format on
