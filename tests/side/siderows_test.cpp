// The side panel's rows without widgets: signal states, price and name texts, watch-list rows,
// the drawn geometry, and one pass over a small store.
#include "common/Scopedlock.h"
#include "platform/Gbk.h"
#include "platform/Numbers.h"
#include "side/Siderows.h"
#include "tests/support/DemoBars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using namespace side;

namespace {

std::vector<bool> flags(const char *pattern)
{
    std::vector<bool> f;
    for (const char *p = pattern; *p; ++p)
        f.push_back(*p == '1');
    return f;
}

TKSeries series(const std::vector<double> &closes)
{
    return vttest::closeBars(closes);
}

} // namespace

TEST(SideRows, TurnStateReadsTheBarBeforeTheLast)
{
    struct Case {
        const char *flags;
        int state;
    } cases[] = {
        {"", 0},                                  // an empty series has no last element: no signal
        {"1", 0},      {"10", 0},   {"101", 0},   // fewer than four bars
        {"1011", 1},                              // bars 1 and 2: off, then on
        {"1100", -1},                             // on, then off
        {"1110", 0},   {"1001", 0}, {"00010", 1}, // turned up at the bar before the last, the last bar falling again
        {"11101", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LastTurnState(flags(c.flags)), c.state) << c.flags;
}

TEST(SideRows, PriceAndNameTexts)
{
    struct Case {
        double last, ref;
        const char *text;
    } cases[] = {
        {3521, 3500, "3521\n0.60%"},
        {3500, 3500, "3500\n0.00%"},
        {985, 1000, "985\n-1.50%"},
        {12.5, 10, "12.5\n25.00%"},
        // A field the tick files have not given yet reads "--", never a price of 0 or 0.00%.
        {0, 0, "--\n--"},
        {0, 3500, "--\n--"},
        {3500, 0, "3500\n--"},
        {3500, -5, "3500\n--"},
    };
    for (const Case &c : cases) {
        TTickRecord q;
        q.Last = c.last;
        q.PrevSettle = c.ref;
        EXPECT_EQ(PriceText(q), c.text) << c.last << " " << c.ref;
    }
    // The contract grid cuts a long name to six GBK bytes, never through a character.
    const std::string name = vt::gbk("螺纹钢主力");
    EXPECT_EQ(NameText(name, "rb2410", true), vt::gbk("螺纹钢") + "\nrb2410");
    EXPECT_EQ(NameText(name, "rb2410", false), name + "\nrb2410");
    EXPECT_EQ(NameText("", "", false), "\n");
}

// The price text is written without the heap and straight into the cell: bit for bit the plain
// composition of the general form, the rounded change and the sign, converted as any cell text is,
// whatever the cell held before (a longer text, a shorter one, one another table shares).
TEST(SideRows, PriceCellIsThePlainPriceTextOverWhatTheCellHeld)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const double values[][2] = {
        {3521, 3500},    {985, 1000},      {0.1 + 0.2, 0.3},
        {-12.75, 10},    {-0.0, 5},        {3500, 0},
        {3500, -5},      {1e20, 3},        {123456789012345678.0, 1},
        {1e300, 1e-300}, {5e-324, 1e-300}, {1e300, 1}, // a change of 303 digits
        {inf, 1},        {nan, 1},         {2, nan},
    };
    const QString before[] = {QString(), QStringLiteral("1"), QStringLiteral("12345.6789\n-12.34%"),
                              QString(200, QLatin1Char('x'))};
    for (const auto &v : values) {
        TTickRecord q;
        q.Last = v[0];
        q.PrevSettle = v[1];
        const double change = 100.0 * (q.Last - q.PrevSettle) / q.PrevSettle;
        const std::string plain = (q.Last > 0 ? vt::floatToStr(q.Last) : std::string("--")) + "\n" +
                                  (q.Last > 0 && q.PrevSettle > 0 ? vt::formatFloat("0.00", change) + "%"
                                                                  : std::string("--"));
        EXPECT_EQ(PriceText(q), plain) << v[0] << " " << v[1];
        for (const QString &held : before) {
            vt::GridCell cell = vt::GridCell::Number(7, held, vt::GridTint::Down);
            cell.chart = {1.f, 2.f};
            const QString shared = cell.text; // another table's cell
            SetPriceCell(cell, q);
            EXPECT_EQ(cell.text, vt::gbkToUtf16(plain)) << v[0] << " " << v[1] << " over " << held.toStdString();
            EXPECT_EQ(shared, held) << "the other table's text stays";
            EXPECT_TRUE(std::isnan(cell.number));
            EXPECT_EQ(cell.tint, vt::GridTint::Content);
            EXPECT_TRUE(cell.chart.empty());
        }
    }
}

TEST(SideRows, WatchRowsKeepKeysTheCodeTableDoesNotKnow)
{
    const TTextMap mains{{"rb", "rb2410"}, {"CF", "CF409"}};
    const TWatchRows rows = WatchRowsFromKeys({"rb", "zz", "CF", "rb"}, mains);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].code, "rb2410");
    EXPECT_EQ(rows[1].key, "zz");
    EXPECT_EQ(rows[1].code, "");       // stays as an empty row, its key kept
    EXPECT_EQ(rows[3].code, "rb2410"); // a key listed twice shows twice
}

TEST(SideRows, SignalModelSetting)
{
    EXPECT_EQ(SignalModelFromSetting(""), TSignalModel::Dkx);
    EXPECT_EQ(SignalModelFromSetting("0"), TSignalModel::Dkx);
    EXPECT_EQ(SignalModelFromSetting("1"), TSignalModel::Slope);
    EXPECT_EQ(SignalModelFromSetting("2"), TSignalModel::Cheetah);
    EXPECT_EQ(SignalModelFromSetting("3"), TSignalModel::Wave);
    EXPECT_EQ(SignalModelFromSetting("9"), TSignalModel::Dkx);
}

TEST(SideRows, MiniChartAndDotGeometry)
{
    // 60 closes in a 76-pixel cell: step 73/60, the newest point at left + 71.
    std::vector<float> closes(60);
    for (size_t i = 0; i < closes.size(); ++i)
        closes[i] = float(i);
    auto pts = MiniChartPixels(100, 0, 76, 50, 4, closes, 60);
    ASSERT_EQ(pts.size(), 60u);
    EXPECT_EQ(pts.back().first, 171);
    EXPECT_EQ(pts.back().second, 4);   // the highest close g pixels below the top
    EXPECT_EQ(pts.front().second, 46); // the lowest g pixels above the bottom
    // Nothing to draw: fewer than two closes or flags, or every close equal.
    EXPECT_TRUE(MiniChartPixels(0, 0, 76, 50, 4, {1.f}, 5).empty());
    EXPECT_TRUE(MiniChartPixels(0, 0, 76, 50, 4, {1.f, 2.f}, 1).empty());
    EXPECT_TRUE(MiniChartPixels(0, 0, 76, 50, 4, {3.f, 3.f, 3.f}, 3).empty());

    // A 50-pixel row: the dot rows 15 and 34 pixels below its top; min1 top left, min15 bottom right.
    const auto c = DotCentres(0, 100, 36, 50);
    EXPECT_EQ(c[0].second, 115);
    EXPECT_EQ(c[3].second, 134);
    EXPECT_LT(c[0].first, c[1].first);
    EXPECT_EQ(c[2].first, c[0].first + 3); // the bottom pair sits 3 pixels further right
    EXPECT_EQ(DotHalfSize(1.0), 4);
    EXPECT_EQ(DotHalfSize(1.5), 6);
}

TEST(SideRows, OnePassOverAStore)
{
    if (!GlobalLocksInitialised())
        InitGlobalLocks();
    TMainData d;
    d.ContractCodeList = {"rb2410", "CF409", "zz999"};
    // rb: a long fall, then two rises (the line turns up at the bar before the last).
    std::vector<double> rb;
    for (int i = 0; i < 40; ++i)
        rb.push_back(4000 - i * 10);
    rb.push_back(4200);
    rb.push_back(4400);
    for (const char *p : {"min1", "min3", "min5", "min15"})
        d.BarStore["rb2410"][p] = series(rb);
    d.BarStore["CF409"]["min3"] = series({1, 2}); // too short for a signal
    d.TickStore["rb2410"].Last = 4400;
    d.TickStore["rb2410"].PrevSettle = 4000;

    TSidePassOptions o;
    o.points = 20;
    auto snap = BuildSideSnapshot(d, o, nullptr);
    ASSERT_EQ(snap->rows.size(), 3u);
    const TSideRow *r = snap->find("rb2410");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->closes().size(), 20u); // only the newest MiniPointCount bars
    EXPECT_EQ(r->closes().back(), 4400.f);
    EXPECT_EQ(r->rising().size(), 20u);
    EXPECT_EQ(r->quote.Last, 4400);
    const TSideRow *zz = snap->find("zz999");
    ASSERT_NE(zz, nullptr);
    EXPECT_TRUE(zz->closes().empty());
    EXPECT_EQ(zz->states(), (std::array<int8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(snap->find("CF409")->states()[1], 0);
    EXPECT_EQ(snap->find("nope"), nullptr);

    // Every period's state is the turn state of that period's flags.
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(r->states()[size_t(p)],
                  LastTurnState(RisingFlags(CopyTail(d.BarStore["rb2410"]["min1"], 20), TSignalModel::Dkx)));
    // With the signal columns hidden, the states carry over from the previous pass.
    d.BarStore["rb2410"]["min1"] = series({5, 5, 5, 5, 5, 5});
    o.signalDots = false;
    auto next = BuildSideSnapshot(d, o, snap.get());
    EXPECT_EQ(next->find("rb2410")->states(), r->states());
    // A different model gives that model's flags.
    o.signalDots = true;
    o.model = TSignalModel::Wave;
    auto wave = BuildSideSnapshot(d, o, nullptr);
    EXPECT_EQ(wave->find("rb2410")->rising(), RisingFlags(CopyTail(d.BarStore["rb2410"]["min3"], 20), TSignalModel::Wave));

    // A pass after new quotes alone (the bars stand) reads only the quotes and takes the rest
    // from the previous pass: the same rows as a whole pass.
    d.TickStore["rb2410"].Last = 4410;
    d.TickStore["CF409"].Last = 15000;
    auto quotesOnly = BuildSideSnapshot(d, o, wave.get(), false);
    auto whole = BuildSideSnapshot(d, o, nullptr);
    ASSERT_EQ(quotesOnly->rows.size(), whole->rows.size());
    for (size_t i = 0; i < whole->rows.size(); ++i) {
        const std::string &code = whole->codeAt(i);
        const TSideRow &row = whole->rows[i];
        const TSideRow *q = quotesOnly->find(code);
        ASSERT_NE(q, nullptr) << code;
        EXPECT_EQ(q->quote, row.quote) << code;
        EXPECT_EQ(q->closes(), row.closes()) << code;
        EXPECT_EQ(q->rising(), row.rising()) << code;
        EXPECT_EQ(q->states(), row.states()) << code;
    }
}

namespace {

// A small live market: five contracts, four periods each, closes that turn now and then so the
// signal states differ between contracts.
void fillMarket(TMainData &d)
{
    d.ContractCodeList = {"rb2410", "CF409", "m2409", "au2412", "zz999"};
    int c = 0;
    for (const std::string &code : d.ContractCodeList) {
        if (code == "zz999")
            break; // quoted, never any bars
        int p = 0;
        for (const char *period : {"min1", "min3", "min5", "min15"}) {
            std::vector<double> closes;
            for (int i = 0; i < 70; ++i)
                closes.push_back(3000 + 40 * ((i * (c + 2) + p * 7) % 11) - 3 * i);
            d.BarStore[code][period] = series(closes);
            ++p;
        }
        ++c;
    }
    for (const std::string &code : d.ContractCodeList)
        d.TickStore[code].Last = 3000;
    d.BarStoreChanged();
}

// The feed's merge: the running bar of one series replaced, or a new bar appended.
void moveBar(TMainData &d, const std::string &code, const char *period, double close, bool append)
{
    TScopedLock lock(0);
    TKSeries &s = d.BarStore[code][period];
    if (!append)
        s.dropLast();
    s.appendFrom(series({close}), 0);
    d.BarSeriesChanged(s);
}

struct CarryCase {
    const char *name;
    bool miniChart, signalDots;
    std::function<void(TMainData &)> change;
    std::function<void(TSidePassOptions &)> options = nullptr; // options changed between the passes
    bool someStand = true; // some contract's bar data stands and is shared with the previous pass
    std::function<void(TMainData &)> before = nullptr; // the market before the first pass
};

// Bit for bit: a close of -0 shown where a pass from nothing shows 0 is a different chart.
bool sameBits(const std::vector<float> &a, const std::vector<float> &b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

void dropContract(TMainData &d, const std::string &code)
{
    std::erase(d.ContractCodeList, code);
}

} // namespace

// A pass that recomputes only the contracts whose bars moved since the previous pass gives the
// rows a whole pass gives, over the changes a live session brings.
TEST(SideRows, PassOverMovedContractsEqualsAWholePass)
{
    if (!GlobalLocksInitialised())
        InitGlobalLocks();
    const CarryCase cases[] = {
        {"running min3 bar of one contract", true, true, [](TMainData &d) { moveBar(d, "CF409", "min3", 2500, false); }},
        {"new min3 bar of one contract", true, true, [](TMainData &d) { moveBar(d, "rb2410", "min3", 3600, true); }},
        {"two new min15 bars (signal dots)", true, true,
         [](TMainData &d) {
             moveBar(d, "m2409", "min15", 9000, true);
             moveBar(d, "m2409", "min15", 9100, true);
         }},
        {"min1 bar, mini chart hidden", false, true, [](TMainData &d) { moveBar(d, "au2412", "min1", 4100, true); }},
        {"min3 bar, signal dots hidden", true, false, [](TMainData &d) { moveBar(d, "au2412", "min3", 900, true); }},
        {"every contract's running bars", true, true,
         [](TMainData &d) {
             for (const char *code : {"rb2410", "CF409", "m2409", "au2412"})
                 for (const char *period : {"min1", "min3", "min5", "min15"})
                     moveBar(d, code, period, 2800, false);
         }},
        {"a load rewrites older bars", true, true,
         [](TMainData &d) {
             TKSeries &s = d.BarStore["CF409"]["min3"];
             for (size_t i = 0; i + 5 < s.size(); ++i)
                 s.Close[i] = 5000 - double(i) * 20;
             d.BarStoreChanged();
         }},
        {"a load brings a contract's first bars", true, true,
         [](TMainData &d) {
             d.BarStore["zz999"]["min3"] = series({1, 5, 2, 8, 3, 9, 4, 12, 2, 1});
             d.BarStore["zz999"]["min1"] = series({7, 6, 5, 9, 11, 3});
             d.BarStoreChanged();
         }},
        {"quotes alone", true, true, [](TMainData &d) { d.TickStore["m2409"].Last = 3111; }},
        {"a contract vanishing from the code table", true, true, [](TMainData &d) { dropContract(d, "CF409"); }},
        {"a contract replaced by another in its place", true, true,
         [](TMainData &d) {
             d.ContractCodeList[1] = "ag2412";
             d.BarStore["ag2412"] = d.BarStore["rb2410"];
             d.TickStore["ag2412"].Last = 7000;
         }},
        {"the list of contracts reordered", true, true,
         [](TMainData &d) { std::swap(d.ContractCodeList[0], d.ContractCodeList[3]); }},
        {"a close turning from 0 to -0", true, true,
         [](TMainData &d) {
             TKSeries &s = d.BarStore["au2412"]["min3"];
             s.Close[s.size() - 3] = -0.0;
             d.BarSeriesChanged(s);
         },
         nullptr, true, [](TMainData &d) { d.BarStore["au2412"]["min3"].Close[67] = 0.0; }},
        {"more points", true, true, [](TMainData &) {}, [](TSidePassOptions &o) { o.points = 50; }, false},
        {"another signal model", true, true, [](TMainData &) {},
         [](TSidePassOptions &o) { o.model = TSignalModel::Wave; }, false},
        {"the mini chart hidden", true, true, [](TMainData &) {}, [](TSidePassOptions &o) { o.miniChart = false; }, false},
        {"the signal dots hidden after a bar moved", true, true,
         [](TMainData &d) { moveBar(d, "m2409", "min3", 1700, true); },
         [](TSidePassOptions &o) { o.signalDots = false; }, false},
    };
    for (const CarryCase &c : cases) {
        TMainData d;
        fillMarket(d);
        if (c.before)
            c.before(d);
        TSidePassOptions o;
        o.points = 30;
        o.miniChart = c.miniChart;
        o.signalDots = c.signalDots;
        // The previous pass ran with every column shown, then the options of the case.
        TSidePassOptions all = o;
        all.miniChart = all.signalDots = true;
        auto first = BuildSideSnapshot(d, all, nullptr);
        const uint64_t seen = d.BarStoreVersion.load();
        auto previous = BuildSideSnapshot(d, o, first.get(), true, TMainData::kNeverSeen);
        {
            TScopedLock lock(0); // the store's writers hold it
            c.change(d);
        }
        // As the worker passes: over other options nothing drawn from bars is taken as it stands.
        TSidePassOptions now = o;
        if (c.options)
            c.options(now);
        auto carried = BuildSideSnapshot(d, now, previous.get(), true, now == o ? seen : TMainData::kNeverSeen);
        // From nothing; a hidden column's data come from the first pass.
        const bool hidden = !now.miniChart || !now.signalDots;
        auto whole = BuildSideSnapshot(d, now, hidden ? first.get() : nullptr, true, TMainData::kNeverSeen);
        ASSERT_EQ(carried->rows.size(), whole->rows.size()) << c.name;
        size_t shared = 0;
        for (size_t i = 0; i < whole->rows.size(); ++i) {
            const std::string &code = whole->codeAt(i);
            const TSideRow &row = whole->rows[i];
            const TSideRow *r = carried->find(code);
            ASSERT_NE(r, nullptr) << c.name << " " << code;
            EXPECT_EQ(carried->codeAt(i), code) << c.name << " row " << i;
            EXPECT_EQ(r->quote, row.quote) << c.name << " " << code;
            EXPECT_TRUE(sameBits(r->closes(), row.closes())) << c.name << " " << code;
            EXPECT_EQ(r->rising(), row.rising()) << c.name << " " << code;
            EXPECT_EQ(r->states(), row.states()) << c.name << " " << code;
            const TSideRow *was = previous->find(code);
            shared += was && was->bars == r->bars;
        }
        for (const std::string &code : d.ContractCodeList)
            EXPECT_NE(carried->find(code), nullptr) << c.name << " " << code;
        EXPECT_EQ(carried->find("CF409") != nullptr, whole->find("CF409") != nullptr) << c.name;
        // The shortcut was taken where the bars stand (else the case would not test it).
        if (c.someStand) {
            EXPECT_GT(shared, 0u) << c.name;
        }
    }
}

// A copy of just the columns a model reads gives the flags a copy of every column gives.
TEST(SideRows, ModelColumnsGiveTheFlagsOfAWholeCopy)
{
    std::vector<double> closes;
    for (int i = 0; i < 90; ++i)
        closes.push_back(3000 + 35 * ((i * 7) % 13) - 2 * i);
    TKSeries s = series(closes);
    for (size_t i = 0; i < s.size(); ++i) {
        s.High[i] += double(i % 5) * 3;
        s.Low[i] -= double(i % 3) * 4;
        s.Volume[i] = int32_t(50 + (i * 37) % 400);
    }
    for (TSignalModel model : {TSignalModel::Dkx, TSignalModel::Slope, TSignalModel::Cheetah, TSignalModel::Wave})
        for (int n : {4, 30, 60, 200}) {
            TBarTail cut;
            CopyTailInto(s, n, cut, ColumnsOf(model));
            EXPECT_EQ(RisingFlags(cut, model), RisingFlags(CopyTail(s, n), model))
                << "model " << int(model) << ", " << n << " bars";
        }
}

namespace {

void expectSameTables(const vt::GridTable &a, const vt::GridTable &b, const char *name)
{
    ASSERT_EQ(a.rows.size(), b.rows.size()) << name;
    for (size_t r = 0; r < a.rows.size(); ++r) {
        const vt::GridRow &x = a.rows[r], &y = b.rows[r];
        EXPECT_EQ(x.key, y.key) << name << " row " << r;
        EXPECT_EQ(x.group, y.group) << name << " row " << r;
        ASSERT_EQ(x.cells.size(), y.cells.size()) << name << " row " << r;
        for (size_t c = 0; c < x.cells.size(); ++c) {
            EXPECT_EQ(x.cells[c].text, y.cells[c].text) << name << " row " << r << " cell " << c;
            EXPECT_EQ(x.cells[c].chart, y.cells[c].chart) << name << " row " << r << " cell " << c;
            EXPECT_EQ(x.cells[c].tint, y.cells[c].tint) << name << " row " << r << " cell " << c;
            EXPECT_EQ(x.cells[c].chartBySign, y.cells[c].chartBySign) << name << " row " << r << " cell " << c;
            EXPECT_EQ(std::isnan(x.cells[c].number), std::isnan(y.cells[c].number)) << name << " row " << r;
        }
    }
}

} // namespace

// A contract table built on the previous pass's table gives the table built from nothing, over
// the changes a session brings between two passes.
TEST(SideRows, ContractTableOnThePreviousOneEqualsAFreshOne)
{
    if (!GlobalLocksInitialised())
        InitGlobalLocks();
    struct Case {
        const char *name;
        std::function<void(TMainData &)> change;
        bool stands = false; // the previous table itself comes back
        std::function<void(TSidePassOptions &)> options = nullptr;
    } cases[] = {
        {"nothing new", [](TMainData &) {}, true},
        {"a volume alone (not shown)", [](TMainData &d) { d.TickStore["CF409"].Volume += 5; }, true},
        {"one quote", [](TMainData &d) { d.TickStore["CF409"].Last = 3007.5; }},
        {"a reference price alone", [](TMainData &d) { d.TickStore["rb2410"].PrevSettle = 2990; }},
        {"one contract's bars", [](TMainData &d) { moveBar(d, "m2409", "min3", 1800, true); }},
        {"every contract's running bars",
         [](TMainData &d) {
             for (const char *code : {"rb2410", "CF409", "m2409", "au2412"})
                 for (const char *period : {"min1", "min3", "min5", "min15"})
                     moveBar(d, code, period, 2800, false);
         }},
        {"a name the code table changed", [](TMainData &d) { d.NameByCode["au2412"] = vt::gbk("黄金"); }},
        {"a contract added to the code table",
         [](TMainData &d) {
             d.ContractCodeList.insert(d.ContractCodeList.begin() + 1, "ag2412");
             d.ExchangeNameByCode["ag2412"] = vt::gbk("上期所");
             d.TickStore["ag2412"].Last = 7000;
         }},
        {"a contract vanishing from the code table", [](TMainData &d) { dropContract(d, "m2409"); }},
        {"a contract replaced by another in its place",
         [](TMainData &d) {
             d.ContractCodeList[1] = "ag2412";
             d.ExchangeNameByCode["ag2412"] = vt::gbk("上期所");
             d.NameByCode["ag2412"] = vt::gbk("白银");
         }},
        {"a contract moved to another exchange", [](TMainData &d) { d.ExchangeNameByCode["CF409"] = vt::gbk("广期所"); }},
        {"another signal model", [](TMainData &) {}, false, [](TSidePassOptions &o) { o.model = TSignalModel::Slope; }},
        {"the mini chart hidden after a bar moved", [](TMainData &d) { moveBar(d, "rb2410", "min3", 1900, true); },
         false, [](TSidePassOptions &o) { o.miniChart = false; }},
    };
    for (const Case &c : cases) {
        const char *name = c.name;
        TMainData d;
        fillMarket(d);
        for (const std::string &code : d.ContractCodeList) {
            d.NameByCode[code] = vt::gbk("螺纹钢") + code;
            d.ExchangeNameByCode[code] = vt::gbk(code[0] == 'C' ? "郑商所" : code[0] == 'm' ? "大商所" : "上期所");
        }
        // The code table's maps also name contracts the list does not hold.
        for (const char *other : {"a0001", "CF410", "n2401", "zz0"}) {
            d.NameByCode[other] = "x";
            d.ExchangeNameByCode[other] = vt::gbk("广期所");
        }
        TSidePassOptions o;
        o.points = 30;
        auto before = BuildSideSnapshot(d, o, nullptr);
        const uint64_t seen = d.BarStoreVersion.load();
        const vt::GridTablePtr beforeTable = BuildContractTable(d, *before);
        {
            TScopedLock lock(0); // the store's writers hold it
            c.change(d);
        }
        TSidePassOptions next = o;
        if (c.options)
            c.options(next);
        auto now = BuildSideSnapshot(d, next, before.get(), true, next == o ? seen : TMainData::kNeverSeen);
        const vt::GridTablePtr carried = BuildContractTable(d, *now, beforeTable, before.get());
        // From nothing; a hidden column's data come from the pass before.
        const bool hidden = !next.miniChart || !next.signalDots;
        const vt::GridTablePtr fresh = BuildContractTable(d, *BuildSideSnapshot(d, next, hidden ? before.get() : nullptr));
        expectSameTables(*carried, *fresh, name);
        EXPECT_EQ(carried == beforeTable, c.stands) << name;
        // The names and exchanges as the code table gives them now.
        std::string group;
        for (const vt::GridRow &row : carried->rows)
            if (row.group) {
                group = row.key;
            } else {
                EXPECT_EQ(row.cells[0].text, vt::gbkToUtf16(NameText(d.NameByCode[row.key], row.key, true)))
                    << name << " " << row.key;
                EXPECT_EQ(group, "\x01" + d.ExchangeNameByCode[row.key]) << name << " " << row.key;
            }
    }
}

// The flags a pass computes (into lines the worker keeps from one contract to the next) are the
// model's flags of a fresh copy, for series of every length one after the other; each row has its
// own contract's quote and bars among stores that hold others too.
TEST(SideRows, PassFlagsAreTheModelsFlagsOverSeriesOfEveryLength)
{
    if (!GlobalLocksInitialised())
        InitGlobalLocks();
    TMainData d;
    d.ContractCodeList = {"rb2410", "CF409", "m2409", "au2412", "ag2412"};
    const size_t lengths[] = {70, 5, 40, 2, 90};
    for (size_t c = 0; c < d.ContractCodeList.size(); ++c) {
        int p = 0;
        for (const char *period : {"min1", "min3", "min5", "min15"}) {
            std::vector<double> closes;
            for (size_t i = 0; i < lengths[(c + size_t(p)) % 5]; ++i)
                closes.push_back(3000 + 40 * double((i * (c + 2) + size_t(p) * 7) % 11) - 3 * double(i));
            TKSeries s = series(closes);
            for (size_t i = 0; i < s.size(); ++i)
                s.Volume[i] = int32_t(60 + (i * 31 + c) % 300);
            d.BarStore[d.ContractCodeList[c]][period] = s;
            ++p;
        }
    }
    // The stores also hold contracts the list does not name, before, between and after its codes;
    // one listed contract has no quote.
    for (const char *other : {"a0001", "CF410", "m2401", "zz0"}) {
        d.BarStore[other]["min3"] = series({1, 2, 3, 4, 5});
        d.TickStore[other].Last = 1;
    }
    for (size_t c = 1; c < d.ContractCodeList.size(); ++c) {
        d.TickStore[d.ContractCodeList[c]].Last = 3000 + double(c);
        d.TickStore[d.ContractCodeList[c]].PrevSettle = 2990 - double(c);
    }
    for (TSignalModel model : {TSignalModel::Dkx, TSignalModel::Slope, TSignalModel::Cheetah, TSignalModel::Wave})
        for (bool miniChart : {true, false}) {
            TSidePassOptions o;
            o.points = 60;
            o.model = model;
            o.miniChart = miniChart;
            auto snap = BuildSideSnapshot(d, o, nullptr);
            for (const std::string &code : d.ContractCodeList) {
                const TSideRow *r = snap->find(code);
                ASSERT_NE(r, nullptr) << code;
                const auto quote = d.TickStore.find(code);
                EXPECT_EQ(r->quote, quote == d.TickStore.end() ? TTickRecord() : quote->second) << code;
                if (miniChart) {
                    EXPECT_EQ(r->rising(), RisingFlags(CopyTail(d.BarStore[code]["min3"], 60), model))
                        << "model " << int(model) << " " << code;
                }
                int p = 0;
                for (const char *period : {"min1", "min3", "min5", "min15"}) {
                    EXPECT_EQ(r->states()[size_t(p)], LastTurnState(RisingFlags(CopyTail(d.BarStore[code][period], 60), model)))
                        << "model " << int(model) << " " << code << " " << period << (miniChart ? "" : ", no chart");
                    ++p;
                }
            }
        }
}

// What decides that a pass hands nothing over: the panel shows the same for both snapshots.
TEST(SideRows, ShowsTheSameComparesWhatThePanelShows)
{
    if (!GlobalLocksInitialised())
        InitGlobalLocks();
    struct Case {
        const char *name;
        std::function<void(TMainData &)> change;
        bool same;
    } cases[] = {
        {"nothing new", [](TMainData &) {}, true},
        {"volumes and open interest (not shown)",
         [](TMainData &d) {
             d.TickStore["CF409"].Volume += 10;
             d.TickStore["rb2410"].OpenInterest += 3;
             d.TickStore["m2409"].High += 1;
         },
         true},
        {"one last price", [](TMainData &d) { d.TickStore["au2412"].Last += 1; }, false},
        {"a last price turning from 0 to -0", [](TMainData &d) { d.TickStore["zz999"].Last = -0.0; }, false},
        {"one reference price", [](TMainData &d) { d.TickStore["CF409"].PrevSettle = 2999; }, false},
        {"one contract's mini chart", [](TMainData &d) { moveBar(d, "m2409", "min3", 900, true); }, false},
        {"a contract vanishing from the code table", [](TMainData &d) { dropContract(d, "zz999"); }, false},
        {"a contract replaced by another in its place", [](TMainData &d) { d.ContractCodeList[4] = "ag2412"; }, false},
    };
    for (const Case &c : cases) {
        TMainData d;
        fillMarket(d);
        d.TickStore["zz999"].Last = 0;
        TSidePassOptions o;
        auto before = BuildSideSnapshot(d, o, nullptr);
        const uint64_t seen = d.BarStoreVersion.load();
        {
            TScopedLock lock(0); // the store's writers hold it
            c.change(d);
        }
        auto now = BuildSideSnapshot(d, o, before.get(), true, seen);
        EXPECT_EQ(ShowsTheSame(*before, *now), c.same) << c.name;
        EXPECT_EQ(ShowsTheSame(*now, *before), c.same) << c.name;
        // The same as what a pass from nothing gives, bar data compared by value.
        EXPECT_EQ(ShowsTheSame(*before, *BuildSideSnapshot(d, o, nullptr)), c.same) << c.name;
    }
    EXPECT_FALSE(ShowsTheSame(TSideSnapshot(), *BuildSideSnapshot(TMainData(), {}, nullptr)))
        << "the empty snapshot the panel starts with";
}
