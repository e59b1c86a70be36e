// The panorama worker's data: the bar merge, the cell pass, the label and amplitude rules, the
// sector order and the AI prompt.
#include "common/Scopedlock.h"
#include "data/MainData.h"
#include "panorama/Qjtdata.h"
#include "panorama/Qjtprompt.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>

namespace {

std::string barLine(const std::string &time, double close, double xl = 100, double large = 50, double retail = -30)
{
    char text[256];
    std::snprintf(text, sizeof text, "%s,%.2f,%.2f,%.2f,%.2f,10,500,%.2f,%.2f,%.2f,%.2f", time.c_str(), close,
                  close + 1, close - 1, close, close, xl, large, retail);
    return text;
}

TKSeries series(const std::vector<std::string> &times, double close = 3000)
{
    TKSeries s;
    for (const std::string &t : times) {
        s.Time.push_back(t);
        s.RawTime.push_back(t);
        s.Open.push_back(close);
        s.High.push_back(close + 1);
        s.Low.push_back(close - 1);
        s.Close.push_back(close);
        s.Weight.push_back(1);
        s.Volume.push_back(10);
        s.OpenInterest.push_back(500);
        s.Value7.push_back(close);
        s.ExtraLargeMoney.push_back(100);
        s.LargeMoney.push_back(50);
        s.RetailMoney.push_back(-30);
    }
    return s;
}

TEST(QjtMerge, ReplaceAppendAndDrop)
{
    qjt::TQjtBarMap bars;
    bars["rb2510"] = series({"2505130930", "2505130933"});
    bars["CF509"] = TKSeries(); // held, but without bars
    const auto weight = [](const std::string &) { return 1.0; };
    struct Case {
        const char *name;
        std::string line;
        size_t wantSize;
        double wantLastClose;
        int wantMerged;
    } cases[] = {
        {"same time code replaces the newest bar", "min3,rb2510__" + barLine("2505130933", 3001), 2, 3001, 1},
        {"a later bar is appended", "min3,rb2510__" + barLine("2505130936", 3002), 3, 3002, 1},
        {"an older bar is dropped", "min3,rb2510__" + barLine("2505130930", 3003), 3, 3002, 0},
        {"a bar of another period is dropped", "min5,rb2510__" + barLine("2505130940", 3004), 3, 3002, 0},
        {"a contract not on the page is dropped", "min3,ag2512__" + barLine("2505130939", 3005), 3, 3002, 0},
        {"an invalid record is dropped", "min3,rb2510__2505130939,1,2,3", 3, 3002, 0},
        {"a contract held without bars is not started", "min3,CF509__" + barLine("2505130939", 14000), 3, 3002, 0},
    };
    for (const Case &c : cases) {
        const int merged = qjt::MergeNewBarText(bars, c.line + "\n", "min3", weight);
        EXPECT_EQ(merged, c.wantMerged) << c.name;
        EXPECT_EQ(bars["rb2510"].size(), c.wantSize) << c.name;
        EXPECT_DOUBLE_EQ(bars["rb2510"].Close.back(), c.wantLastClose) << c.name;
    }
    EXPECT_TRUE(bars["CF509"].empty());
    EXPECT_EQ(bars.count("ag2512"), 0u) << "the merge never adds a contract";
}

TEST(QjtMerge, CopiesOnlyThePageContracts)
{
    InitGlobalLocks();
    TMainData d;
    d.BarStore["rb2510"]["min3"] = series({"2505130930"});
    d.BarStore["ag2512"]["min3"] = series({"2505130930"});
    const qjt::TQjtBarMap bars = qjt::CopyMainBars(d, {"rb2510", "", "CF509", "rb2510"}, "min3");
    EXPECT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars.at("rb2510").size(), 1u);
    EXPECT_TRUE(bars.at("CF509").empty());
    EXPECT_EQ(d.BarStore.count("CF509"), 0u) << "the copy never inserts into the store";
    EXPECT_EQ(qjt::NewBarFileUrl("127.0.0.1:10070", "min15"), "http://127.0.0.1:10070/userdata/min15/new_k.cps");
}

TEST(QjtPass, CellsFromBars)
{
    qjt::TQjtBarMap bars;
    TKSeries s = series({"2505130930", "2505130933", "2505130936"});
    s.ExtraLargeMoney = {100, 110, 130};
    bars["rb2510"] = s;
    const qjt::TQjtPassPtr pass = qjt::ComputePass(bars, {"rb2510", "", "rb2510", "CF509", "ag2512"}, 4, "min3");
    ASSERT_EQ(pass->cells.size(), 4u) << "only the laid-out cells";
    ASSERT_TRUE(pass->cell(0));
    EXPECT_EQ(pass->cell(0), pass->cell(2)) << "a contract shown twice is computed once";
    EXPECT_EQ(pass->cell(1), nullptr);
    EXPECT_EQ(pass->cell(9), nullptr);
    const qjt::TQjtCell &c = *pass->cell(0);
    EXPECT_EQ(c.labels, (std::vector<QString>{"2505130930", "2505130933", "2505130936"}));
    ASSERT_EQ(c.money.Money1.size(), 3u);
    EXPECT_DOUBLE_EQ(c.money.Money1[0], 0) << "every money line starts at 0";
    EXPECT_GT(c.money.Money1[2], 0);
    EXPECT_TRUE(c.hasDivergence);
    const qjt::TQjtCell &none = *pass->cell(3);
    EXPECT_EQ(none.size(), 0u);
    EXPECT_FALSE(none.hasDivergence) << "no bars: no divergence, nothing computed on an empty series";
}

TEST(QjtRules, AxisLabelsAndAmplitude)
{
    struct Label {
        int index, count;
        bool allowed;
    } labels[] = {{0, 10, true}, {9, 10, true}, {29, 29, true}, {0, 30, false}, {5, 30, false},
                  {0, 31, true}, {1, 31, false}, {69, 100, true}, {70, 100, false}};
    for (const Label &l : labels)
        EXPECT_EQ(qjt::AxisLabelAllowed(l.index, l.count), l.allowed) << l.index << " of " << l.count;

    EXPECT_NEAR(qjt::Amplitude(110, 100), 10.0, 1e-12);
    EXPECT_DOUBLE_EQ(qjt::Amplitude(5, 0), 0) << "no fake 10,000 below a low of 0.1";
    EXPECT_NEAR(qjt::Amplitude(0.06, 0.05), 20.0, 1e-9) << "a small low is a real low";
    EXPECT_DOUBLE_EQ(qjt::Amplitude(-INFINITY, INFINITY), 0) << "nothing in view";
}

TEST(QjtSectors, NumberedSectorsInNumberOrder)
{
    const TTextMap names = {{"block_10", "J"}, {"block_2", "B"}, {"block_1", "A"}, {"dp", "D"}, {"block_x", "X"}};
    EXPECT_EQ(qjt::SortedSectorIds(names), (TTextList{"block_1", "block_2", "block_10", "block_x", "dp"}));
    EXPECT_EQ(qjt::SectorIdOfName(names, "B"), "block_2");
    EXPECT_EQ(qjt::SectorIdOfName(names, "none"), "");
}

// The prompt for a fixture contract: 200 min15 bars of rb2510.
TEST(QjtPrompt, FixtureContract)
{
    TKSeries bars;
    for (int i = 0; i < 200; ++i) {
        char t[16];
        std::snprintf(t, sizeof t, "2405%02d%02d%02d", 1 + i / 24, i % 24, i % 4 * 15);
        const double c = 3000 + 10 * std::sin(i / 7.0);
        TKSeries one = series({t}, c);
        one.ExtraLargeMoney[0] = i == 150 ? -100 : 50 + i % 3;
        one.LargeMoney[0] = 10.0 * i;
        one.RetailMoney[0] = 0;
        bars.appendFrom(one, 0);
    }
    bars.Low[3] = 2900.5;
    bars.High[7] = 3100.25;
    const std::map<QString, QString> params = {
        {"para_kx_read_1", "R1"},
        {"para_kx_sm_1", "看[[pos_pzcode]]的[[optotype]]，再看[[optotype]]"},
        {"para_kx_and_1", "A1"},
        {"para_kx_sm_2", "二[[pos_pzcode]][[optotype]]"},
        {"para_kx_and_2", "A2"}}; // para_kx_read_2 missing
    const QString text = qjt::BuildAiPrompt(bars, "rb2510", "min15", params);
    ASSERT_TRUE(text.endsWith(QStringLiteral("A2\r\n")));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 1 + 180 + 1 + 3 + 1 + 3 + 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("时间,收盘价,特大户资金")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("2024-05-")));
    EXPECT_EQ(lines[1].count(QLatin1Char(',')), 11);
    EXPECT_EQ(lines[181], QStringLiteral("上面包含1行标题和180行数据"));
    EXPECT_EQ(lines[183], QStringLiteral("看rb2510的15分钟，再看15分钟"));
    EXPECT_EQ(lines[185], QStringLiteral("rb2510,2900.50,3100.25")) << "the range covers all bars";
    EXPECT_EQ(lines[186], QString()) << "a missing paragraph is an empty line";
    EXPECT_EQ(lines[187], QStringLiteral("二rb251015分钟")) << "every paragraph's placeholders are replaced";
    EXPECT_FALSE(text.contains(QStringLiteral("[["))) << "no placeholder is left";
    EXPECT_FALSE(text.contains(QStringLiteral("e+"))) << "numbers in plain decimals";
    const QStringList row150 = lines[1 + 150 - 20].split(QLatin1Char(','));
    EXPECT_EQ(row150[0], QStringLiteral("2024-05-07 06:30:00"));
    // Money lines are scaled by their largest magnitude over all bars into -50 .. 50.
    double largest = 0;
    for (int i = 1; i <= 180; ++i)
        for (int f = 2; f <= 4; ++f)
            largest = std::max(largest, std::fabs(lines[i].split(QLatin1Char(','))[f].toDouble()));
    EXPECT_LE(largest, 50.0);
    EXPECT_GT(largest, 1.0);
}

TEST(QjtPrompt, EmptySeriesStillGivesThePrompt)
{
    const QString text = qjt::BuildAiPrompt(TKSeries(), "rb2510", "min3", {});
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 1 + 1 + 3 + 1 + 3 + 1);
    EXPECT_EQ(lines[1], QStringLiteral("上面包含1行标题和0行数据"));
    EXPECT_EQ(lines[5], QStringLiteral("rb2510,0.00,0.00"));
    EXPECT_EQ(qjt::PeriodDisplayName("day"), QStringLiteral("日线"));
    EXPECT_EQ(qjt::PeriodDisplayName("week"), QString());
}

} // namespace
