// The worker's pass: derived periods and which indicators a group computes.
#include "klinetestdata.h"

#include "data/Barperiods.h"
#include "kline/Klinepass.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

using namespace klinetest;

namespace {

// Builds one bar per row with prices that step by 10, so a folded value shows which bar it came
// from. Row i opens at 100 + 10i, with high 5 above, low 5 below and close 1 above the open. The
// fourth row therefore has open 130, high 135, low 125, close 131 and open interest 130.
TKSeries bars(std::initializer_list<std::pair<const char *, int>> rows)
{
    TKSeries s;
    double p = 100;
    for (auto [t, vol] : rows) {
        s.push_back({.Time = t,
                     .RawTime = t,
                     .Open = p,
                     .High = p + 5,
                     .Low = p - 5,
                     .Close = p + 1,
                     .Weight = 1,
                     .Volume = vol,
                     .OpenInterest = int(p),
                     .ExtraLargeMoney = p,
                     .LargeMoney = p,
                     .RetailMoney = p});
        p += 10;
    }
    return s;
}

} // namespace

TEST(KlinePass, FoldMin2FromDerivedAndAppendedBase)
{
    // Two derived bars, then the base bars of 10:05 and 10:06 that a merge appended.
    TKSeries s = bars({{"2403121002", 10}, {"2403121004", 20}, {"2403121005", 3}, {"2403121006", 4}});
    // The rows at 10:02 and 10:04 already carry two-minute labels and pass through as bars of
    // their own. The rows at 10:05 and 10:06 share the label 10:06 and become one bar, so four
    // rows give three.
    TKSeries f = FoldDerivedPeriod(s, "min2");
    EXPECT_EQ(f.Time, (TTimeColumn{"2403121002", "2403121004", "2403121006"}));
    // The folded bar is labelled by its end, 10:06, but keeps the raw time of the first row that
    // went into it.
    EXPECT_EQ(f.RawTime().back(), "2403121005") << "the first base bar folded in";
    EXPECT_DOUBLE_EQ(f.Open.back(), 120) << "open of 10:05";
    EXPECT_DOUBLE_EQ(f.Close.back(), 131) << "close of 10:06";
    // The high comes from the second row (130 + 5) and the low from the first (120 - 5), so
    // neither row alone would give both.
    EXPECT_DOUBLE_EQ(f.High.back(), 135);
    EXPECT_DOUBLE_EQ(f.Low.back(), 115);
    // Volume adds up, 3 + 4, while open interest is a level and takes the later row's 130 instead
    // of a sum.
    EXPECT_EQ(f.Volume.back(), 7);
    EXPECT_EQ(f.OpenInterest.back(), 130);
}

// A derived bar's volume is held at the largest int32, as the store's derived periods hold it,
// instead of running over into a negative one.
TEST(KlinePass, FoldedVolumeIsHeldWithinItsColumn)
{
    // The true sum is INT32_MAX + 3, which does not fit the int32 column. Both ways of making
    // two-minute bars must stop at the same limit.
    const TKSeries s = bars({{"2403121005", INT32_MAX - 2}, {"2403121006", 5}});
    EXPECT_EQ(FoldDerivedPeriod(s, "min2").Volume, (std::vector<int32_t>{INT32_MAX}));
    EXPECT_EQ(BuildMin2FromMin1(s).Volume, (std::vector<int32_t>{INT32_MAX}));
}

TEST(KlinePass, DerivedLabels)
{
    // A label is the end of the period that holds the bar. A time already on a boundary stays put
    // (10:50 for min10, 11:00 for min30), and one past it moves up, so 10:45 becomes 11:00 for
    // min30. The rows at 23:59 must carry into the next day, one of them into 29 February of a
    // leap year. min3 is not folded here and its label comes back unchanged.
    struct Row {
        const char *period, *time, *label;
    } rows[] = {
        {"min2", "2403121001", "2403121002"},  {"min2", "2403121159", "2403121200"},
        {"min2", "2403122359", "2403130000"},  {"min2", "2402282359", "2402290000"},
        {"min10", "2403121055", "2403121100"}, {"min10", "2403121050", "2403121050"},
        {"min30", "2403121015", "2403121030"}, {"min30", "2403121045", "2403121100"},
        {"min30", "2403121100", "2403121100"}, {"min3", "2403121001", "2403121001"},
    };
    for (const Row &r : rows) {
        TKSeries s = bars({{r.time, 1}});
        EXPECT_EQ(FoldDerivedPeriod(s, r.period).Time.at(0), r.label) << r.period << " " << r.time;
    }
}

TEST(KlinePass, GroupDecidesWhatIsComputed)
{
    TIndicatorGroupMap groups;
    groups["KM"].indicators = {entry("itKMA"), entry("itMACD")};
    groups["DK"].indicators = {entry("itDKX")};
    TKlinePassInput in;
    in.period = "min3";
    in.groups = &groups;
    in.groupKey = "DK";
    TKlinePassPtr first = ComputeKlinePass(makeBars(200), in);
    EXPECT_EQ(first->dkxLines.Line.size(), 200u);
    EXPECT_TRUE(first->kmaLines.Ema1.empty());
    EXPECT_EQ(first->fundFlowLines.Money1.size(), 200u) << "money lines every pass";
    EXPECT_EQ(first->blLines.Divergence.size(), 200u);
    // The marks depend on the input's switch, not on the group, and nothing has switched them on
    // yet.
    EXPECT_TRUE(first->signalMarkLines.HighMarks.empty());

    in.groupKey = "KM";
    // With a previous pass given, lines the new group does not show are carried over from it.
    in.previous = first;
    in.signalMarks = true;
    TKlinePassPtr second = ComputeKlinePass(makeBars(210), in);
    EXPECT_EQ(second->kmaLines.Ema1.size(), 210u);
    EXPECT_EQ(second->macdLines.Dif.size(), 210u);
    // The carried line still has the 200 values of the first pass although this pass has 210 bars.
    // Its length cannot be taken for the bar count; the computed flag below tells a fresh line
    // from a carried one.
    EXPECT_EQ(second->dkxLines.Line, first->dkxLines.Line) << "not shown: kept from the last pass";
    EXPECT_TRUE(second->computed[itKMA]);
    EXPECT_FALSE(second->computed[itDKX]);
    EXPECT_EQ(second->signalMarkLines.HighMarks.size(), 210u);

    in.groupKey = "NOPE";
    in.previous = second;
    // The previous pass holds 210 marks. Unlike indicator lines they must not be carried over,
    // since this pass has only 50 bars.
    in.signalMarks = false;
    TKlinePassPtr third = ComputeKlinePass(makeBars(50), in);
    EXPECT_EQ(third->fundFlowLines.Money1.size(), 50u) << "a missing group still gets the money lines";
    EXPECT_TRUE(third->signalMarkLines.HighMarks.empty()) << "no marks of another pass's bars";
    // Looking the key up with the map's operator[] would insert an empty group, so the pass must
    // search without changing the caller's map.
    EXPECT_EQ(groups.count("NOPE"), 0u);
    EXPECT_EQ(third->labels.size(), 50u);
    EXPECT_EQ(third->labels[3], QString::fromStdString(third->barTimes[3]));
}

namespace {

// Compares the bits, so a NaN matches the same NaN, which == would reject. The size check returns
// from this helper before memcmp could read past the shorter line, and empty lines skip memcmp
// altogether.
void expectSameLine(const TSeries &got, const TSeries &want, const std::string &what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    EXPECT_TRUE(got.empty() || std::memcmp(got.data(), want.data(), got.size() * sizeof(double)) == 0) << what;
}

} // namespace

// A pass written into the storage of an older one (longer, other group, marks on) equals a new
// pass: every line the group shows, nothing left of the older pass where the new one has none.
TEST(KlinePass, RecycledPassEqualsANewOne)
{
    TIndicatorGroupMap groups;
    groups["ALL"].indicators = {entry("itKMA"),  entry("itDKX"),  entry("itMACD"), entry("itBOLL"), entry("itJHQS"),
                                entry("itLMSJ"), entry("itEXHY"), entry("itBDFX"), entry("itSSCC"), entry("itLB")};
    // A subset of ALL, so the reused storage has both lines to overwrite and lines that must be
    // emptied.
    groups["FEW"].indicators = {entry("itMACD"), entry("itKMA")};
    TKlinePassInput old;
    old.period = "min3";
    old.groups = &groups;
    old.groupKey = "ALL";
    old.signalMarks = true;
    std::shared_ptr<TKlinePass> spare = ComputeKlinePass(makeBars(400), old);

    TKlinePassInput in;
    in.period = "min3";
    in.groups = &groups;
    in.groupKey = "FEW";
    const TKlinePassPtr fresh = ComputeKlinePass(makeBars(250), in);
    // The address is noted before the move gives the storage away, so that the result can be
    // compared with it.
    const TKlinePass *storage = spare.get();
    const TKlinePassPtr reused = ComputeKlinePass(makeBars(250), in, std::move(spare));
    EXPECT_EQ(reused.get(), storage) << "written in place";
    for (auto line : {&TMacdLines::Dif, &TMacdLines::Dea, &TMacdLines::Macd})
        expectSameLine(reused->macdLines.*line, fresh->macdLines.*line, "MACD");
    for (auto line : {&TKmaLines::Ema1, &TKmaLines::Ema4, &TKmaLines::Ema6})
        expectSameLine(reused->kmaLines.*line, fresh->kmaLines.*line, "KMA");
    for (auto line : {&TFundFlowLines::Money1, &TFundFlowLines::Money2, &TFundFlowLines::Money3})
        expectSameLine(reused->fundFlowLines.*line, fresh->fundFlowLines.*line, "money");
    expectSameLine(reused->blLines.Divergence, fresh->blLines.Divergence, "BL");
    // No previous pass is set in this input, so nothing may be carried over. Lines found in the
    // storage are leftovers of the older pass and must be cleared, even though the same lines
    // would be kept if they came through the previous pass.
    EXPECT_TRUE(reused->bollLines.Mid.empty() && reused->jhqsLines.Swing.empty() && reused->dkxLines.Line.empty() &&
                reused->ssccLines.Net.empty() && reused->lmsjLines.BullCount.empty())
        << "lines the group does not show are not the older pass's";
    EXPECT_TRUE(reused->signalMarkLines.HighMarks.empty());
    EXPECT_EQ(reused->labels.size(), 250u);
    EXPECT_EQ(reused->labels, fresh->labels);
    EXPECT_EQ(reused->range, fresh->range);
    for (int id : kAllIndicatorIds)
        EXPECT_EQ(reused->computed[id], fresh->computed[id]) << id;

    // BOLL into the older pass's longer lines.
    groups["FEW"].indicators.push_back(entry("itBOLL"));
    // Still computed from ALL with 400 bars, so its BOLL lines are longer than the 120 values
    // written next. Values left beyond the new end, or in the first bars, would show up in the
    // comparison.
    std::shared_ptr<TKlinePass> longer = ComputeKlinePass(makeBars(400), old);
    const TKlinePassPtr bollFresh = ComputeKlinePass(makeBars(120), in);
    const TKlinePassPtr bollReused = ComputeKlinePass(makeBars(120), in, std::move(longer));
    for (auto line : {&TBollLines::Mid, &TBollLines::Upper, &TBollLines::Lower})
        expectSameLine(bollReused->bollLines.*line, bollFresh->bollLines.*line, "BOLL");
}

// The worker writes a pass again only once nothing else holds it.
TEST(KlinePass, RecyclerHandsOutOnlyPassesNoOneElseHolds)
{
    TKlinePassRecycler r;
    EXPECT_EQ(r.TakeSpare(), nullptr);
    auto a = std::make_shared<TKlinePass>(), b = std::make_shared<TKlinePass>(), c = std::make_shared<TKlinePass>();
    const TKlinePass *aRaw = a.get();
    r.Published(a);
    EXPECT_EQ(r.Last().get(), aRaw);
    EXPECT_EQ(r.TakeSpare(), nullptr) << "the last pass is never the spare";
    // Moving leaves this pointer and the recycler's as the only holders, which the use count at
    // the end relies on.
    TKlinePassPtr onScreen = std::move(a); // the GUI thread still draws a
    r.Published(b);
    EXPECT_EQ(r.TakeSpare(), nullptr) << "a is still on screen";
    r.Published(c); // b becomes the spare; nobody else holds it
    // The test's own pointer must go before the spare is asked for, or the recycler would see
    // another holder and return null. The raw address remains for the comparison.
    const TKlinePass *bRaw = b.get();
    b.reset();
    const std::shared_ptr<TKlinePass> spare = r.TakeSpare();
    EXPECT_EQ(spare.get(), bRaw);
    EXPECT_EQ(r.TakeSpare(), nullptr) << "handed out once";
    // Only the pointer on screen is left, so a pass that was still held when its turn came is
    // dropped by the recycler, not kept for later.
    EXPECT_EQ(onScreen.use_count(), 1) << "the recycler let go of the pass on screen";
    r.Reset();
    EXPECT_EQ(r.Last(), nullptr);
}

// A worker pass over the bars and inputs of its last pass gives nothing new to draw; any change of
// the bars (a NaN kept as it was is no change) or of the inputs gives a new pass.
TEST(KlinePass, NextIsNullOnlyWhenNothingMoved)
{
    TIndicatorGroupMap groups;
    groups["A"].indicators = {entry("itKMA"), entry("itMACD")};
    // Shows the same indicators as A, so a switch between them changes nothing but the key, and
    // that alone must give a new pass.
    groups["B"].indicators = {entry("itKMA"), entry("itMACD")};
    TKSeries base = makeBars(200);
    // NaN never equals itself, so comparing the columns with == would report a change on every
    // pass and the unchanged case would fail.
    base.Value7[3] = std::nan("");
    TKlinePassInput in;
    in.code = "rb2405";
    in.period = "min3";
    in.groupKey = "A";
    in.groups = &groups;

    struct Case {
        const char *name;
        void (*change)(TKSeries &, TKlinePassInput &, TIndicatorGroupMap &);
        bool unchanged;
    };
    // Each case makes one change after the first pass. Most touch the last bar, but the time code
    // is changed at index 5, so comparing only the newest bars would miss it.
    const Case cases[] = {
        {"the same bars", [](TKSeries &, TKlinePassInput &, TIndicatorGroupMap &) {}, true},
        {"the last close", [](TKSeries &b, TKlinePassInput &, TIndicatorGroupMap &) { b.Close.back() += 1; }, false},
        {"the last volume", [](TKSeries &b, TKlinePassInput &, TIndicatorGroupMap &) { b.Volume.back() += 1; }, false},
        {"the last retail money",
         [](TKSeries &b, TKlinePassInput &, TIndicatorGroupMap &) { b.RetailMoney.back() += 1; }, false},
        {"a new bar", [](TKSeries &b, TKlinePassInput &, TIndicatorGroupMap &) { b.appendFrom(b, b.size() - 1); }, false},
        {"a time code", [](TKSeries &b, TKlinePassInput &, TIndicatorGroupMap &) { b.setRawTime(5, "2403120000"); }, false},
        {"another contract", [](TKSeries &, TKlinePassInput &i, TIndicatorGroupMap &) { i.code = "rb2410"; }, false},
        {"another period", [](TKSeries &, TKlinePassInput &i, TIndicatorGroupMap &) { i.period = "min5"; }, false},
        {"another group showing the same",
         [](TKSeries &, TKlinePassInput &i, TIndicatorGroupMap &) { i.groupKey = "B"; }, false},
        {"the gold lines switched on",
         [](TKSeries &, TKlinePassInput &i, TIndicatorGroupMap &) { i.signalMarks = true; }, false},
        {"the group shows one more indicator",
         [](TKSeries &, TKlinePassInput &, TIndicatorGroupMap &g) { g["A"].indicators.push_back(entry("itBOLL")); }, false},
    };
    for (const Case &c : cases) {
        // Each case works on its own copy, because the last one adds an indicator to the map. Both
        // inputs point to that same copy, so comparing the map's address would not notice the
        // addition; the recycler has to know what the group held at the first pass.
        TIndicatorGroupMap g = groups;
        TKlinePassInput first = in;
        first.groups = &g;
        TKlinePassRecycler r;
        const TKlinePassPtr p = r.Next(base, first);
        ASSERT_NE(p, nullptr) << c.name;
        TKSeries bars = base;
        TKlinePassInput next = first;
        c.change(bars, next, g);
        const TKlinePassPtr again = r.Next(bars, next);
        EXPECT_EQ(again == nullptr, c.unchanged) << c.name;
        // A null result leaves the earlier pass as the last one; otherwise the new pass takes its
        // place.
        EXPECT_EQ(r.Last(), c.unchanged ? p : again) << c.name;
    }
    TKlinePassRecycler r;
    r.Next(base, in);
    // Forgets the last pass, so the identical bars and inputs that would otherwise give null are
    // computed again.
    r.Reset();
    EXPECT_NE(r.Next(base, in), nullptr) << "a restarted worker draws its first pass";
}
