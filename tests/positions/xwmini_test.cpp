// TFrm_XW_JH over published group statistics: which days are charted, the changes and their
// colours, codes that load nothing, and the window as the view factory makes it.
#include "positionstestdata.h"

#include "chart/Chart.h"
#include "chart/SeriesKinds.h"
#include "positions/Positionshost.h"
#include "positions/Xwmini.h"
#include "shell/ShellView.h"
#include "shell/ViewFactory.h"
#include "tests/support/Legibility.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <gtest/gtest.h>

using namespace postest;

namespace {

class XwMini : public ::testing::Test {
protected:
    void publish(std::map<std::string, TFullsxSeries> m) { data.GroupPositionStats.publish(std::move(m)); }
    TEngineData data;
    TThemeColors colors = BuiltInTheme();
    Registries reg;
};

} // namespace

TEST_F(XwMini, ChartsTheNewestFifteenDaysWithChangesAgainstTheDayBefore)
{
    struct Case {
        const char *name;
        int dates;
        int points;   // charted days
        int firstRow; // row of the first charted day
    } cases[] = {
        {"forty dates", 40, 15, 25},
        {"seventeen dates", 17, 15, 2},
        {"sixteen dates: too short a history", 16, 0, 0},
        {"three dates", 3, 0, 0},
        {"one date: no day to compare with", 1, 0, 0},
        {"no dates", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        publish({{"dp", classRecord(c.dates)}});
        TFrm_XW_JH w(context(data, colors, reg));
        w.Code = "dp";
        w.LoadData();
        EXPECT_EQ(w.DateCount, c.dates);
        for (int k = 0; k < TFrm_XW_JH::kClasses; ++k) {
            ASSERT_EQ(w.Series_CC[size_t(k)]->count(), c.points);
            ASSERT_EQ(w.Series_BD[size_t(k)]->count(), c.points);
        }
        if (c.points == 0) {
            EXPECT_TRUE(w.Top.Label_Top_2->text().isEmpty());
            continue;
        }
        // Class 2 (private funds) on the first charted day: base + 100 r + 1, change 100.
        EXPECT_EQ(w.Series_CC[1]->yValue(0), 1000 + 100 * c.firstRow + 1);
        EXPECT_EQ(w.Series_BD[1]->yValue(0), 100);
        EXPECT_EQ(w.Series_CC[1]->xValue(c.points - 1), c.points - 1);
        const std::string newest = dateOf(c.dates - 1);
        EXPECT_EQ(w.Top.Label_Top_2->text().toStdString(), newest.substr(5, 2) + "月" + newest.substr(8, 2) + "日");
    }
}

TEST_F(XwMini, ChangeColoursAndValueText)
{
    TFullsxSeries s = classRecord(17);
    s.Institutions.assign(17, 10);
    s.Institutions.back() = 9; // changes 0, ..., 0, then -1
    publish({{"block_3", s}});
    TFrm_XW_JH w(context(data, colors, reg));
    w.Code = "block_3";
    w.LoadData();
    ASSERT_EQ(w.Series_BD[0]->count(), 15);
    EXPECT_EQ(w.Series_BD[0]->valueColor(13), colors.kup_color);   // a change of 0
    EXPECT_EQ(w.Series_BD[0]->valueColor(14), colors.kdown_color); // a change of -1
    // A new theme, which reaches the window at its next show, recolours the bars already charted.
    colors.kup_color = QColor(200, 0, 10);
    colors.kdown_color = QColor(10, 120, 40);
    w.ApplyColors();
    EXPECT_EQ(w.Series_BD[0]->valueColor(13), colors.kup_color);
    EXPECT_EQ(w.Series_BD[0]->valueColor(14), colors.kdown_color);
    EXPECT_EQ(TFrm_XW_JH::ValueText(25600, -1250), QStringLiteral("25.60/-1.25"));
    EXPECT_EQ(TFrm_XW_JH::ValueText(0, 0), QStringLiteral("0.00/0.00"));
}

TEST_F(XwMini, ContractCodeLoadsNothingAndAMissingIndexEmptiesTheChart)
{
    publish({{"dp", classRecord(20)}});
    TFrm_XW_JH w(context(data, colors, reg));
    w.Code = "rb2410";
    w.LoadData();
    EXPECT_EQ(w.DateCount, 0);
    EXPECT_EQ(w.Series_CC[0]->count(), 0);

    w.Code = "dp";
    w.LoadData();
    EXPECT_EQ(w.Series_CC[0]->count(), 15);
    w.Code = "rb2410"; // keeps what it shows
    w.LoadData();
    EXPECT_EQ(w.Series_CC[0]->count(), 15);
    w.Code = "block_99"; // an index code without statistics: cleared, nothing inserted
    w.LoadData();
    EXPECT_EQ(w.DateCount, 0);
    EXPECT_EQ(w.Series_CC[0]->count(), 0);
    EXPECT_TRUE(w.Top.Label_Top_2->text().isEmpty());
    EXPECT_EQ(data.GroupPositionStats.snapshot()->count("block_99"), 0u);
}

TEST_F(XwMini, NoDesignDateBeforeTheFirstLoadAndMarginsByCode)
{
    publish({{"dp", classRecord(20)}});
    TFrm_XW_JH w(context(data, colors, reg));
    EXPECT_TRUE(w.Top.Label_Top_2->text().isEmpty());
    w.Code = "rb2410";
    w.resize(219, 295);
    w.show();
    EXPECT_EQ(w.Chart_M->marginLeft(), 60);
    w.hide();
    w.Code = "dp";
    w.show();
    EXPECT_GE(w.Chart_M->marginLeft(), 30);
    EXPECT_EQ(reg.open.size(), 1u); // listed once over two shows
    saveShot(w, QStringLiteral("positions_xw_jh.png"));
}

// The class names and newest values stand in the strip left of the bands, never over bars or
// lines: the plot starts after the widest of them, with values wide and narrow, at the size the
// sector K-line window hosts the chart.
TEST_F(XwMini, NamesAndValuesStandLeftOfTheBands)
{
    struct Case {
        const char *name;
        double base;
    } cases[] = {{"small values", 1000}, {"wide values", -1234567}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        publish({{"dp", classRecord(20, c.base)}});
        TFrm_XW_JH w(context(data, colors, reg));
        w.Code = "dp";
        w.resize(230, 460);
        w.show();
        w.LoadData();
        QApplication::processEvents();
        ASSERT_GT(w.Series_CC[0]->count(), 0);
        const QFontMetrics overlay(OverlayFont());
        const int plotLeft = w.Chart_M->chartRect().left();
        for (int k = 0; k < TFrm_XW_JH::kClasses; ++k) {
            const QString value = TFrm_XW_JH::ValueText(w.Series_CC[size_t(k)]->yValue(w.Series_CC[size_t(k)]->count() - 1),
                                                        w.Series_BD[size_t(k)]->yValue(w.Series_BD[size_t(k)]->count() - 1));
            for (const QString &text : {TFrm_XW_JH::ClassNames()[size_t(k)], value})
                EXPECT_LT(7 + overlay.horizontalAdvance(text), plotLeft) << text.toStdString();
        }
        vttest::expectLegible(&w, std::string("trader-class chart, ") + c.name);
        saveShot(w, QStringLiteral("positions_xw_jh_%1.png").arg(QString::fromLatin1(c.name).replace(' ', '_')));
    }
}

TEST_F(XwMini, HostedThroughTheViewFactory)
{
    publish({{"dp", classRecord(30)}});
    RegisterPositionsViews();
    QWidget *view = vt::createView(QStringLiteral("TFrm_XW_JH"));
    ASSERT_NE(view, nullptr);
    auto *sv = dynamic_cast<ShellView *>(view);
    ASSERT_NE(sv, nullptr);
    // Without a main window the factory's context has no data: loading is safe and empty.
    sv->SetViewCode("dp");
    sv->StartViewWorkers();
    EXPECT_EQ(sv->ViewCode(), "dp");
    delete view;
}
