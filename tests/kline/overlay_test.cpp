// Chart_M's overlays on rendered images: the last-price marker, the support and resistance levels
// and the gold lines, each only when switched on, none before the window's first show.
#include "klinetestdata.h"

#include "app/audit/Audit.h"
#include "kline/Klinecore.h"
#include "tests/support/Spin.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace klinetest;

namespace {

class KlineOverlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        theme = distinctTheme();
        theme.label_bt = QColor(1, 2, 250);
        theme.gray_color = QColor(3, 250, 4);
        TKlineEnv env;
        env.theme = &theme;
        env.levels = [this](const std::string &key) -> const std::vector<double> * {
            asked = key;
            return key == "rb" ? &levels : nullptr;
        };
        core = std::make_unique<TKlineCore>(TKlineSettings{}, env);
        core->resize(1000, 805);
        core->indicatorGroups = makeGroups();
        core->groupKey = "G2";
        core->RebuildMainSeries();
        core->LoadIndicators("G2");
        core->priceFormat = "0";
        core->shownOnce = true;
        TKlinePassInput in;
        in.code = "rb2405";
        in.period = "min3";
        in.groupKey = "G2";
        in.groups = &core->indicatorGroups;
        in.signalMarks = true;
        core->SetPass(ComputeKlinePass(makeBars(300), in));
        core->DrawSeries();
        for (TChart *c : core->charts)
            c->layoutAxes();
        core->AdaptChart();
        for (TChart *c : core->charts)
            c->layoutAxes();
        const TChartAxis *a = core->charts[0]->rightAxis();
        levels = {(a->minimum() + a->maximum()) / 2, a->maximum() + 1000};
    }

    QImage render() { return core->charts[0]->renderToImage(); }

    static int countOnRow(const QImage &img, int y, int from, int to, const QColor &c)
    {
        int n = 0;
        for (int x = std::max(0, from); x < std::min(img.width(), to); ++x)
            n += QColor(img.pixel(x, y)) == c;
        return n;
    }

    static int differing(const QImage &a, const QImage &b)
    {
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                n += a.pixel(x, y) != b.pixel(x, y);
        return n;
    }

    TThemeColors theme;
    std::vector<double> levels;
    std::string asked;
    std::unique_ptr<TKlineCore> core;
};

TEST_F(KlineOverlay, LastPriceMarkerAndLevels)
{
    TChart *m = core->charts[0];
    const QImage img = render();
    EXPECT_EQ(asked, "rb") << "levels by the code's first two characters";
    const int y = m->rightAxis()->calcYPosValue(levels[0]);
    EXPECT_GT(countOnRow(img, y, 47, m->width() - 50, theme.label_bt), 20) << "the dotted level line";
    const int yp = m->rightAxis()->calcYPosValue(core->Series_K->closeValues().back());
    EXPECT_EQ(QColor(img.pixel(m->width() - 43, yp)), theme.gray_color) << "the last-price box's left edge";

    core->showLevels = false;
    m->invalidate();
    EXPECT_EQ(countOnRow(render(), y, 47, m->width() - 50, theme.label_bt), 0);
}

// The crosshair's value read-out is opaque and stands on the price axis at the mouse height: where
// it meets the last-price box, the box gives way instead of showing a sliver under it, and comes
// back once the read-out moves on.
TEST_F(KlineOverlay, LastPriceMarkerGivesWayToTheValueReadout)
{
    TChart *m = core->charts[0];
    const int yp = m->rightAxis()->calcYPosValue(core->Series_K->closeValues().back());
    const int edge = m->width() - 43;
    auto boxShown = [&] { return QColor(render().pixel(edge, yp)) == theme.gray_color; };
    ASSERT_TRUE(boxShown());
    core->ToggleCrosshair();
    ASSERT_TRUE(core->CrosshairOn());
    const int h = core->Label_Y->height();
    const struct Case {
        const char *name;
        int y;
        bool shown;
    } cases[] = {
        {"two rows over the box's foot", yp + 8 - 2, false},
        {"on the price", yp - h / 2, false},
        {"clear above", yp - 9 - h - 2, true},
        {"clear below", yp + 10, true},
        {"one row over its top", yp - 9 - h + 2, false},
    };
    for (const Case &c : cases) {
        core->Biaozhu(m, m->width() / 2, c.y);
        ASSERT_TRUE(core->Label_Y->isVisibleTo(m)) << c.name;
        EXPECT_EQ(boxShown(), c.shown) << c.name;
    }
    core->Biaozhu(m, m->width() / 2, yp);
    ASSERT_FALSE(boxShown());
    core->HideCrosshair();
    EXPECT_TRUE(boxShown()) << "the crosshair off";
}

TEST_F(KlineOverlay, GoldLinesOnlyWhenSwitchedOn)
{
    const TKlinePass &p = *core->Pass();
    int marked = 0;
    for (size_t i = 2; i < p.signalMarkLines.HighMarks.size(); ++i)
        marked += p.signalMarkLines.HighMarks[i] > 0 || p.signalMarkLines.LowMarks[i] > 0;
    ASSERT_GT(marked, 0);
    const QImage off = render();
    core->showGoldLines = true;
    core->charts[0]->invalidate();
    EXPECT_GT(differing(off, render()), 50);
}

TEST_F(KlineOverlay, NothingBeforeTheFirstShow)
{
    const QImage shown = render();
    core->shownOnce = false;
    core->charts[0]->invalidate();
    const QImage before = render();
    EXPECT_GT(differing(shown, before), 50);
    const int yp = core->charts[0]->rightAxis()->calcYPosValue(core->Series_K->closeValues().back());
    EXPECT_NE(QColor(before.pixel(core->charts[0]->width() - 43, yp)), theme.gray_color);
}

// The K-line panes as they stand at the smallest main window (1024 x 600), shown on their own.
class KlineOverlaySmall : public ::testing::Test {
protected:
    void SetUp() override
    {
        (void)vt::audit::WindowWatch::instance();
        theme = distinctTheme();
        TKlineEnv env;
        env.theme = &theme;
        env.levels = [this](const std::string &) { return &levels; };
        core = std::make_unique<TKlineCore>(TKlineSettings{}, env);
        core->setObjectName(QStringLiteral("KlineSmall"));
        core->setWindowTitle(QStringLiteral("K线"));
        core->indicatorGroups = makeGroups();
        core->groupKey = "G6";
        core->RebuildMainSeries();
        core->LoadIndicators("G6");
        core->priceFormat = "0";
        core->ApplyPaneTheme(1.0);
        core->resize(508, 462);
        core->SetChartCount(6);
        core->show();
        core->shownOnce = true;
        TKlinePassInput in;
        in.code = "rb2405";
        in.period = "min3";
        in.groupKey = "G6";
        in.groups = &core->indicatorGroups;
        core->SetPass(ComputeKlinePass(makeBars(300), in));
        core->DrawSeries();
        for (TChart *c : core->charts)
            c->layoutAxes();
        core->AdaptChart();
        core->ShowLabelAt(299);
        vttest::spinUntil([] { return false; }, 50);
    }

    // The audit's faults of this window: texts crossed by a line or covered by a box the panes drew.
    std::vector<std::string> overdrawn()
    {
        for (TChart *c : core->charts)
            c->invalidate();
        std::vector<std::string> out;
        for (const vt::audit::Fault &f : vt::audit::runAudit({}).faults)
            if (f.windowName == core->objectName() && (f.detail.startsWith(QStringLiteral("crossed by")) ||
                                                       f.detail.startsWith(QStringLiteral("covered by"))))
                out.push_back(f.widget.toStdString() + " \"" + f.text.toStdString() + "\": " + f.detail.toStdString());
        return out;
    }

    TThemeColors theme;
    std::vector<double> levels;
    std::unique_ptr<TKlineCore> core;
};

// Lines drawn over the price pane (the price line, a support or resistance level, the value
// axis' line) stop at the legend strip, which has its ground; the legend stays readable wherever the
// price and the levels stand.
TEST_F(KlineOverlaySmall, LinesOverThePricePaneLeaveTheLegendReadable)
{
    TChart *m = core->charts[0];
    TChartAxis *a = m->rightAxis();
    const double lo = a->minimum(), hi = a->maximum(), last = core->Series_K->closeValues().back();
    const int strip = core->legendStrips[0]->height();
    // The value at pixel row y of the pane under the current window.
    const auto valueAt = [&](int y) { return a->calcPosPoint(y); };
    const struct Case {
        const char *name;
        std::function<void()> set;
    } cases[] = {
        {"the newest bar in view", [] {}},
        {"a level at the legend's height", [&] { levels = {valueAt(strip / 2)}; }},
        {"a level at the last price", [&] { levels = {last}; }},
        {"the window scrolled below the price: its line at the legend",
         [&] {
             levels.clear();
             // The price 7 rows from the pane's top: the window's top a little under it.
             const double perRow = (hi - lo) / std::max(1, a->iEndPos() - a->iStartPos());
             const double top = last + (7 - a->iStartPos()) * perRow;
             a->setMinMax(top - (hi - lo), top);
         }},
    };
    for (const Case &c : cases) {
        c.set();
        const auto faults = overdrawn();
        EXPECT_TRUE(faults.empty()) << c.name << ::testing::PrintToString(faults);
    }
}

// The last-price marker's box stands on the value axis: the labels it meets give way where they
// are drawn, the end labels slid inside the pane included, wherever the price stands in the window.
TEST_F(KlineOverlaySmall, NoValueLabelUnderTheLastPriceBox)
{
    TChart *m = core->charts[0];
    TChartAxis *a = m->rightAxis();
    const double lo = a->minimum(), hi = a->maximum(), last = core->Series_K->closeValues().back();
    const int rows = a->iEndPos() - a->iStartPos();
    int checked = 0;
    for (int k = 0; k <= rows; ++k) {
        // The window moved so that the price stands k rows above its foot.
        const double perRow = (hi - lo) / std::max(1, rows);
        a->setMinMax(last - k * perRow, last + (rows - k) * perRow);
        m->layoutAxes();
        QRect box;
        QString price;
        ASSERT_TRUE(core->LastPriceMarker(m, box, price));
        for (const TAxisShownLabel &l : a->shownLabels()) {
            ++checked;
            EXPECT_FALSE(l.box.intersects(box))
                << "price " << k << " rows up: label " << l.text.toStdString() << " under the box";
        }
    }
    EXPECT_GT(checked, rows) << "labels were shown";
    EXPECT_TRUE(overdrawn().empty()) << ::testing::PrintToString(overdrawn());
}

} // namespace
