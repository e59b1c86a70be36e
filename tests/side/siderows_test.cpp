// The side panel's rows without widgets: signal states, price and name texts, watch-list rows,
// the drawn geometry, and one pass over a small store.
#include "common/Scopedlock.h"
#include "platform/Gbk.h"
#include "side/Siderows.h"

#include <gtest/gtest.h>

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
    TKSeries s;
    for (size_t i = 0; i < closes.size(); ++i) {
        s.Time.push_back("2405010900");
        s.RawTime.push_back("2405010900");
        s.Open.push_back(closes[i]);
        s.High.push_back(closes[i] + 1);
        s.Low.push_back(closes[i] - 1);
        s.Close.push_back(closes[i]);
        s.Weight.push_back(0);
        s.Volume.push_back(100);
        s.OpenInterest.push_back(1000);
        s.Value7.push_back(0);
        s.ExtraLargeMoney.push_back(0);
        s.LargeMoney.push_back(0);
        s.RetailMoney.push_back(0);
    }
    return s;
}

} // namespace

TEST(SideRows, TurnStateReadsTheBarBeforeTheLast)
{
    struct Case {
        const char *flags;
        int state;
    } cases[] = {
        {"", 0},       // an empty series has no last element: no signal
        {"1", 0},   {"10", 0}, {"101", 0}, // fewer than four bars
        {"1011", 1},   // bars 1 and 2: off, then on
        {"1100", -1},  // on, then off
        {"1110", 0},   {"1001", 0},
        {"00010", 1},  // turned up at the bar before the last, the last bar falling again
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
        {3521, 3500, "3521\n0.60%"}, {0, 0, "0\n0.00%"},       {3500, 0, "3500\n0.00%"},
        {3500, -5, "3500\n0.00%"},   {3500, 3500, "3500\n0.00%"}, {985, 1000, "985\n-1.50%"},
        {12.5, 10, "12.5\n25.00%"},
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

TEST(SideRows, WatchRowsKeepKeysTheCodeTableDoesNotKnow)
{
    const TTextMap mains{{"rb", "rb2410"}, {"CF", "CF409"}};
    const TWatchRows rows = WatchRowsFromKeys({"rb", "zz", "CF", "rb"}, mains);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].code, "rb2410");
    EXPECT_EQ(rows[1].key, "zz");
    EXPECT_EQ(rows[1].code, ""); // stays as an empty row, its key kept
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
    EXPECT_EQ(r->closes.size(), 20u); // only the newest MiniPointCount bars
    EXPECT_EQ(r->closes.back(), 4400.f);
    EXPECT_EQ(r->rising.size(), 20u);
    EXPECT_EQ(r->quote.Last, 4400);
    const TSideRow *zz = snap->find("zz999");
    ASSERT_NE(zz, nullptr);
    EXPECT_TRUE(zz->closes.empty());
    EXPECT_EQ(zz->states, (std::array<int8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(snap->find("CF409")->states[1], 0);
    EXPECT_EQ(snap->find("nope"), nullptr);

    // Every period's state is the turn state of that period's flags.
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(r->states[size_t(p)], LastTurnState(RisingFlags(CopyTail(d.BarStore["rb2410"]["min1"], 20),
                                                                   TSignalModel::Dkx)));
    // With the signal columns hidden, the states carry over from the previous pass.
    d.BarStore["rb2410"]["min1"] = series({5, 5, 5, 5, 5, 5});
    o.signalDots = false;
    auto next = BuildSideSnapshot(d, o, snap.get());
    EXPECT_EQ(next->find("rb2410")->states, r->states);
    // A different model gives that model's flags.
    o.signalDots = true;
    o.model = TSignalModel::Wave;
    auto wave = BuildSideSnapshot(d, o, nullptr);
    EXPECT_EQ(wave->find("rb2410")->rising,
              RisingFlags(CopyTail(d.BarStore["rb2410"]["min3"], 20), TSignalModel::Wave));

    // A pass after new quotes alone (the bars stand) reads only the quotes and takes the rest
    // from the previous pass: the same rows as a whole pass.
    d.TickStore["rb2410"].Last = 4410;
    d.TickStore["CF409"].Last = 15000;
    auto quotesOnly = BuildSideSnapshot(d, o, wave.get(), false);
    auto whole = BuildSideSnapshot(d, o, nullptr);
    ASSERT_EQ(quotesOnly->rows.size(), whole->rows.size());
    for (const auto &[code, row] : whole->rows) {
        const TSideRow *q = quotesOnly->find(code);
        ASSERT_NE(q, nullptr) << code;
        EXPECT_EQ(q->quote, row.quote) << code;
        EXPECT_EQ(q->closes, row.closes) << code;
        EXPECT_EQ(q->rising, row.rising) << code;
        EXPECT_EQ(q->states, row.states) << code;
    }
}
