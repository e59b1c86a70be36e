// The worker's pass: derived periods and which indicators a group computes.
#include "klinetestdata.h"

#include "kline/Klinepass.h"

#include <gtest/gtest.h>

using namespace klinetest;

namespace {

TKSeries bars(std::initializer_list<std::pair<const char *, int>> rows)
{
    TKSeries s;
    double p = 100;
    for (auto [t, vol] : rows) {
        s.Time.push_back(t);
        s.RawTime.push_back(t);
        s.Open.push_back(p);
        s.High.push_back(p + 5);
        s.Low.push_back(p - 5);
        s.Close.push_back(p + 1);
        s.Weight.push_back(1);
        s.Volume.push_back(vol);
        s.OpenInterest.push_back(int(p));
        s.Value7.push_back(0);
        s.ExtraLargeMoney.push_back(p);
        s.LargeMoney.push_back(p);
        s.RetailMoney.push_back(p);
        p += 10;
    }
    return s;
}

} // namespace

TEST(KlinePass, FoldMin2FromDerivedAndAppendedBase)
{
    // Two derived bars, then the base bars of 10:05 and 10:06 that a merge appended.
    TKSeries s = bars({{"2403121002", 10}, {"2403121004", 20}, {"2403121005", 3}, {"2403121006", 4}});
    TKSeries f = FoldDerivedPeriod(s, "min2");
    EXPECT_EQ(f.Time, (std::vector<std::string>{"2403121002", "2403121004", "2403121006"}));
    EXPECT_EQ(f.RawTime.back(), "2403121005") << "the first base bar folded in";
    EXPECT_DOUBLE_EQ(f.Open.back(), 120) << "open of 10:05";
    EXPECT_DOUBLE_EQ(f.Close.back(), 131) << "close of 10:06";
    EXPECT_DOUBLE_EQ(f.High.back(), 135);
    EXPECT_DOUBLE_EQ(f.Low.back(), 115);
    EXPECT_EQ(f.Volume.back(), 7);
    EXPECT_EQ(f.OpenInterest.back(), 130);
}

TEST(KlinePass, DerivedLabels)
{
    struct Row {
        const char *period, *time, *label;
    } rows[] = {
        {"min2", "2403121001", "2403121002"},
        {"min2", "2403121159", "2403121200"},
        {"min2", "2403122359", "2403130000"},
        {"min2", "2402282359", "2402290000"},
        {"min10", "2403121055", "2403121100"},
        {"min10", "2403121050", "2403121050"},
        {"min30", "2403121015", "2403121030"},
        {"min30", "2403121045", "2403121100"},
        {"min30", "2403121100", "2403121100"},
        {"min3", "2403121001", "2403121001"},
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
    EXPECT_TRUE(first->signalMarkLines.HighMarks.empty());

    in.groupKey = "KM";
    in.previous = first;
    in.signalMarks = true;
    TKlinePassPtr second = ComputeKlinePass(makeBars(210), in);
    EXPECT_EQ(second->kmaLines.Ema1.size(), 210u);
    EXPECT_EQ(second->macdLines.Dif.size(), 210u);
    EXPECT_EQ(second->dkxLines.Line, first->dkxLines.Line) << "not shown: kept from the last pass";
    EXPECT_TRUE(second->computed[itKMA]);
    EXPECT_FALSE(second->computed[itDKX]);
    EXPECT_EQ(second->signalMarkLines.HighMarks.size(), 210u);

    in.groupKey = "NOPE";
    in.previous = second;
    in.signalMarks = false;
    TKlinePassPtr third = ComputeKlinePass(makeBars(50), in);
    EXPECT_EQ(third->fundFlowLines.Money1.size(), 50u) << "a missing group still gets the money lines";
    EXPECT_TRUE(third->signalMarkLines.HighMarks.empty()) << "no marks of another pass's bars";
    EXPECT_EQ(groups.count("NOPE"), 0u);
    EXPECT_EQ(third->labels.size(), 50u);
    EXPECT_EQ(third->labels[3], QString::fromStdString(third->barTimes[3]));
}
