// The bar tip Panel_TS whole in motion: while the crosshair sweeps past it, the window is
// maximised, restored and resized, and the period and the contract change with the crosshair on,
// the window shows the panel exactly as the panel paints itself (frame, ground, title, captions and
// values), on the 技术 page and in the panorama's free-standing K-line window.
#include "klinetestdata.h"

#include "common/Scopedlock.h"
#include "data/MainData.h"
#include "kline/Klinetip.h"
#include "kline/Klinepass.h"
#include "kline/Kxian.h"
#include "platform/Numbers.h"
#include "settings/Theme.h"
#include "widgets/DockLayout.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/CaseName.h"
#include "tests/support/PanelPixels.h"
#include "tests/support/Spin.h"

using namespace klinetest;

namespace {

constexpr int kPassMs = 60000;

struct TipMotionRow {
    const char *name;
    bool freeStanding; // the panorama's K window: a window of its own with its title strip
    const char *themeFile;
    QSize size;
    const char *groups; // the groups file's first section decides the panes
};

void PrintTo(const TipMotionRow &row, std::ostream *os)
{
    *os << row.name;
}

// clang-format off
const TipMotionRow kTipMotionRows[] = {
    {"TheTechPageInTheDarkTheme", false, "dark_theme.ini", {1440, 810}, "ZJFX_SIX"},
    {"TheTechPageInTheWhiteThemeAt1366x768", false, "light_theme.ini", {1366, 768}, "ZJFX_TWO"},
    {"ThePanoramasKWindow", true, "dark_theme.ini", {1085, 691}, "ZJFX_SIX"},
};
// clang-format on

// The K-line window on a stored market (no data server): the 技术 page docked as the main window
// hosts it, or the panorama's free-standing window. Its worker stops after each pass it is waited for.
class TechPage {
public:
    void open(const TipMotionRow &row)
    {
        if (!GlobalLocksInitialised())
            InitGlobalLocks();
        theme = LoadThemeColors(std::string(VT_SOURCE_DIR) + "/shell/themes/" + row.themeFile);
        QFile g(local.filePath("zhibiao.ini"));
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        const QByteArray all(kGroups);
        g.write(all.mid(all.indexOf(QByteArray("[") + row.groups)));
        g.close();
        {
            TScopedLock lock(0);
            for (const char *p : {"min1", "min3", "min5", "min15"}) {
                data.BarStore["rb2705"][p] = makeBars(400);
                data.BarStore["hc2705"][p] = makeBars(300, 3900);
            }
            // Fewer days than the window holds bars, as a young contract has.
            data.BarStore["rb2705"]["day"] = makeBars(60, 3500, 24 * 60);
            data.BarStore["hc2705"]["day"] = makeBars(50, 3900, 24 * 60);
        }
        ctx.data = &data;
        ctx.theme = &theme;
        ctx.groupsFile = local.filePath("zhibiao.ini");
        ctx.isShown = [](const std::string &) { return true; };
        ctx.defaultCode = "rb2705";
        ctx.contractName = [](const std::string &c) { return c == "rb2705" ? std::string("螺纹") : std::string("热卷"); };
        ctx.priceFormat = [](const std::string &) { return std::string("0"); };
        if (row.freeStanding) {
            window = std::make_unique<TFrm_KX>(ctx);
            w = static_cast<TFrm_KX *>(window.get());
            w->setWindowTitle("Frm_KX_QJT");
            w->Panel_Title->show();
            w->Label_Form_Title->setText(QString::fromUtf8("技术分析 - rb2705"));
        } else {
            // Docked on its page, as the main window hosts it.
            window = std::make_unique<QWidget>();
            auto *dock = new vt::DockLayout(window.get());
            w = new TFrm_KX(ctx, window.get());
            w->setWindowTitle("Frm_KX_M");
            dock->addWidget(w);
        }
        window->resize(row.size);
        window->show();
        ASSERT_TRUE(vttest::spinUntil([&] { return w->passCount() >= 1; }, kPassMs));
        w->ThreadKTerminate();
        vttest::settle();
    }

    // The price pane's plot in the window's coordinates.
    QRect plot() const
    {
        TChart *m = w->core->charts[0];
        return QRect(m->mapTo(window.get(), m->chartRect().topLeft()), m->chartRect().size());
    }
    std::string check(const std::string &when)
    {
        vttest::settle();
        return vttest::panelAgainstItsRender(w->Panel_TS, when);
    }
    std::string sweep(const std::string &when) { return vttest::sweepPast(window.get(), w->Panel_TS, plot(), when); }
    // The bar worker restarted (a period button, a contract), its first pass drawn, then stopped.
    void waitForAPass(const std::function<void()> &start)
    {
        const int before = w->passCount();
        start();
        ASSERT_TRUE(vttest::spinUntil([&] { return w->passCount() > before; }, kPassMs));
        w->ThreadKTerminate();
        vttest::settle();
    }
    // The crosshair on with a double click low in the price pane.
    void crosshairOn()
    {
        const QRect p = plot();
        vttest::pointerAt(window.get(), {p.center().x(), p.bottom() - 20}, QEvent::MouseButtonDblClick);
        ASSERT_TRUE(w->core->CrosshairOn());
    }

    QTemporaryDir local;
    TThemeColors theme;
    TMainData data;
    TKlineContext ctx;
    std::unique_ptr<QWidget> window;
    TFrm_KX *w = nullptr;
};

class KlineTipMotion : public ::testing::TestWithParam<TipMotionRow>, public TechPage {
protected:
    void SetUp() override { open(GetParam()); }
};

TEST_P(KlineTipMotion, ThePanelStaysWholeWhateverTheCrosshairAndTheWindowDo)
{
    crosshairOn();
    ASSERT_TRUE(w->Panel_TS->isVisible());
    std::string faults = vttest::throughWindowMoves(
        window.get(), GetParam().size - QSize(74, 42), [this](const std::string &when) { return check(when); },
        [this](const std::string &when) { return sweep(when); });

    // Every period with the crosshair on, a move after each.
    for (QPushButton *b : w->periodButtons) {
        const std::string period = "period " + b->text().toStdString();
        waitForAPass([&] { b->click(); });
        faults += check(period);
        vttest::pointerAt(window.get(), {plot().center().x(), plot().center().y()});
        faults += check(period + ", then a move");
    }
    faults += sweep("after the periods");

    // Another contract with the crosshair on.
    waitForAPass([&] {
        w->ThreadKTerminate();
        w->code = "hc2705";
        w->ThreadKStart();
    });
    faults += check("another contract");
    faults += sweep("another contract");
    EXPECT_TRUE(w->core->CrosshairOn());
    EXPECT_EQ(faults, "");
}

INSTANTIATE_TEST_SUITE_P(Windows, KlineTipMotion, ::testing::ValuesIn(kTipMotionRows), vttest::CaseName{});

} // namespace

namespace {

// ---------------------------------------------------------------- tags and zoom that follow

// The 技术 page at the terminal's size in the dark theme, its crosshair's price tag and its window of
// bars read against what the charts show now.
class KlineTags : public ::testing::Test, public TechPage {
protected:
    void SetUp() override { open(kTipMotionRows[0]); }

    // The price tag stands at the crosshair's horizontal line, at the price axis, and reads the
    // price the axis reads there ("" when it does).
    std::string tagAgainstTheLine(const std::string &when)
    {
        vttest::settle();
        TChart *m = w->core->charts[0];
        QLabel *tag = w->core->Label_Y;
        m->layoutAxes();
        if (!tag->isVisible() || tag->parentWidget() != m)
            return "\n  " + when + ": the price tag is not on the price pane";
        const int line = m->rightAxis()->calcYPosValue(w->core->cursorTools[0]->yValue());
        const int W = m->width();
        const int x = std::max(0, std::min(W - 40, W - tag->width()));
        const QString price = QString::fromStdString(
            vt::formatFloat(w->priceFormat(), m->rightAxis()->calcPosPoint(tag->y())));
        std::string f;
        if (tag->x() != x)
            f += "\n  " + when + ": the tag stands at x " + std::to_string(tag->x()) + ", the price axis at " +
                 std::to_string(x);
        if (std::abs(tag->y() - line) > 1)
            f += "\n  " + when + ": the tag stands at y " + std::to_string(tag->y()) + ", the line at " +
                 std::to_string(line);
        if (tag->text() != price)
            f += "\n  " + when + ": the tag reads " + tag->text().toStdString() + " where the axis reads " +
                 price.toStdString();
        return f;
    }
    // Bars in view and the candles' width.
    std::pair<double, int> view() const
    {
        const TChartAxis *b = w->core->charts[0]->bottomAxis();
        return {b->maximum() - b->minimum(), w->core->Series_K->candleWidth};
    }
};

// Maximised and restored with the crosshair on, the price tag goes with the horizontal line to the
// price axis of the new width at once, before the mouse moves.
TEST_F(KlineTags, ThePriceTagFollowsAMaximiseAndARestore)
{
    crosshairOn();
    const QRect p = plot();
    vttest::pointerAt(window.get(), {p.left() + p.width() / 3, p.top() + p.height() / 3});
    std::string faults = tagAgainstTheLine("the pointer on the pane");
    window->showMaximized();
    faults += tagAgainstTheLine("maximised");
    window->showNormal();
    faults += tagAgainstTheLine("restored");
    window->resize(1366, 768);
    faults += tagAgainstTheLine("resized");
    EXPECT_EQ(faults, "");
}

// The page left and shown again, its pass having fitted the price axis anew (the market moved on)
// under a crosshair the mouse left standing: the tag reads what the axis reads at the line.
TEST_F(KlineTags, ThePriceTagReadsTheAxisAfterTheChartIsFittedAgain)
{
    crosshairOn();
    const QRect p = plot();
    vttest::pointerAt(window.get(), {p.left() + p.width() / 3, p.top() + p.height() / 4});
    std::string faults = tagAgainstTheLine("the pointer on the pane");
    window->hide();
    TKlinePassInput in;
    in.code = "rb2705";
    in.period = w->period;
    in.groupKey = w->groupKey();
    in.groups = &w->indicatorGroups();
    w->core->SetPass(ComputeKlinePass(makeBars(400, 3544), in)); // the prices 44 higher
    w->core->DrawSeries();
    w->core->AdaptChart();
    window->show();
    faults += tagAgainstTheLine("shown again");
    EXPECT_EQ(faults, "");
}

// The window of bars is the trader's across the periods: a round of every period brings 3分 back
// with as many bars in view and candles as wide as it had, whatever a period with fewer bars than
// that showed, and a zoom is kept the same way; the short period shows all of its bars.
TEST_F(KlineTags, EveryPeriodKeepsTheBarsInView)
{
    auto button = [&](const char *caption) {
        for (QPushButton *b : w->periodButtons)
            if (b->text() == QString::fromUtf8(caption))
                return b;
        return static_cast<QPushButton *>(nullptr);
    };
    auto round = [&](const std::string &when) {
        const auto before = view();
        std::string f;
        for (QPushButton *b : w->periodButtons) {
            waitForAPass([&] { b->click(); });
            if (b->text() == QString::fromUtf8("日")) {
                const TChartAxis *axis = w->core->charts[0]->bottomAxis();
                if (axis->minimum() != 0 || axis->maximum() != 59)
                    f += "\n  " + when + ": 日 shows bars " + std::to_string(axis->minimum()) + " .. " +
                         std::to_string(axis->maximum()) + " of its 60";
            }
        }
        waitForAPass([&] { button("3分")->click(); });
        const auto after = view();
        if (after != before)
            f += "\n  " + when + ": 3分 came back with " + std::to_string(after.first + 1) + " bars in view, candles " +
                 std::to_string(after.second) + " wide (it had " + std::to_string(before.first + 1) + ", " +
                 std::to_string(before.second) + ")";
        return f;
    };
    ASSERT_EQ(view().first, 119) << "the newest 120 bars";
    std::string faults = round("a round of every period");
    w->core->ZoomOut(); // ten bars fewer, twice
    w->core->ZoomOut();
    EXPECT_EQ(view().first, 99);
    faults += round("zoomed to 100 bars");
    EXPECT_EQ(faults, "");
}

} // namespace
