// Chart_M's overlays on rendered images: the last-price marker, the support and resistance levels
// and the gold lines, each only when switched on, none before the window's first show.
#include "klinetestdata.h"

#include "kline/Klinecore.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace klinetest;

namespace {

class KlineOverlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        theme = makeTheme();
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

} // namespace
