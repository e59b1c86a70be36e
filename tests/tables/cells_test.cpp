// Rows of the quote and money-flow tables from fixture copies: texts, colours, sort keys.
#include "common/Codetable.h"
#include "common/Scopedlock.h"
#include "data/MainData.h"
#include "platform/Gbk.h"
#include "tables/Bb.h"
#include "tables/Bbzj.h"
#include "tables/Tablecells.h"
#include "tests/tables/Ticks.h"

#include <gtest/gtest.h>

#include <cmath>

using vt::GridTint;

namespace {

using tablestest::tick;

// Three contracts: two decimals on the Shanghai exchange, one on Dalian, one on an unknown exchange.
TCodeTable fixtureCodes()
{
    // The fields after the pinyin are the multiplier, the number of decimals and the margin as a
    // fraction. The cases below read them back: for cu2407 the multiplier 5, a price with two
    // decimals (3650.46) and the margin 0.07 shown as 7.
    const std::string text = vt::gbk("sc,cu2407,铜,T,5,2,0.07,0100,0.5\n"
                                     "dc,m2409,豆粕,DP,10,0,0.10,0100,0.5\n"
                                     "dc,y2409,豆油,DY,10,1,0.08,0100,0.5\n"
                                     "xx,zz2409,未知,ZZ,1,0,0.1,0100,0.5\n");
    return ParseCodeTable(text);
}

// Both vectors keep the order of the row's cells, so a column enumerator such as bb::Last indexes
// either of them just as it indexes GridRow::cells.
struct QuoteRow {
    std::vector<QString> text;
    std::vector<GridTint> tint;
};

// Keyed by contract so that the cases don't depend on the order of the rows. The callers look a
// contract up with at(), which throws when its row is missing, so a lost row fails the test and is
// not read as an empty one. Of two rows with one key the later would win.
std::map<std::string, QuoteRow> rowsOf(const vt::GridTable &t)
{
    std::map<std::string, QuoteRow> out;
    for (const vt::GridRow &r : t.rows) {
        QuoteRow q;
        for (const vt::GridCell &c : r.cells) {
            q.text.push_back(c.text);
            q.tint.push_back(c.tint);
        }
        out[r.key] = q;
    }
    return out;
}

} // namespace

// A pass whose copy equals the last one's gives the last table; a moved quote, or a value that is
// not a number (which never equals itself), builds again. A table still held elsewhere (shown,
// handed over) is never written over; one nobody holds any more is rebuilt in place.
TEST(QuoteCells, BuiltAgainOnlyFromAnotherCopy)
{
    const TCodeTable refs = fixtureCodes();
    bb::TQuoteCopy copy;
    copy.codes = {"cu2407", "m2409"};
    copy.ticks = {tick(3650, 3600, 3620, 3700, 3590, 100, 200), tick(2990, 3000, 3000, 3010, 2980, 50, 0)};
    copy.closes = {{1, 2, 3}, {4}};
    tables::TLastBuild<bb::TQuoteCopy> last;
    bb::TQuoteTexts texts;
    int builds = 0;
    // One pass as the worker does it: the first callback brings the kept copy up to date and tells
    // whether it moved, the second builds a table from that copy. The counter goes up in the
    // second alone, so it tells a rebuilt table from a returned one.
    const auto pass = [&](const bb::TQuoteCopy &c) {
        return tables::BuildUnlessSame(
            last,
            [&](bb::TQuoteCopy &kept) {
                // Compared before the assignment, since afterwards the two would be equal and no
                // change would ever be told. The very first pass compares with a default copy
                // without codes, so it builds.
                const bool changed = !(kept == c);
                kept = c;
                return changed;
            },
            [&](const bb::TQuoteCopy &from, const vt::GridTable *before, vt::GridTable &into) {
                ++builds;
                bb::BuildTable(from, refs, texts, before, into);
            });
    };
    const vt::GridTablePtr first = pass(copy);
    // Taken as a string of its own now, to be held against the same table after the later builds
    // have run.
    const std::string firstShows = rowsOf(*first).at("m2409").text[bb::Last].toStdString();
    // The pointers are compared, not the contents: an equal copy has to give back the very same
    // table object.
    EXPECT_EQ(pass(copy), first);
    EXPECT_EQ(builds, 1);

    bb::TQuoteCopy moved = copy;
    moved.ticks[1].Last = 2991;
    const vt::GridTablePtr second = pass(moved);
    EXPECT_NE(second, first);
    EXPECT_EQ(rowsOf(*second).at("m2409").text[bb::Last], "2991");
    bb::TQuoteCopy charted = moved;
    // The quotes stay as they were and one chart value of cu2407 goes from 3 to 3.5. The charts
    // are part of the copy, so this alone has to build a table.
    charted.closes[0].back() = 3.5f;
    EXPECT_NE(pass(charted), second);

    // With a NaN in it the copy differs even from itself, so both of the next passes build. The
    // count runs: first 1, moved 2, charted 3, then 4 and 5 for the two NaN passes.
    charted.ticks[0].OpenInterest = NAN;
    pass(charted);
    pass(charted);
    EXPECT_EQ(builds, 5);
    EXPECT_EQ(rowsOf(*first).at("m2409").text[bb::Last].toStdString(), firstShows); // held here: untouched

    // A bare address on purpose: the returned pointer dies at the end of this statement, and
    // keeping it would count as holding the table and forbid its reuse. The address is later
    // compared but not followed.
    const vt::GridTable *third = pass(moved).get(); // nothing holds it after the next two builds
    pass(charted);
    // The build between took other storage, as the table of the pass before it was still the last
    // one. By now that older table is free, so this build writes into it, and the text check shows
    // that its contents were renewed too.
    const vt::GridTablePtr fifth = pass(moved);
    EXPECT_EQ(fifth.get(), third);
    EXPECT_EQ(rowsOf(*fifth).at("m2409").text[bb::Last], "2991");
}

TEST(QuoteCells, TextsAndColoursPerColumn)
{
    const TCodeTable refs = fixtureCodes();
    bb::TQuoteCopy copy;
    copy.codes = {"cu2407", "m2409", "y2409", "zz2409"};
    // The arguments of tick are last price, previous settlement, open, high, low, volume and open
    // interest. The entries stand in the order of the codes above, as do the closes below.
    copy.ticks = {
        tick(3650.456, 3600, 3620, 3700, 3590, 123456, 2345678), // rise, two decimals
        tick(2990, 3000, 3000, 3010, 2980, 5000, 0),             // fall; open interest 0
        tick(8800.04, 8000, 8000, 8800.04, 0, 10, 20),           // limit-up; low 0 (no trade yet)
        TTickRecord{},                                           // missing quote
    };
    copy.closes = {{1, 2, 3}, {}, {5}, {}};
    const auto rows = rowsOf(*bb::BuildTable(copy, refs));
    using namespace bb;

    const QuoteRow &cu = rows.at("cu2407");
    EXPECT_EQ(cu.text[Last], "3650.46");
    EXPECT_EQ(cu.tint[Last], GridTint::Up);
    // 3650.456 - 3600 = 50.456, rounded to the contract's two decimals. Over the settlement of
    // 3600 that is 1.4016%, hence the 1.40% in the next column.
    EXPECT_EQ(cu.text[Change], "50.46");
    EXPECT_EQ(cu.text[ChangePct], "1.40%");
    EXPECT_EQ(cu.tint[ChangePct], GridTint::Up);
    EXPECT_EQ(cu.text[Volume], "123456");          // an integer, not a price text
    EXPECT_EQ(cu.text[OpenInterest], "2,345,678"); // thousands, no decimals
    EXPECT_EQ(cu.tint[Volume], GridTint::Accent);
    // The range 3700 - 3590 = 110 on a low of 3590 is 3.06 percent; this column carries no percent
    // sign.
    EXPECT_EQ(cu.text[Amplitude], "3.06");
    EXPECT_EQ(cu.tint[Low], GridTint::Down); // below the previous settlement
    EXPECT_EQ(cu.text[Margin], "7");         // 0.07 * 100 without the binary tail
    EXPECT_EQ(cu.text[Multiplier], "5");
    EXPECT_EQ(cu.text[Market], "上期所");
    EXPECT_EQ(cu.tint[XH], GridTint::Line1);

    const QuoteRow &m = rows.at("m2409");
    EXPECT_EQ(m.text[Change], "-10");
    EXPECT_EQ(m.tint[Change], GridTint::Down);
    // -10 / 3000 = -0.333%, measured against the previous settlement and not against the open,
    // which happens to be 3000 as well.
    EXPECT_EQ(m.text[ChangePct], "-0.33%");
    EXPECT_EQ(m.tint[Last], GridTint::Down);
    EXPECT_EQ(m.text[Speculation], "--"); // open interest not known (0)
    EXPECT_EQ(m.text[OpenInterest], "--");
    EXPECT_EQ(m.tint[XH], GridTint::Line3);

    const QuoteRow &y = rows.at("y2409");
    EXPECT_EQ(y.text[Last], "8800"); // "0.0" rounds 8800.04 to 8800.0, shown shortest
    // 800.04 / 8000 = 10.0005%. Percentages keep their two decimals, while the price above drops
    // its trailing zero.
    EXPECT_EQ(y.text[ChangePct], "10.00%");
    EXPECT_EQ(y.text[Amplitude], "--"); // no low yet: no amplitude, no division by 0
    EXPECT_EQ(y.text[Low], "--");
    EXPECT_EQ(y.tint[High], GridTint::Up);

    // No quote yet: every field of the feed reads "--", never a price of 0 or a change of 0.00%.
    const QuoteRow &z = rows.at("zz2409");
    for (Column c : {Last, PrevSettle, Change, ChangePct, Volume, OpenInterest, Amplitude, Open, High, Low, Speculation})
        EXPECT_EQ(z.text[c], "--") << c;
    // A missing change has to stay in the neutral colour. A real change of zero is tinted Up, so
    // treating the absent quote as 0 would colour this cell.
    EXPECT_EQ(z.tint[ChangePct], GridTint::Content);
    EXPECT_EQ(z.text[Multiplier], "1");       // the code table's fields are known
    EXPECT_EQ(z.tint[XH], GridTint::Content); // an exchange without a colour
}

TEST(QuoteCells, TinyFallShowingZeroIsNotAFall)
{
    // The colour goes with the number as shown, not with the raw one: -0.004 reads 0.00, without a
    // minus sign, and gets Up, while -0.006 reads -0.01 and gets Down. Zero counts as Up.
    struct Case {
        const char *name;
        double value;
        GridTint tint;
        const char *text;
    } cases[] = {
        {"tiny negative rounds to 0.00", -0.004, GridTint::Up, "0.00"},
        {"negative", -0.006, GridTint::Down, "-0.01"},
        {"zero", 0, GridTint::Up, "0.00"},
        {"positive", 12, GridTint::Up, "12.00"},
    };
    EXPECT_EQ(tables::GroupedIntegerCell(-1234567.4).text, "-1,234,567");
    EXPECT_EQ(tables::GroupedIntegerCell(999).text, "999");
    // The value is in percent already. Taken as a fraction, -0.001 would read -0.10%; as a
    // percentage it rounds to zero and must lose its minus sign.
    EXPECT_EQ(tables::PercentCell(-0.001, GridTint::Content).text, "0.00%");
    // ShortestCell rounds to the format first and then drops trailing zeros: 12.001 becomes 12.00
    // and then 12. FixedCell keeps them, as the 12.00 among the cases shows.
    EXPECT_EQ(tables::ShortestCell("0.0", 3650.46).text, "3650.5");
    EXPECT_EQ(tables::ShortestCell("0.00", 12.001).text, "12");
    for (const Case &c : cases) {
        vt::GridCell cell = tables::FixedCell("0.00", c.value);
        cell.tint = tables::SignTint(cell.number);
        EXPECT_EQ(cell.text.toStdString(), c.text) << c.name;
        EXPECT_EQ(cell.tint, c.tint) << c.name;
    }
}

TEST(QuoteCells, NumberColumnsSortByValue)
{
    const TCodeTable refs = fixtureCodes();
    bb::TQuoteCopy copy;
    copy.codes = {"cu2407", "m2409", "y2409"};
    copy.ticks = {tick(9, 0, 0, 0, 0, 900, 0), tick(10, 0, 0, 0, 0, 80, 0), tick(100, 0, 0, 0, 0, 7000, 0)};
    // One empty series for each code, since the copy's vectors run in parallel.
    copy.closes.resize(3);
    vt::GridModel model;
    model.setColumns(bb::Columns());
    model.setTable(bb::BuildTable(copy, refs));
    model.sort(bb::Last, Qt::AscendingOrder);
    EXPECT_EQ(model.rowKey(0), "cu2407"); // 9 < 10 < 100, where text order puts "10" before "9"
    EXPECT_EQ(model.rowKey(2), "y2409");
    // By value the volumes fall 7000, 900, 80. Sorted as texts, "900" would come first and "7000"
    // last, so the first key tells the two orders apart.
    model.sort(bb::Volume, Qt::DescendingOrder);
    EXPECT_EQ(model.rowKey(0), "y2409");
    EXPECT_EQ(model.rowKey(2), "m2409");
}

TEST(FlowCells, WindowsNeedTheirBars)
{
    const TCodeTable refs = fixtureCodes();
    // Value i is step * i, so the difference over n bars is n * step and the expected texts can be
    // worked out by hand. A step of 0 gives bars that are present but flat.
    auto ramp = [](size_t n, double step) {
        std::vector<double> v(n);
        for (size_t i = 0; i < n; ++i)
            v[i] = step * double(i);
        return v;
    };
    // The bars are five minutes long, so windows of 10, 30 and 60 minutes reach back 2, 6 and 12
    // bars. Each needs one bar more than that, the one it is measured from: 3, 7 and 13. The cases
    // stand on both sides of the first and last of these limits.
    struct Case {
        const char *name;
        size_t bars;
        bool m10, m30, m60;
    } cases[] = {
        {"no bars", 0, false, false, false},    {"two bars", 2, false, false, false},
        {"three bars", 3, true, false, false},  {"seven bars", 7, true, true, false},
        {"twelve bars", 12, true, true, false}, {"thirteen bars", 13, true, true, true},
    };
    for (const Case &c : cases) {
        bbzj::TFlowCopy copy;
        copy.codes = {"cu2407"};
        copy.ticks = {tick(3650, 3600, 0, 0, 0, 0, 0)};
        bbzj::TFlowBars b;
        b.close = ramp(c.bars, 1);
        b.superLarge = ramp(c.bars, -1.5);
        b.large = ramp(c.bars, 2);
        b.retail = ramp(c.bars, 0);
        copy.bars = {b};
        const vt::GridTablePtr table = bbzj::BuildTable(copy, refs);
        const vt::GridRow &r = table->rows.at(0);
        EXPECT_EQ(r.cells[bbzj::Super10].hasValue(), c.m10) << c.name;
        EXPECT_EQ(r.cells[bbzj::Large30].hasValue(), c.m30) << c.name;
        EXPECT_EQ(r.cells[bbzj::Retail60].hasValue(), c.m60) << c.name;
        // The chart takes whatever bars there are, even when they are too few for a window.
        EXPECT_EQ(r.cells[bbzj::ChartLarge].chart.size(), c.bars) << c.name;
        if (c.m60) {
            // Newest bar less the one 12 back: -1.5 * 12 - 0 = -18. For Large30 below it is 2 * 12
            // - 2 * 6 = 12.
            EXPECT_EQ(r.cells[bbzj::Super60].text, "-18.00") << c.name;
            EXPECT_EQ(r.cells[bbzj::Super60].tint, GridTint::Down) << c.name;
            // A flow of zero is a value and is shown as one; it must not be taken for a window
            // without enough bars.
            EXPECT_EQ(r.cells[bbzj::Retail60].text, "0.00") << c.name;
            EXPECT_EQ(r.cells[bbzj::Retail60].tint, GridTint::Up) << c.name;
            EXPECT_EQ(r.cells[bbzj::Large30].text, "12.00") << c.name;
        }
    }
}

TEST(FlowCells, CollectKeepsTheNewestSixtyBars)
{
    // Asked first because several tests of this process need the locks and each may run alone or
    // in another order.
    if (!GlobalLocksInitialised())
        InitGlobalLocks();
    TMainData data;
    data.ContractCodeList = {"a", "b", "c", "d"};
    const size_t sizes[] = {100, 60, 61, 0};
    // Stops before "d": PeriodSeriesAt makes the series it is asked for, and the last check needs
    // the store to have no entry for that contract.
    for (size_t k = 0; k < 3; ++k) {
        TKSeries &s = PeriodSeriesAt(data.BarStore, data.ContractCodeList[k], "min5");
        for (size_t i = 0; i < sizes[k]; ++i)
            s.push_back({.Time = "2407010900",
                         .RawTime = "2407010900",
                         .Close = double(i),
                         .ExtraLargeMoney = double(i),
                         .LargeMoney = double(i),
                         .RetailMoney = double(i)});
    }
    const bbzj::TFlowCopy copy = bbzj::CollectData(data);
    ASSERT_EQ(copy.bars.size(), 4u);
    EXPECT_EQ(copy.bars[0].close.size(), 60u);
    // Each close equals its bar's index, so the front tells which bars were kept: 100 - 60 = 40,
    // 60 - 60 = 0, 61 - 60 = 1.
    EXPECT_EQ(copy.bars[0].close.front(), 40);
    EXPECT_EQ(copy.bars[1].close.front(), 0);
    EXPECT_EQ(copy.bars[2].close.front(), 1);
    EXPECT_TRUE(copy.bars[3].close.empty());
    EXPECT_TRUE(data.BarStore.find("d") == data.BarStore.end()); // the look-up inserted nothing
}

TEST(QuoteCells, CollectCopiesOnlyThePaintedCloses)
{
    if (!GlobalLocksInitialised())
        InitGlobalLocks();
    TMainData data;
    data.ContractCodeList = {"a", "b"};
    TKSeries &s = PeriodSeriesAt(data.BarStore, "a", "min3");
    for (int i = 0; i < 500; ++i)
        s.Close.push_back(i);
    data.TickStore["a"].Last = 5;
    const bb::TQuoteCopy copy = bb::CollectData(data);
    ASSERT_EQ(copy.closes.size(), 2u);
    EXPECT_EQ(copy.closes[0].size(), bb::kChartValues);
    // Of the closes 0 to 499 the newest 180 are kept, so the first one is 500 - 180 = 320.
    EXPECT_EQ(copy.closes[0].front(), 320.f);
    EXPECT_TRUE(copy.closes[1].empty());
    EXPECT_EQ(copy.ticks[0].Last, 5);
    EXPECT_EQ(copy.ticks[1].Last, 0);
    EXPECT_TRUE(data.TickStore.find("b") == data.TickStore.end());
}

// The worker's copy is brought up to the stores in place: whatever moved in any contract is told as
// a change and leaves the copy equal to a fresh one, and a second look finds nothing new, but a value
// that is not a number counts as changed every time (so its table is built again, as any table
// holding one is).
namespace {
// The edit is a plain function pointer, so its lambdas can capture nothing. The period comes in as
// an argument because one list serves both tables, min3 for quotes and min5 for money flow.
struct StoreEdit {
    const char *name;
    void (*edit)(TMainData &d, const std::string &period);
    bool changesAgain = false; // a NaN is never equal to itself
};

TKSeries &seriesOf(TMainData &d, const std::string &code, const std::string &period)
{
    return PeriodSeriesAt(d.BarStore, code, period);
}

const StoreEdit storeEdits[] = {
    {"newest close of the last contract",
     [](TMainData &d, const std::string &p) { seriesOf(d, "c", p).Close.back() += 1; }},
    {"oldest close kept of the first contract",
     [](TMainData &d, const std::string &p) {
         TKSeries &s = seriesOf(d, "a", p);
         // The first close inside the part the table keeps: of 300 bars, index 300 - 180 = 120 for
         // min3 and 300 - 60 = 240 for min5. A comparison of the newest bars alone would miss it,
         // and one place earlier would be no change at all.
         s.Close[s.Close.size() - (p == "min3" ? bb::kChartValues : bbzj::kBars)] += 1;
     }},
    {"a new bar",
     [](TMainData &d, const std::string &p) {
         // Copied first, so that the series being read is not the one that grows.
         const TKSeries was = seriesOf(d, "b", p);
         seriesOf(d, "b", p).appendFrom(was, 0);
     }},
    {"bars shrink", [](TMainData &d, const std::string &p) { seriesOf(d, "b", p).dropLast(); }},
    {"bars vanish", [](TMainData &d, const std::string &p) { d.BarStore["b"].erase(p); }},
    {"bars appear",
     [](TMainData &d, const std::string &p) {
         // The look-up creates the empty series of "d", which fillStores left without bars; the
         // one of "a" exists already and is just found.
         TKSeries &s = seriesOf(d, "d", p);
         s.appendFrom(seriesOf(d, "a", p), 0);
     }},
    {"a quote moves", [](TMainData &d, const std::string &) { d.TickStore["c"].Volume += 1; }},
    {"a quote vanishes", [](TMainData &d, const std::string &) { d.TickStore.erase("a"); }},
    {"a contract more", [](TMainData &d, const std::string &) { d.ContractCodeList.push_back("e"); }},
    {"the codes reordered",
     [](TMainData &d, const std::string &) { std::swap(d.ContractCodeList[0], d.ContractCodeList[2]); }},
    {"a close not a number", [](TMainData &d, const std::string &p) { seriesOf(d, "a", p).Close.back() = NAN; }, true},
};

// Contracts a, b, c with bars of both periods (a with more than any table keeps) and d with none.
void fillStores(TMainData &d)
{
    d.ContractCodeList = {"a", "b", "c", "d"};
    // 300 bars are more than either table keeps, 61 are one more than the flow table's 60, and 13
    // just fill its longest window.
    const size_t sizes[] = {300, 61, 13};
    for (size_t k = 0; k < 3; ++k)
        for (const char *period : {"min3", "min5"}) {
            TKSeries &s = seriesOf(d, d.ContractCodeList[k], period);
            for (size_t i = 0; i < sizes[k]; ++i) {
                s.Time.push_back("2407010900");
                // All columns get the same length, as a bar is one index across them. The factor k
                // + 1 gives each contract values of its own, so bars filed under the wrong code
                // would show.
                for (std::vector<double> *column : {&s.Open, &s.High, &s.Low, &s.Close})
                    column->push_back(double(i * (k + 1)));
                for (TCentsColumn *column : {&s.Value7, &s.ExtraLargeMoney, &s.LargeMoney, &s.RetailMoney})
                    column->push_back(double(i * (k + 1)));
                s.Weight.push_back(double(i * (k + 1)));
                s.Volume.push_back(int32_t(i));
                s.OpenInterest.push_back(int32_t(i));
            }
        }
    for (const char *code : {"a", "b", "c"})
        d.TickStore[code] = tick(3000, 2990, 2995, 3010, 2980, 7, 9);
}

// Takes both forms of a table's collecting function: one returns a new copy, the other updates a
// given copy and tells whether anything moved. The new copy is the measure for the updated one.
template <class Copy>
void expectEachEditSeen(const std::string &period, Copy (*fresh)(const TMainData &),
                        bool (*collect)(const TMainData &, Copy &))
{
    if (!GlobalLocksInitialised())
        InitGlobalLocks();
    for (const StoreEdit &e : storeEdits) {
        // New stores and a new copy for every edit, so that no edit hides or causes the change of
        // another.
        TMainData d;
        fillStores(d);
        Copy kept;
        EXPECT_TRUE(collect(d, kept)) << e.name;
        EXPECT_FALSE(collect(d, kept)) << e.name;
        e.edit(d, period);
        EXPECT_TRUE(collect(d, kept)) << e.name;
        const Copy now = fresh(d);
        // With a NaN inside, the two copies could not compare equal even when they agree, so this
        // check is left out for that edit.
        if (!e.changesAgain) {
            EXPECT_TRUE(kept == now) << e.name;
        }
        EXPECT_EQ(collect(d, kept), e.changesAgain) << e.name;
    }
}
} // namespace

TEST(FlowCells, CollectInPlaceSeesEveryChange)
{
    // The copy type is spelled out because CollectData is overloaded: once Copy is fixed, each
    // parameter's type picks the overload that fits it.
    expectEachEditSeen<bbzj::TFlowCopy>("min5", bbzj::CollectData, bbzj::CollectData);
}

TEST(QuoteCells, CollectInPlaceSeesEveryChange)
{
    expectEachEditSeen<bb::TQuoteCopy>("min3", bb::CollectData, bb::CollectData);
}

// Money is read by the flow table alone: a move in it is a change there.
TEST(FlowCells, CollectInPlaceSeesMoney)
{
    if (!GlobalLocksInitialised())
        InitGlobalLocks();
    TMainData d;
    fillStores(d);
    bbzj::TFlowCopy kept;
    // Sets the starting point. Each round below then updates the copy again, so the next one sees
    // the move of its own column alone.
    bbzj::CollectData(d, kept);
    for (TCentsColumn TKSeries::*column : {&TKSeries::ExtraLargeMoney, &TKSeries::LargeMoney, &TKSeries::RetailMoney}) {
        (seriesOf(d, "b", "min5").*column).back() += 0.5;
        EXPECT_TRUE(bbzj::CollectData(d, kept));
        EXPECT_TRUE(kept == bbzj::CollectData(d));
    }
}
