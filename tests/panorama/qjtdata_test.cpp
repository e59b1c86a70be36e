// The panorama worker's data: the bar merge, the cell pass, the label and amplitude rules, the
// sector order and the AI prompt.
#include "common/Commk.h"
#include "common/Inflate.h"
#include "common/Scopedlock.h"
#include "data/Bulkbounds.h"
#include "data/MainData.h"
#include "panorama/Qjtdata.h"
#include "panorama/Qjtprompt.h"
#include "tests/support/Bomb.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Checks the panorama's data functions on small hand-built inputs whose results can be worked out
// by hand. Two helpers supply the bars: one writes a bar as the comma-separated text of a new-bar
// file, the other builds the same kind of bars directly as a series. The tests follow the data's
// path: bars are copied from the main window's store, brought up to date from file text or from
// the store, turned into cells by a pass, and finally written out as an AI prompt. The tests that
// reach the store share the process-wide global locks, which have to be set up before a lock is
// taken.
std::string barLine(const std::string &time, double close, double xl = 100, double large = 50, double retail = -30)
{
    char text[256];
    std::snprintf(text, sizeof text, "%s,%.2f,%.2f,%.2f,%.2f,10,500,%.2f,%.2f,%.2f,%.2f", time.c_str(), close,
                  close + 1, close - 1, close, close, xl, large, retail);
    return text;
}

// Builds one bar per time code, all with the same prices and money values. A test then overwrites
// a single column entry, so any difference it sees comes from that entry alone.
TKSeries series(const std::vector<std::string> &times, double close = 3000)
{
    TKSeries s;
    for (const std::string &t : times) {
        s.push_back({.Time = t,
                     .RawTime = t,
                     .Open = close,
                     .High = close + 1,
                     .Low = close - 1,
                     .Close = close,
                     .Weight = 1,
                     .Volume = 10,
                     .OpenInterest = 500,
                     .Value7 = close,
                     .ExtraLargeMoney = 100,
                     .LargeMoney = 50,
                     .RetailMoney = -30});
    }
    return s;
}

TEST(QjtMerge, ReplaceAppendAndDrop)
{
    // This map lives across the whole case table, so the order of the cases matters: the first
    // leaves 2 bars closing at 3001, the second makes it 3 bars closing at 3002, and the remaining
    // ones must leave exactly that state behind.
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
        // The period passed here is the one the map holds. The record's own period prefix is
        // compared with it, which is why the min5 line is dropped although its time code is newer
        // than the last bar.
        const int merged = qjt::MergeNewBarText(bars, c.line + "\n", "min3", weight);
        EXPECT_EQ(merged, c.wantMerged) << c.name;
        EXPECT_EQ(bars["rb2510"].size(), c.wantSize) << c.name;
        EXPECT_DOUBLE_EQ(bars["rb2510"].Close.back(), c.wantLastClose) << c.name;
    }
    // The CF509 record was valid and of the right period, yet the key must still hold an empty
    // series: a contract without a history is not started from a single new bar.
    EXPECT_TRUE(bars["CF509"].empty());
    EXPECT_EQ(bars.count("ag2512"), 0u) << "the merge never adds a contract";
}

TEST(QjtMerge, CopiesOnlyThePageContracts)
{
    InitGlobalLocks();
    TMainData d;
    d.BarStore["rb2510"]["min3"] = series({"2505130930"});
    d.BarStore["ag2512"]["min3"] = series({"2505130930"});
    // Four codes give two entries: the empty code is skipped and the repeated rb2510 collapses
    // into one. CF509 is absent from the store but still gets an entry, with an empty series.
    const qjt::TQjtBarMap bars = qjt::CopyMainBars(d, {"rb2510", "", "CF509", "rb2510"}, "min3");
    EXPECT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars.at("rb2510").size(), 1u);
    EXPECT_TRUE(bars.at("CF509").empty());
    EXPECT_EQ(d.BarStore.count("CF509"), 0u) << "the copy never inserts into the store";
    EXPECT_EQ(qjt::NewBarFileUrl("127.0.0.1:10070", "min15"), "http://127.0.0.1:10070/userdata/min15/new_k.cps");
}

// The worker's bars follow the main window's store, which the refresh keeps current while the
// worker sleeps off screen or a new-bar file is rewritten twice between two fetches.
TEST(QjtMerge, FollowsTheStoreOverWhatItMissed)
{
    // The locks may already have been set up by an earlier test in the same process, or not at all
    // when this test runs alone, so the state is asked first.
    if (!GlobalLocksInitialised())
        InitGlobalLocks();
    const std::vector<std::string> day = {"2612172100", "2612172103", "2612172106", "2612172109", "2612172112",
                                          "2612172115", "2612172118", "2612172121", "2612172124", "2612172127"};
    // Gives the first n bars of the session. Series of different lengths therefore agree on their
    // common bars, except where a case changes a close.
    auto upTo = [&](size_t n, double close = 3000) {
        return series(std::vector<std::string>(day.begin(), day.begin() + std::ptrdiff_t(n)), close);
    };
    struct Case {
        const char *what;
        TKSeries ours, stored;
        bool moved; // the stored series moved since the worker last looked
        int changed;
        TKSeries want;
    };
    // The store's 21:06 bar closed lower after the worker merged it; then the session went on.
    TKSeries stored = upTo(10);
    stored.Close[2] = 2990;
    TKSeries staleTail = upTo(3);
    TKSeries ahead = upTo(4);
    ahead.Close[3] = 3010; // merged from a file the refresh has not read yet
    TKSeries storedBehind = upTo(3);
    storedBehind.Close[2] = 2990;
    TKSeries aheadFollowed = storedBehind;
    // Appends from index 3 on, so the expected series is the store's three bars, with the
    // corrected close of 2990, followed by the worker's own 21:09 bar closing at 3010.
    aheadFollowed.appendFrom(ahead, 3);
    const Case cases[] = {
        {"slept through the night: the bars it missed, its stale bar mended", staleTail, stored, true, 1, stored},
        {"ahead of the store: the store's bars, then its own newer one", ahead, storedBehind, true, 1, aheadFollowed},
        {"the store unmoved since it looked: as it was", staleTail, stored, false, 0, staleTail},
        {"the same bars: nothing", stored, stored, true, 0, stored},
        {"held without bars: the store's whole series", TKSeries(), stored, true, 1, stored},
        {"the store without bars: as it was", staleTail, TKSeries(), true, 0, staleTail},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TMainData d;
        TKSeries &s = d.BarStore["rb2705"]["min3"];
        {
            // The inner block ends the lock as soon as the stored series is replaced and reported
            // as changed, so it is no longer held when the version is read and the bars are
            // followed.
            TScopedLock lock(0);
            s = c.stored;
            d.BarSeriesChanged(s);
        }
        // A seen version of 0 stands for a worker that has not looked since the change. Starting
        // from the current version instead makes the store look unmoved, and the stale bars must
        // then stay even though they differ from the stored ones.
        uint64_t seen = c.moved ? 0 : d.BarStoreVersion.load();
        qjt::TQjtBarMap bars;
        bars["rb2705"] = c.ours;
        // The last argument is both input and output: the call compares it with the store's
        // version and moves it forward. The repeated call below returns 0 for that reason.
        EXPECT_EQ(qjt::FollowMainBars(d, bars, "min3", seen), c.changed);
        EXPECT_EQ(bars["rb2705"], c.want);
        EXPECT_EQ(seen, d.BarStoreVersion.load()) << "the next call looks only at what moves after this one";
        EXPECT_EQ(qjt::FollowMainBars(d, bars, "min3", seen), 0) << "nothing moved since";
    }
    // Only the period the worker shows is followed, and only the codes it holds.
    TMainData d;
    // Neither stored series matches both keys: rb2705 is stored under another period only, and
    // ag2706 has the right period but is not held by the worker. The count stays 0, no key is
    // added and the two bars stand.
    d.BarStore["rb2705"]["min5"] = upTo(10);
    d.BarStore["ag2706"]["min3"] = upTo(10);
    d.BarStoreChanged();
    qjt::TQjtBarMap bars;
    bars["rb2705"] = upTo(2);
    uint64_t seen = 0;
    EXPECT_EQ(qjt::FollowMainBars(d, bars, "min3", seen), 0);
    EXPECT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars["rb2705"].size(), 2u);
}

// A zip bomb served as a period's incremental file costs no more than the largest honest
// incremental bar file of the market, far below what its ratio to the body alone allows.
TEST(QjtMerge, ABombedPeriodFileCostsNoMoreThanAnHonestIncrementalFile)
{
    TMainData d;
    // The honest size is worked out from the market held in this object, so the contract count is
    // set before the file is inflated and before the bound is asked for.
    d.ContractCount = 12;
    const std::string record =
        "min3,rb2405__2401020903,3650,3660,3640,3655,1234,250000,3652.35,12345.67,-9876.54,3456.78\r\n";
    EXPECT_FALSE(qjt::InflateNewBarFile(d, vttest::bombBody(record, size_t(2) << 20)));
    const size_t bound = vtdata::MostHonestText(d, "bcnew");
    EXPECT_LT(bound, size_t(100) << 20) << "the kind's bound is below the body's ratio";
    // Keeps the upper limit below from passing for nothing: a body refused before any inflating
    // would also stay under the bound.
    EXPECT_GT(vt::threadTextInflater().highWater(), 0u) << "the bomb was inflated";
    EXPECT_LE(vt::threadTextInflater().highWater(), bound + 1);
}

TEST(QjtPass, CellsFromBars)
{
    qjt::TQjtBarMap bars;
    TKSeries s = series({"2505130930", "2505130933", "2505130936"});
    // The values rise from bar to bar, so the money line, which starts at 0, has to end above 0.
    s.ExtraLargeMoney = {100, 110, 130};
    bars["rb2510"] = s;
    // The count of 4 cuts off the fifth code, ag2512. Of the laid-out ones, the empty code gives a
    // null cell, while CF509, which has no entry in the map, gives a real cell with no bars.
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

// A pass after the worker's previous one: a contract whose cell did not change keeps its cell
// object (the GUI thread tells it by its address); a changed one gets a new cell that tells how
// many first bars it shares with the one before, with their labels shared, not made again.
TEST(QjtPass, CellsCarriedOverFromThePreviousPass)
{
    // The codes span two dates, an evening and the following morning, so the series contains a
    // change of session for the session-start check.
    const std::vector<std::string> times = {"2505122103", "2505122106", "2505130903", "2505130906", "2505130909"};
    struct Case {
        const char *name;
        std::function<void(TKSeries &)> change;
        const char *period;
        bool kept;       // the previous cell object again
        size_t sameBars; // first bars shared with the previous cell (of the same period)
    } cases[] = {
        {"nothing moved", [](TKSeries &) {}, "min3", true, 5},
        {"the running bar moved", [](TKSeries &s) { s.Close.back() += 2; }, "min3", false, 4},
        {"only its money moved", [](TKSeries &s) { s.RetailMoney.back() -= 20; }, "min3", false, 4},
        {"a new bar started", [](TKSeries &s) { s.appendFrom(series({"2505130912"}, 3005), 0); }, "min3", false, 5},
        {"an old bar was corrected", [](TKSeries &s) { s.Close[1] = 2990; }, "min3", false, 1},
        {"another period", [](TKSeries &) {}, "min1", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qjt::TQjtBarMap bars;
        bars["rb2510"] = series(times);
        bars["rb2510"].ExtraLargeMoney = {100, 130, 90, 120, 150};
        bars["ag2512"] = series(times, 5000);
        const std::vector<std::string> codes = {"rb2510", "ag2512", "rb2510"};
        // The last argument pairs the previous pass with the number of bars in view. A null pass
        // means there is nothing to carry over.
        const qjt::TQjtPassPtr before = qjt::ComputePass(bars, codes, 3, "min3", {nullptr, 3});
        c.change(bars["rb2510"]);
        // The earlier pass is handed over as a plain pointer, and the checks below compare
        // addresses with its cells, so it has to stay alive until the end of the loop body.
        const qjt::TQjtPassPtr after = qjt::ComputePass(bars, codes, 3, c.period, {before.get(), 3});

        const qjt::TQjtCell &was = *before->cell(0), &now = *after->cell(0);
        EXPECT_EQ(&now == &was, c.kept);
        EXPECT_EQ(after->cell(2), &now) << "a contract shown twice is one cell";
        const bool samePeriod = std::string(c.period) == "min3";
        // Cells are carried over one by one: ag2512 keeps its object even when rb2510 changed.
        // Only a change of period renews both.
        EXPECT_EQ(after->cell(1) == before->cell(1), samePeriod) << "the contract that stood";
        // The change record names the cell it was measured against, and it does so whether or not
        // the bars moved. The count of shared bars is relative to that cell, so it means nothing
        // against another one.
        EXPECT_EQ(after->change(0)->follows(before->cells[0]), samePeriod);
        EXPECT_EQ(after->change(0)->sameBars, c.sameBars);
        EXPECT_EQ(qjt::SameCells(*after, *before), c.kept && samePeriod);
        // The labels are the time codes; those of the bars before stay the same texts.
        ASSERT_EQ(now.labels.size(), now.times.size());
        for (size_t i = 0; i < now.size(); ++i)
            EXPECT_EQ(now.labels[i], QString::fromStdString(now.times[i])) << i;
        if (samePeriod) {
            // Equal data pointers prove that both strings use one buffer; comparing the texts
            // would not show that. Label 0 fits every case of the same period, since each of them
            // shares at least the first bar.
            EXPECT_EQ(now.labels[0].constData(), was.labels[0].constData()) << "shared, not made again";
        }
        // The session starts for the first bar of the three last bars in view.
        const qjt::TQjtSessionStarts *starts = after->sessionStartsOf(0);
        ASSERT_NE(starts, nullptr);
        EXPECT_EQ(starts->firstIndex, qjt::FirstBarInView(int(now.size()), 3));
        TTextList want;
        FindSessionStarts(want, starts->firstIndex, now.times, c.period);
        EXPECT_EQ(starts->times, want);
        EXPECT_EQ(starts == before->sessionStartsOf(0), c.kept) << "kept with its cell";
    }
}

TEST(QjtRules, AxisLabelsAndAmplitude)
{
    // The cases fit one rule: with fewer than 30 bars every label may show, and from 30 on only an
    // index below count minus 30. For 100 bars that allows 69 and refuses 70; for 31 only index 0
    // is left, and for 30 none.
    struct Label {
        int index, count;
        bool allowed;
    } labels[] = {{0, 10, true}, {9, 10, true},  {29, 29, true},  {0, 30, false},  {5, 30, false},
                  {0, 31, true}, {1, 31, false}, {69, 100, true}, {70, 100, false}};
    for (const Label &l : labels)
        EXPECT_EQ(qjt::AxisLabelAllowed(l.index, l.count), l.allowed) << l.index << " of " << l.count;

    // The result is a percentage of the low: (110 - 100) / 100 gives 10, and (0.06 - 0.05) / 0.05
    // gives 20. A low of exactly 0 cannot be divided by and gives 0.
    EXPECT_NEAR(qjt::Amplitude(110, 100), 10.0, 1e-12);
    EXPECT_DOUBLE_EQ(qjt::Amplitude(5, 0), 0) << "no fake 10,000 below a low of 0.1";
    EXPECT_NEAR(qjt::Amplitude(0.06, 0.05), 20.0, 1e-9) << "a small low is a real low";
    // A minimum and maximum search that met no bar still holds its starting infinities; the result
    // must be 0 and not a NaN.
    EXPECT_DOUBLE_EQ(qjt::Amplitude(-INFINITY, INFINITY), 0) << "nothing in view";
}

TEST(QjtSectors, NumberedSectorsInNumberOrder)
{
    const TTextMap names = {{"block_10", "J"}, {"block_2", "B"}, {"block_1", "A"}, {"dp", "D"}, {"block_x", "X"}};
    // Plain text order would put block_10 before block_2. Ids without a number after the prefix
    // come behind the numbered ones.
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
        // Each index gets its own rising time code: the day moves every 24 bars, the hour with
        // every bar. Bar 150 becomes day 1 + 6 = 7, hour 6 and minute 2 * 15 = 30.
        std::snprintf(t, sizeof t, "2405%02d%02d%02d", 1 + i / 24, i % 24, i % 4 * 15);
        const double c = 3000 + 10 * std::sin(i / 7.0);
        TKSeries one = series({t}, c);
        one.ExtraLargeMoney[0] = i == 150 ? -100 : 50 + i % 3;
        // Grows to 1990 at the last bar, far outside the -50 to 50 range, so unscaled output would
        // fail the limit checked at the end.
        one.LargeMoney[0] = 10.0 * i;
        one.RetailMoney[0] = 0;
        bars.appendFrom(one, 0);
    }
    // Bars 3 and 7 lie before the last 180 bars that are printed as rows. Finding their extremes
    // in the prompt shows that the range is taken over the whole series.
    bars.Low[3] = 2900.5;
    bars.High[7] = 3100.25;
    const std::map<QString, QString> params = {{"para_kx_read_1", "R1"},
                                               {"para_kx_sm_1", "看[[pos_pzcode]]的[[optotype]]，再看[[optotype]]"},
                                               {"para_kx_and_1", "A1"},
                                               {"para_kx_sm_2", "二[[pos_pzcode]][[optotype]]"},
                                               {"para_kx_and_2", "A2"}}; // para_kx_read_2 missing
    const QString text = qjt::BuildAiPrompt(bars, "rb2510", "min15", params);
    ASSERT_TRUE(text.endsWith(QStringLiteral("A2\r\n")));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // One title, 180 rows, the count line, three paragraphs, the range line, three more
    // paragraphs, and the empty piece that splitting leaves after the final line break. The checks
    // below use fixed positions, so a wrong count has to stop the test here.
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
    // Fields 2 to 4 are the money columns, after the time and the close. The lower limit of 1
    // rules out columns that were scaled down to nothing.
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
    // An unknown period gives an empty name, not the raw key.
    EXPECT_EQ(qjt::PeriodDisplayName("week"), QString());
}

} // namespace
