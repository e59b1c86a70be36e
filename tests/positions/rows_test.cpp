// The position report's rows, the worker's pass over the stores, and the rules the top-ten and
// trader-class windows compute before they chart: shown rows, dates, seat names, donut slices.
#include "positionstestdata.h"

#include "common/Scopedlock.h"
#include "data/Bulkparsers.h"
#include "positions/Bbccrows.h"
#include "positions/Seatstats.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace postest;
using namespace positions;

namespace {

std::string statLine(const std::string &key, double first = 1)
{
    std::string line = key;
    for (int f = 1; f <= 12; ++f)
        line += "," + std::to_string(int(first) + f);
    return line;
}

std::string statText(int validLines)
{
    const char *keys[] = {"rb", "cu", "al", "zn", "i1", "j1", "CF", "SR", "TA", "MA", "FG", "SA", "ag", "au"};
    std::string text;
    for (int i = 0; i < validLines; ++i)
        text += statLine(keys[i % 14], i) + "\r\n";
    return text;
}

// A cc10 block of the demo file's form: date, close, high, low, open, volume, open interest,
// then name, position and change of seats 1 to 10.
std::string cc10Line(const std::string &date, const std::vector<std::tuple<std::string, double, double>> &seats)
{
    std::string line = date + ",3000,3010,2990,3005,100,200";
    for (size_t k = 0; k < 10; ++k) {
        if (k < seats.size()) {
            const auto &[name, pos, chg] = seats[k];
            line += "," + name + "," + std::to_string(int(pos)) + "," + std::to_string(int(chg));
        } else {
            line += ",,0,0"; // a seat the exchange did not list that day
        }
    }
    return line + "\n";
}

struct Stores {
    Stores() { InitGlobalLocks(); }
    ~Stores() { DeleteGlobalLocks(); }
};

} // namespace

TEST(PositionReportRows, ParseKeepsValidLinesInFileOrder)
{
    TTextMap codes{{"rb", "rb2410"}, {"i2", "i2409"}, {"cu", "cu2408"}};
    std::string text = statText(12);
    text += "rb,1,2,3,4,5,6,7,8,9,10,11,12,13\n";  // 14 fields
    text += "rbx,1,2,3,4,5,6,7,8,9,10,11,12\n";    // three-character key
    text += "cu,1,2,3,1.5e3,5,6,7,8,9,10,11,12\n"; // exponent
    text += "CF,-1234.6,2,3,4,5,6,7,8,9,10,11,12\n";
    const TPositionReportRows rows = ParsePositionReport(text, codes);
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows.ProductKeys[0], "rb");
    EXPECT_EQ(rows.Codes[0], "rb2410");
    EXPECT_EQ(rows.ProductKeys[4], "i2"); // "i1" names the product i2
    EXPECT_EQ(rows.Codes[4], "i2409");
    EXPECT_EQ(rows.Codes[6], ""); // no contract of CF in the code table
    EXPECT_EQ(rows.Top10Day1[12], -1234.6);
    EXPECT_EQ(rows.Top5Day10[0], 8);
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(rows.Figure(c)[1], 1 + 1 + c) << "column " << c;
}

// A figure reads as the line check read it: blanks before a number that the check skips are no
// reason to show the figure as 0.
TEST(PositionReportRows, FiguresReadAsTheLineCheckReadThem)
{
    for (const char *blank : {"\t", "\v", "\f", " "}) {
        const TPositionReportRows rows = ParsePositionReport("rb," + std::string(blank) + "-5.5,2,3,4,5,6,7,8,9,10,11,12\n",
                                                             TTextMap{});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows.Top10Day1[0], -5.5) << int(blank[0]);
        EXPECT_EQ(rows.Top5Day10[0], 8) << int(blank[0]);
    }
}

TEST(PositionReportRows, CollectorTakesOnlyLongRepliesAndReportsTheRest)
{
    Stores stores;
    TMainData data;
    TReportCollector collector;
    const TDateTime t1 = *vt::encodeDateTime(2024, 6, 3, 9, 30, 5);
    const TDateTime t2 = *vt::encodeDateTime(2024, 6, 3, 9, 31, 0);

    struct Step {
        const char *name;
        std::optional<std::string> reply;
        TDateTime now;
        TReportFetch fetch;
        size_t rows;
        const char *lastGood;
        bool failure;
    } steps[] = {
        {"ten lines on the first pass", statText(10), t1, TReportFetch::Short, 0, "", true},
        {"no reply yet", std::nullopt, t1, TReportFetch::Failed, 0, "", true},
        {"eleven lines", statText(11), t1, TReportFetch::Ok, 11, "09:30:05", false},
        {"empty reply", std::string(), t2, TReportFetch::Short, 11, "09:30:05", true},
        {"failed download", std::nullopt, t2, TReportFetch::Failed, 11, "09:30:05", true},
        {"fourteen lines", statText(14), t2, TReportFetch::Ok, 14, "09:31:00", false},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        const TReportPass pass = collector.Pass(data, s.reply, s.now);
        EXPECT_EQ(pass.Status.Fetch, s.fetch);
        EXPECT_EQ(pass.Rows->size(), s.rows);
        EXPECT_EQ(pass.Charts.size(), s.rows);
        EXPECT_EQ(pass.Status.LastGood, s.lastGood);
        EXPECT_EQ(ReportStatusIsFailure(pass.Status), s.failure);
        const QString text = ReportStatusText(pass.Status);
        EXPECT_EQ(text.contains(QStringLiteral("失败")) || text.contains(QStringLiteral("不完整")), s.failure)
            << text.toStdString();
        if (*s.lastGood) {
            EXPECT_TRUE(text.contains(QString::fromLatin1(s.lastGood))) << text.toStdString();
        }
    }
}

TEST(PositionReportRows, ChartsFromAFixtureCc10BlockAndTheDailyBars)
{
    Stores stores;
    TMainData data;
    data.MainCodeByProduct = {{"rb", "rb2410"}, {"cu", "cu2408"}, {"sc", "sc2409"}};
    // Net short seats, a tie, and two seats missing (names without an "e": the line test refuses them).
    std::string block;
    for (int d = 1; d <= 70; ++d) {
        char date[16];
        std::snprintf(date, sizeof date, "2024-%02d-%02d", 1 + d / 28, 1 + d % 28);
        block += cc10Line(date, {{"A", 5000 + d, 10},
                                 {"B", 3000, -20},
                                 {"C", 3000, 0},
                                 {"D", -800, -5},
                                 {"G", 50, 1},
                                 {"H", 40, 1},
                                 {"I", 30, 1},
                                 {"J", 20, 1}});
    }
    ParseCc10Block(data, block, "coderb");
    ParseCc10Block(data, cc10Line("2024-03-01", {{"A", 1, 1}}), "codesc");
    ASSERT_EQ(data.Cc10Store.at("rb").size(), 70u);
    for (int d = 0; d < 80; ++d)
        PeriodSeriesAt(data.BarStore, "rb2410", "day").Close.push_back(100 + d);
    PeriodSeriesAt(data.BarStore, "rb2410", "day").Time.resize(80);

    TPositionReportRows rows = ParsePositionReport(statLine("rb") + "\n" + statLine("cu") + "\n" + statLine("sc") +
                                                       "\n" + statLine("ZZ") + "\n",
                                                   data.MainCodeByProduct);
    const auto charts = CollectRowCharts(data, rows);
    ASSERT_EQ(charts.size(), 4u);
    // rb: the newest 60 of each column.
    ASSERT_EQ(charts[0].Closes.size(), 60u);
    EXPECT_EQ(charts[0].Closes.front(), 120);
    EXPECT_EQ(charts[0].Closes.back(), 179);
    ASSERT_EQ(charts[0].Top10.size(), 60u);
    // Newest day (d = 70): 5070 + 3000 + 3000 - 800 + 50 + 40 + 30 + 20, seats 9 and 10 missing.
    EXPECT_EQ(charts[0].Top10.back(), 10410);
    EXPECT_EQ(charts[0].Top5.back(), 5070 + 3000 + 3000 - 800 + 50);
    // cu: a contract without bars or positions; sc: never copied; ZZ: no contract at all.
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_TRUE(charts[i].Closes.empty()) << i;
        EXPECT_TRUE(charts[i].Top10.empty()) << i;
    }
    // Nothing was inserted into the shared stores.
    EXPECT_EQ(data.BarStore.count("cu2408"), 0u);
    EXPECT_EQ(data.Cc10Store.count("cu"), 0u);

    // The seat row of the newest day: ties keep their order, missing seats are empty.
    const TSeatRow row = SeatRowAt(data.Cc10Store.at("rb"), 69, true);
    EXPECT_EQ(row.positions[1], row.positions[2]);
    EXPECT_EQ(row.positions[3], -800);
    EXPECT_TRUE(row.names[9].isEmpty());
    EXPECT_EQ(row.positions[9], 0);
}

TEST(SeatStats, SlicesKeepSeatsOverTwoPerCentAndAddUpToTheWhole)
{
    struct Case {
        const char *name;
        std::array<double, 10> values;
        std::vector<int> seats;
    } cases[] = {
        {"five positions", {5000, 3000, 1000, 100, 50, 0, 0, 0, 0, 0}, {0, 1, 2}},
        {"net short seat", {5000, -3000, 1000, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2}},
        {"all zero", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}},
        {"ten ties", {7, 7, 7, 7, 7, 7, 7, 7, 7, 7}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"exactly two per cent is left out", {98, 2, 0, 0, 0, 0, 0, 0, 0, 0}, {0}},
    };
    std::array<QString, 10> names;
    for (size_t k = 0; k < 10; ++k)
        names[k] = QStringLiteral("S%1").arg(k + 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto slices = BuildSeatSlices(c.values, names);
        ASSERT_EQ(slices.size(), c.seats.size());
        double whole = 0, shown = 0, left = 0;
        for (double v : c.values)
            whole += std::fabs(v);
        for (size_t i = 0; i < slices.size(); ++i) {
            EXPECT_EQ(slices[i].seat, c.seats[i]);
            EXPECT_EQ(slices[i].size, std::fabs(c.values[size_t(c.seats[i])]));
            EXPECT_GT(slices[i].size * 100 / whole, 2.0);
            shown += slices[i].size;
        }
        for (size_t k = 0; k < 10; ++k)
            if (std::none_of(slices.begin(), slices.end(), [k](const TSeatSlice &s) { return s.seat == int(k); }))
                left += std::fabs(c.values[k]);
        EXPECT_EQ(shown + left, whole);
    }
    const auto shortSlices = BuildSeatSlices({5000, -3000, 1000, 0, 0, 0, 0, 0, 0, 0}, names);
    EXPECT_EQ(shortSlices[1].color, QColor(0, 155, 0)); // seat 2 short
    EXPECT_EQ(shortSlices[0].color, QColor(149, 0, 0)); // seat 1 long
    EXPECT_EQ(shortSlices[1].label, QStringLiteral("S2\r\n-3000"));
    EXPECT_EQ(NegativeSeatColors()[8], QColor(0, 101, 202)); // seats 6..10 repeat 1..5
}

TEST(SeatStats, ShownRowsDatesAndNames)
{
    // The mini window (15 of more than 15), the class chart (15 of more than 16) and the detail
    // window (36 of more than 37): a shorter history shows nothing.
    struct Rows {
        size_t n, window, minRows;
        size_t first;
    } rows[] = {{40, 15, 15, 25}, {16, 15, 15, 1},  {15, 15, 15, 15}, {3, 15, 15, 3},
                {0, 15, 15, 0},   {40, 15, 16, 25}, {17, 15, 16, 2},  {16, 15, 16, 16},
                {60, 36, 37, 24}, {38, 36, 37, 2},  {37, 36, 37, 37}};
    for (const Rows &r : rows)
        EXPECT_EQ(FirstShownRow(r.n, r.window, r.minRows), r.first) << r.n << " " << r.window << " " << r.minRows;

    EXPECT_EQ(MonthDayText("2023-06-23", QStringLiteral("/")), QStringLiteral("06/23"));
    EXPECT_EQ(MonthDayChinese("2023-06-23"), QStringLiteral("06月23日"));
    EXPECT_TRUE(MonthDayText("2023-06", QStringLiteral("/")).isEmpty());
    EXPECT_EQ(FormatInteger(-5), "-5");
    EXPECT_EQ(FormatInteger(0), "0");
    EXPECT_EQ(GeneralNumber(3456.5), QStringLiteral("3456.5"));
    EXPECT_EQ(GeneralNumber(12500), QStringLiteral("12500"));
    EXPECT_EQ(SeatNameText(vt::gbk("期货中信期货"), true), QStringLiteral("中信"));
    EXPECT_EQ(SeatNameText(vt::gbk("中信期货"), false), QStringLiteral("中信期货"));
}

TEST(SeatStats, DetailDateLabelsMarkMonthsAndTheNewestDay)
{
    // 36 charted days: 0-4 in November, 5-14 in December, 15-29 in January, 30-35 in February.
    std::vector<std::string> labels;
    auto add = [&](const char *month, int count) {
        for (int i = 0; i < count; ++i) {
            char t[16];
            std::snprintf(t, sizeof t, "%s-%02d", month, 1 + i);
            labels.push_back(t);
        }
    };
    add("2023-11", 5);
    add("2023-12", 10);
    add("2024-01", 15);
    add("2024-02", 6);
    ASSERT_EQ(labels.size(), 36u);
    for (int i = 0; i < 36; ++i) {
        QString want;
        if (i == 5)
            want = QStringLiteral("12");
        else if (i == 15)
            want = QStringLiteral("2024/01");
        else if (i == 35)
            want = QStringLiteral("02/06");
        EXPECT_EQ(DetailDateLabel(labels, i, 35), want) << i; // index 30 (February) is too near the end
    }
    EXPECT_TRUE(DetailDateLabel(labels, 36, 35).isEmpty()); // past the charted days
    EXPECT_TRUE(DetailDateLabel(labels, -1, 35).isEmpty());
    EXPECT_TRUE(DetailDateLabel({}, 0, -1).isEmpty());
}
