// The sector K-line's tip Panel_TS whole in motion: while the crosshair sweeps past it, the window is
// maximised, restored and resized, and the period and the sector change with the crosshair on, the
// window shows the panel exactly as the panel paints itself.
#include "kline_sector/Kxianbk.h"
#include "kline/Barmerge.h"
#include "kline/Klinetip.h"

#include "common/Scopedlock.h"
#include "settings/Theme.h"
#include "widgets/DockLayout.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tests/support/CaseName.h"
#include "tests/support/Legibility.h"
#include "tests/support/PanelPixels.h"
#include "tests/support/Spin.h"

namespace {

constexpr int kPassMs = 60000;

// n bars of a sector index about `base` (three digits, one decimal: the width the price tag and the
// tip's columns must hold), three minutes apart, or a day apart.
TKSeries sectorBars(int n, double base, bool daily)
{
    TKSeries s;
    for (int i = 0; i < n; ++i) {
        char t[32];
        if (daily)
            std::snprintf(t, sizeof t, "26%02d%02d1500", 1 + i / 28 % 12, 1 + i % 28);
        else
            std::snprintf(t, sizeof t, "2612%02d%02d%02d", 10 + i / 100, 9 + (i % 100 * 3) / 60, (i % 100 * 3) % 60);
        const double c = base + 9 * std::sin(i / 7.0) + 3 * std::sin(i / 2.1);
        kline::AppendBarLine(s, kline::TBarLine{t, c - 0.7, c + 1.9, c - 2.3, c, 123456, 2345678, 1, 1, 1, 1}, 0);
    }
    return s;
}

struct SectorTipRow {
    const char *name;
    const char *themeFile;
    QSize size;
};

void PrintTo(const SectorTipRow &row, std::ostream *os)
{
    *os << row.name;
}

// clang-format off
const SectorTipRow kSectorTipRows[] = {
    {"TheSectorPageInTheDarkTheme", "dark_theme.ini", {1180, 700}},
    {"TheSectorPageInTheWhiteThemeAt1366x768", "light_theme.ini", {968, 602}},
};
// clang-format on

class SectorTipMotion : public ::testing::TestWithParam<SectorTipRow> {
protected:
    void SetUp() override
    {
        if (!GlobalLocksInitialised())
            InitGlobalLocks();
        theme = LoadThemeColors(std::string(VT_SOURCE_DIR) + "/shell/themes/" + GetParam().themeFile);
        {
            TScopedLock lock(3);
            for (const char *p : {"min1", "min3", "min5", "min15", "day"}) {
                const bool daily = std::string(p) == "day";
                PeriodSeriesAt(data.IndexBarStore, "block_3", p) = sectorBars(daily ? 90 : 300, 807.5, daily);
                PeriodSeriesAt(data.IndexBarStore, "block_5", p) = sectorBars(daily ? 70 : 260, 431.2, daily);
                PeriodSeriesAt(data.IndexBarStore, "block_1", p) = sectorBars(daily ? 90 : 300, 14089.5, daily);
            }
        }
        QFile f(dir.filePath("zhibiao_bk.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[G]\r\nNameStr=g\r\nchartCount=4\r\nIndicators0=itKMA::5,10::\r\nIndicators1=itVOL::5::\r\n"
                "Indicators2=itMACD\r\nIndicators3=itZJ\r\n");
        f.close();
        TSectorKlineContext c;
        c.theme = &theme;
        c.groupsFile = dir.filePath("zhibiao_bk.ini");
        c.data = &data;
        // Docked on the sector page, as the main window hosts it.
        auto *dock = new vt::DockLayout(&page);
        w = new TFrm_KX_BK(c, &page);
        w->setWindowTitle("Frm_KX_BK_M");
        dock->addWidget(w);
        w->StopViewWorkers();
        w->SetViewCode("block_3");
        page.resize(GetParam().size);
        page.show();
        waitForAPass([&] { w->StartViewWorkers(); });
    }

    QRect plot() const
    {
        TChart *m = w->core->charts[0];
        return QRect(m->mapTo(&page, m->chartRect().topLeft()), m->chartRect().size());
    }
    std::string check(const std::string &when)
    {
        vttest::settle();
        return vttest::panelAgainstItsRender(w->Panel_TS, when);
    }
    std::string sweep(const std::string &when) { return vttest::sweepPast(&page, w->Panel_TS, plot(), when); }
    // The bar worker (re)started and its first pass drawn.
    void waitForAPass(const std::function<void()> &start)
    {
        const TKlinePass *before = w->core->Pass().get();
        start();
        ASSERT_TRUE(vttest::spinUntil(
            [&] { return w->core->Pass() && w->core->Pass().get() != before && !w->core->Pass()->bars.Close.empty(); },
            kPassMs));
        QApplication::processEvents();
    }

    QTemporaryDir dir;
    TThemeColors theme;
    TEngineData data;
    QWidget page;
    TFrm_KX_BK *w = nullptr;
};

TEST_P(SectorTipMotion, ThePanelStaysWholeWhateverTheCrosshairAndTheWindowDo)
{
    const QRect p = plot();
    vttest::pointerAt(&page, {p.center().x(), p.bottom() - 20}, QEvent::MouseButtonDblClick);
    ASSERT_TRUE(w->core->CrosshairOn());
    ASSERT_TRUE(w->Panel_TS->isVisible());
    std::string faults = vttest::throughWindowMoves(
        &page, GetParam().size - QSize(60, 40), [this](const std::string &when) { return check(when); },
        [this](const std::string &when) { return sweep(when); });

    for (QPushButton *b : w->PeriodButtons) {
        const std::string period = "period " + b->text().toStdString();
        waitForAPass([&] { b->click(); });
        faults += check(period);
        vttest::pointerAt(&page, {plot().center().x(), plot().center().y()});
        faults += check(period + ", then a move");
    }
    faults += sweep("after the periods");

    waitForAPass([&] {
        w->StopViewWorkers();
        w->SetViewCode("block_5");
        w->StartViewWorkers();
    });
    faults += check("another sector");
    faults += sweep("another sector");
    w->StopViewWorkers();
    EXPECT_TRUE(w->core->CrosshairOn());
    EXPECT_EQ(faults, "");
}

INSTANTIATE_TEST_SUITE_P(Windows, SectorTipMotion, ::testing::ValuesIn(kSectorTipRows), vttest::CaseName{});

} // namespace

namespace {

// The crosshair's price tag on a three-digit sector index (807.5 and about) and on a five-digit one
// (14089.5: wider than the axis margin) reads whole where it stands, at the price axis, wherever the
// pointer is on the price pane.
TEST_P(SectorTipMotion, ThePriceTagReadsWholeAtThePriceAxis)
{
    std::string faults;
    for (const char *code : {"block_3", "block_1"}) {
        if (code != w->ViewCode())
            waitForAPass([&] {
                w->StopViewWorkers();
                w->SetViewCode(code);
                w->StartViewWorkers();
            });
        const QRect p = plot();
        if (!w->core->CrosshairOn())
            vttest::pointerAt(&page, {p.center().x(), p.bottom() - 20}, QEvent::MouseButtonDblClick);
        ASSERT_TRUE(w->core->CrosshairOn());
        TChart *m = w->core->charts[0];
        QLabel *tag = w->core->Label_Y;
        for (int y = p.top() + 4; y < p.bottom(); y += 23) {
            vttest::pointerAt(&page, {p.left() + p.width() / 2, y});
            vttest::settle();
            const std::string at = std::string(code) + ", pointer at " + std::to_string(y) + ": \"" +
                                   tag->text().toStdString() + "\"";
            if (!tag->isVisible() || tag->parentWidget() != m) {
                faults += "\n  " + at + " no tag on the price pane";
                continue;
            }
            const QRect shown = QRect(tag->mapTo(&page, QPoint(0, 0)), tag->size()) &
                                QRect(m->mapTo(&page, QPoint(0, 0)), m->size());
            if (shown.width() < tag->width())
                faults += "\n  " + at + " cut at the pane's edge";
            for (const std::string &problem : vttest::legibilityProblems(&page))
                if (problem.find("Label_Y") != std::string::npos)
                    faults += "\n  " + at + " " + problem;
        }
    }
    w->StopViewWorkers();
    EXPECT_EQ(faults, "");
}

} // namespace

namespace {

// A round of every period brings 3分 back with as many bars in view and candles as wide as it had,
// though the daily bars are fewer than the window holds.
TEST_P(SectorTipMotion, EveryPeriodKeepsTheBarsInView)
{
    auto view = [&] {
        const TChartAxis *b = w->core->charts[0]->bottomAxis();
        return std::make_pair(b->maximum() - b->minimum(), w->core->Series_K->candleWidth);
    };
    const auto before = view();
    ASSERT_EQ(before.first, 119) << "the newest 120 bars";
    for (QPushButton *b : w->PeriodButtons)
        waitForAPass([&] { b->click(); });
    waitForAPass([&] { w->PeriodButtons[1]->click(); }); // 3分
    EXPECT_EQ(view(), before) << "bars in view less one, and the candles' width";
    w->StopViewWorkers();
}

} // namespace
