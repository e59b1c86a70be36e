// Each series kind and tool drawn offscreen to a PNG under the build folder, checked by a few
// pixel probes for colour, position and clipping (no text is probed: fonts differ).
#include "chart/Chart.h"
#include "chart/SeriesKinds.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "tests/support/PanelPixels.h"

namespace {

// The palette is picked so that two different colours here differ by more than 40 in at least one
// channel, which is the default tolerance of near(). Gold and red, for example, are 10 apart in
// red but 180 apart in green. A new colour has to keep that distance, or a probe could pass on the
// wrong one.
const QColor kBack(255, 255, 255);
const QColor kRed(220, 0, 0), kBlue(0, 0, 220), kGreen(0, 160, 0), kGold(230, 180, 0), kCyan(0, 190, 190);

// Chart 200 x 150 with 20-pixel margins and hidden axes: the plot is (20, 20, 160, 110);
// the bottom axis runs 0 .. 10, the left one 0 .. 100.
struct Scene {
    // The constructor ends with layoutAxes() so that x() and y() give usable pixels before
    // anything is drawn. One unit of the bottom axis is about 16 pixels and ten units of the left
    // axis are about 11, which is what the small pixel offsets in the cases are measured against.
    // Both axes have fixed limits, so the points added by a case do not move the scale.
    TChart chart;
    Scene()
    {
        chart.resize(200, 150);
        chart.setMargins(20, 20, 20, 20);
        chart.setColor(kBack);
        for (TChartAxis *a : {chart.leftAxis(), chart.rightAxis(), chart.topAxis(), chart.bottomAxis()}) {
            a->setVisible(false);
            // A hidden axis still has its own grid pen, so the grid is switched off separately. A
            // grid line could otherwise run through a probe that expects plain background.
            a->gridPen().visible = false;
        }
        chart.bottomAxis()->setMinMax(0, 10);
        chart.leftAxis()->setMinMax(0, 100);
        chart.layoutAxes();
    }
    int x(double v) const { return chart.bottomAxis()->calcXPosValue(v); }
    int y(double v) const { return chart.leftAxis()->calcYPosValue(v); }
};

// A position in image pixels, with y growing downwards, and the colour expected there. The cases
// fill it by position as {x, y, colour}, so the order of the fields matters.
struct Probe {
    int x, y;
    QColor color;
    bool equal = true; // false: the pixel must differ from color
};

// The build function fills the scene and returns the probes for it. The name serves twice, as the
// PNG's file name and as the test's name, so it must be unique and hold just letters, digits and
// underscores.
struct RenderCase {
    const char *name;
    std::function<std::vector<Probe>(Scene &)> build;
};

// Compares channel by channel instead of exactly, since antialiased edges and rounded blends shift
// a colour a little. With the default of 40, (237, 127, 127) matches a pixel of (238, 128, 128)
// but not plain red.
bool near(QColor a, QColor b, int tol = 40)
{
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
           std::abs(a.blue() - b.blue()) <= tol;
}

class RenderKinds : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderKinds, DrawsWhereAndHowItShould)
{
    const RenderCase &c = GetParam();
    Scene s;
    // The probes are turned into pixels here, before the chart is drawn. A case that changes axis
    // limits or what takes room around the plot must therefore call layoutAxes() itself before it
    // asks for x() or y(), as the horizontal bar and grid band cases do.
    std::vector<Probe> probes = c.build(s);
    s.chart.layoutAxes();
    QImage img = s.chart.renderToImage();
    // An assertion that ends the test, because reading pixels from a null image would give nothing
    // worth comparing.
    ASSERT_FALSE(img.isNull());
    const QString dir = QString(VT_BINARY_DIR) + "/chart_png";
    // QImage::save() does not create folders, so the path is made first; mkpath() also succeeds
    // when the folder is already there. The picture is written before the probes are checked, so
    // it can be looked at when one of them fails.
    QDir().mkpath(dir);
    img.save(dir + "/" + c.name + ".png");
    for (size_t i = 0; i < probes.size(); ++i) {
        const Probe &p = probes[i];
        const QColor got = img.pixelColor(p.x, p.y);
        if (p.equal)
            EXPECT_TRUE(near(got, p.color)) << c.name << " probe " << i << " at (" << p.x << "," << p.y << ") got "
                                            << got.name().toStdString() << " want " << p.color.name().toStdString();
        else
            EXPECT_FALSE(near(got, p.color, 10)) << c.name << " probe " << i << " at (" << p.x << "," << p.y
                                                 << ") must not be " << p.color.name().toStdString();
    }
}

// Shared by three cases. A candle's numbers are x, open, high, low, close: the first opens at 40
// and closes at 60, so its body spans 40 to 60 and its wicks reach 20 and 80. The second falls
// from 60 to 30 with wicks to 90 and 10. The probes at 50, 70, 45 and 15 are the middles of those
// stretches.
std::vector<Probe> candles(Scene &s, bool hollow, bool styled)
{
    auto *k = new TCandleSeries;
    k->setParentChart(&s.chart);
    k->upCloseColor = kRed;
    k->downCloseColor = kBlue;
    // Nine pixels are the centre column and four on each side, hence the probe at x(3) - 4 for the
    // left edge. For a hollow candle that edge is still red while the middle of the body shows the
    // background.
    k->candleWidth = 9;
    k->hollowUp = hollow;
    k->addCandle(3, 40, 80, 20, 60); // rising
    k->addCandle(7, 60, 90, 10, 30); // falling
    if (styled)
        k->onGetPointerStyle = [](TChartSeries *ser, int i) {
            // The handler recolours the series while it is being drawn, and the probes expect both
            // the body and the lower wick of candle 1 in green, so it has to run before either is
            // painted. Candle 0 rises and takes upCloseColor, so it stays red. The cast holds
            // because the handler is attached to a candle series.
            if (i == 1)
                static_cast<TCandleSeries *>(ser)->downCloseColor = kGreen;
            return psRectangle;
        };
    std::vector<Probe> p{
        {s.x(3), s.y(50), hollow ? kBack : kRed},   // body of the rising candle
        {s.x(3) - 4, s.y(50), kRed},                // its left edge
        {s.x(3), s.y(70), kRed},                    // upper wick
        {s.x(3) + 3, s.y(70), kBack},               // beside the wick
        {s.x(3), s.y(15), kBack},                   // below its low
        {s.x(7), s.y(45), styled ? kGreen : kBlue}, // falling body
        {s.x(7), s.y(15), styled ? kGreen : kBlue}, // lower wick
        {s.x(5), s.y(50), kBack},                   // between the candles
    };
    return p;
}

const RenderCase kCases[] = {
    {"candle", [](Scene &s) { return candles(s, false, false); }},
    {"candle_hollow", [](Scene &s) { return candles(s, true, false); }},
    {"candle_styled", [](Scene &s) { return candles(s, false, true); }},
    {"line_gap_and_colours",
     [](Scene &s) {
         // A segment takes the colour of the point it ends at. Points 8 to 10 are red, so the
         // segment from 7 to 8 is red as well, and the probe at 8.5 lies on the one ending at 9.
         // An invalid QColor() means the series' own green. The null at 5 removes the segments on
         // both sides of it.
         auto *l = new TLineSeries;
         l->setParentChart(&s.chart);
         l->setColor(kGreen);
         l->pen().width = 3;
         for (int i = 0; i <= 10; ++i)
             i == 5 ? l->addNull(i) : l->addXY(i, 50, "", i >= 8 ? kRed : QColor());
         return std::vector<Probe>{
             {s.x(1.5), s.y(50), kGreen},
             {s.x(5), s.y(50), kBack},  // the null point leaves a gap
             {s.x(8.5), s.y(50), kRed}, // segment ending at a red point
             {s.x(1.5), s.y(60), kBack},
         };
     }},
    {"line_clipped_to_plot",
     [](Scene &s) {
         auto *l = new TFastLineSeries;
         l->setParentChart(&s.chart);
         l->setColor(kBlue);
         l->pen().width = 3;
         l->addXY(-5, 50);
         l->addXY(1, 50);
         // The value 110 lies about 11 pixels above the plot, still inside the 20-pixel top margin
         // and so inside the image. Without clipping, the line would show at that probe. The point
         // at -5 falls left of the image, but its segment to x = 1 crosses the left margin at x =
         // 5, where nothing may be drawn.
         l->addXY(2, 110); // above the window: would run through the top margin
         l->addXY(4, 110);
         return std::vector<Probe>{
             {s.x(3), s.y(110), kBack},  // the top margin stays clean
             {s.x(0.5), s.y(50), kBlue}, // inside the plot the line is drawn
             {5, s.y(50), kBack},        // left margin: the point at -5 is cut off
         };
     }},
    {"area_origin_transparency",
     [](Scene &s) {
         auto *a = new TAreaSeries;
         a->setParentChart(&s.chart);
         a->setColor(kRed);
         a->useOrigin = true;
         a->origin = 20;
         // Half transparent over white gives the mean of the two colours: red 220 and 255 make
         // 237, and 0 and 255 make 127. The blue points give the same numbers in the other order.
         // The pen is hidden so that no outline disturbs the blend.
         a->transparency = 50;
         a->pen().visible = false;
         for (int i = 0; i <= 10; ++i)
             a->addXY(i, 60, "", i > 6 ? kBlue : QColor());
         return std::vector<Probe>{
             {s.x(3), s.y(40), QColor(237, 127, 127)}, // half red over white
             {s.x(3), s.y(70), kBack},                 // above the line
             {s.x(3), s.y(10), kBack},                 // below the origin
             {s.x(9), s.y(40), QColor(127, 127, 237)}, // per-point colour
         };
     }},
    {"volume_sticks",
     [](Scene &s) {
         // Each stick runs from the origin to its value, so with an origin of 50 the value 90
         // draws upwards and 10 draws downwards. The probe at (2, 40) would be red if the first
         // stick started from the bottom of the axis instead.
         auto *v = new TVolumeSeries;
         v->setParentChart(&s.chart);
         v->pen().width = 3;
         v->useOrigin = true;
         v->origin = 50;
         v->addXY(2, 90, "", kRed);
         v->addXY(4, 10, "", kBlue);
         return std::vector<Probe>{
             {s.x(2), s.y(70), kRed},
             {s.x(2), s.y(40), kBack}, // nothing below the origin for a rising stick
             {s.x(4), s.y(30), kBlue},
             {s.x(3), s.y(70), kBack},
         };
     }},
    {"bar_width_offset",
     [](Scene &s) {
         auto *b = new TBarSeries;
         b->setParentChart(&s.chart);
         b->barWidthPercent = 50;
         b->pen().visible = false;
         // The other points are zero and leave nothing to see, but they put neighbours one unit,
         // about 16 pixels, from point 5. A bar of 50 percent then reaches about 4 pixels to each
         // side. The last probe is 0.45 units or about 7 pixels from the centre, within the slot
         // of point 5 but past its bar.
         for (int i = 0; i <= 10; ++i)
             b->addXY(i, i == 5 ? 80 : 0, "", kGold);
         return std::vector<Probe>{
             {s.x(5), s.y(40), kGold}, {s.x(5), s.y(85), kBack}, {s.x(5.45), s.y(40), kBack}, // beyond half the bar width
         };
     }},
    {"bar_outline_callback",
     [](Scene &s) {
         auto *b = new TBarSeries;
         b->setParentChart(&s.chart);
         b->barWidthPercent = 80;
         b->pen().width = 1;
         // The handler is asked for each bar and changes the series' own pen, so the colour must
         // be set before that bar's outline is drawn. Bars 2 and 7 fall on either side of the
         // switch at index 5. Their probes at 60 sit on the top edge, while the one at 30 sees the
         // gold fill.
         b->onGetBarStyle = [](TChartSeries *ser, int i) { ser->pen().color = i >= 5 ? kRed : kBlue; };
         for (int i = 0; i <= 10; ++i)
             b->addXY(i, 60, "", kGold);
         b->pen().color = kGreen; // the series' own pen: restored after drawing
         return std::vector<Probe>{{s.x(2), s.y(30), kGold}, {s.x(2), s.y(60), kBlue}, {s.x(7), s.y(60), kRed}};
     }},
    {"horizontal_bar",
     [](Scene &s) {
         s.chart.bottomAxis()->setMinMax(-10, 10);
         // Horizontal bars stand at 0, 1 and 2 on the left axis, so limits of -0.5 and 2.5 give
         // each an equal band of about 37 pixels. The layout call further down must come before
         // the probes, as x() and y() would otherwise still follow the old limits.
         s.chart.leftAxis()->setMinMax(-0.5, 2.5);
         auto *h = new THorizBarSeries;
         h->setParentChart(&s.chart);
         h->pen().visible = false;
         h->add(-6, "a", kBlue);
         h->add(8, "b", kRed);
         h->add(3, "c", kGreen);
         s.chart.layoutAxes();
         return std::vector<Probe>{
             {s.x(-3), s.y(0), kBlue}, {s.x(3), s.y(0), kBack}, // a negative bar points left only
             {s.x(6), s.y(1), kRed},   {s.x(1), s.y(2), kGreen}, {s.x(5), s.y(2), kBack},
         };
     }},
    {"high_low",
     [](Scene &s) {
         auto *h = new THighLowSeries;
         h->setParentChart(&s.chart);
         h->pen().width = 3;
         h->addHighLow(5, 80, 20, "", kCyan);
         // The marker probe is 3 pixels right of the line, beyond the 3-pixel pen, which covers
         // one pixel on each side of its centre. Cyan there can come just from the marker. The
         // matching probe at the low end expects background, as that end's marker was not switched
         // on.
         h->highPointer().visible = true; // a marker at the high end only
         h->highPointer().pen.visible = false;
         return std::vector<Probe>{{s.x(5), s.y(50), kCyan},
                                   {s.x(5), s.y(90), kBack},
                                   {s.x(5), s.y(10), kBack},
                                   {s.x(5) + 3, s.y(80) + 2, kCyan},
                                   {s.x(5) + 3, s.y(20) - 2, kBack}};
     }},
    {"points_shapes",
     [](Scene &s) {
         // The pointer's style belongs to the series, so each shape needs a series of its own. The
         // size of 6 counts from the centre to the edge, which lets the probes go 5 pixels out and
         // still be inside the rectangle's corner. The second point at -100 falls below the bottom
         // of the image.
         auto add = [&](TPointerStyle st, double x, QColor c) {
             auto *p = new TPointSeries;
             p->setParentChart(&s.chart);
             p->pointer().style = st;
             p->pointer().horizSize = 6;
             p->pointer().vertSize = 6;
             p->pointer().pen.visible = false;
             p->addXY(x, 50, "", c);
             p->addXY(x, -100, "", c); // resting value out of sight
         };
         add(psRectangle, 2, kRed);
         add(psTriangle, 5, kBlue);
         add(psDownTriangle, 8, kGreen);
         return std::vector<Probe>{
             {s.x(2) + 5, s.y(50) - 5, kRed},  // rectangle corner
             {s.x(5), s.y(50) + 5, kBlue},     // triangle is wide at the bottom
             {s.x(5) + 5, s.y(50) - 5, kBack}, // and narrow at the top
             {s.x(8), s.y(50) - 5, kGreen},    // down triangle is wide at the top
             {s.x(8) + 5, s.y(50) + 5, kBack},
         };
     }},
    {"image_points",
     [](Scene &s) {
         auto *p = new TImagePointSeries;
         p->setParentChart(&s.chart);
         QPixmap pic(8, 8);
         pic.fill(Qt::magenta);
         p->setPicture(pic);
         p->pointer().horizSize = 6;
         p->pointer().vertSize = 6;
         p->addXY(3, 50);
         p->addXY(7, 50);
         QPixmap own(8, 8);
         own.fill(kCyan);
         // A picture set for one point takes the place of the series' picture for that point, so
         // index 0 stays magenta. The probe 4 pixels right of and below the centre is just past an
         // 8-pixel picture centred at its own size, so cyan there shows that it was stretched to
         // the pointer's size.
         p->setPointPicture(1, own);
         return std::vector<Probe>{{s.x(3), s.y(50), QColor(Qt::magenta)},
                                   {s.x(7) + 4, s.y(50) + 4, kCyan},
                                   {s.x(5), s.y(50), kBack}};
     }},
    {"donut",
     [](Scene &s) {
         auto *d = new TDonutSeries;
         d->setParentChart(&s.chart);
         // Marks are hidden so that no text can fall on a probe. Two equal values give half a turn
         // each. At a radius of 50, the probes 38 pixels out are in the ring, the centre is in the
         // hole, and 60 pixels up is outside the ring but still in the image.
         d->marks().visible = false;
         d->pen().visible = false;
         d->customRadius = 50;
         d->add(1, "a", kRed);  // from 3 o'clock counter-clockwise: the top half
         d->add(1, "b", kBlue); // the bottom half
         const QPoint c = s.chart.chartRect().center();
         return std::vector<Probe>{
             {c.x(), c.y() - 38, kRed}, {c.x(), c.y() + 38, kBlue}, {c.x(), c.y(), kBack}, {c.x(), c.y() - 60, kBack}};
     }},
    {"radar_fill",
     [](Scene &s) {
         // The left axis gives the length of a spoke, so four values of 10 on a scale of 0 to 10
         // reach the full radius and make a diamond around the centre. The corner of the plot lies
         // outside the diamond. The probes use chartRect() and not y(), so no new layout is needed
         // here.
         s.chart.leftAxis()->setMinMax(0, 10);
         auto *r = new TRadarSeries;
         r->setParentChart(&s.chart);
         r->setColor(kRed);
         r->transparency = 0;
         r->showSpokeLabels = false;
         for (int i = 0; i < 4; ++i)
             r->add(10, QString::number(i));
         const QPoint c = s.chart.chartRect().center();
         return std::vector<Probe>{{c.x() + 5, c.y() + 5, kRed},
                                   {s.chart.chartRect().left() + 2, s.chart.chartRect().top() + 2, kBack}};
     }},
    {"inactive_not_drawn",
     [](Scene &s) {
         auto *b = new TBarSeries;
         b->setParentChart(&s.chart);
         // The bar would reach 90 if it were drawn, so a probe at 40 is well inside the place it
         // would fill.
         b->addXY(5, 90, "", kRed);
         b->setActive(false);
         return std::vector<Probe>{{s.x(5), s.y(40), kBack}};
     }},
    {"tools_lines_and_bands",
     [](Scene &s) {
         auto *band = new TColorBandTool;
         band->setParentChart(&s.chart);
         band->axis = s.chart.leftAxis();
         band->startValue = 20;
         band->endValue = 40;
         band->color = kGold;
         auto *line = new TColorLineTool;
         line->setParentChart(&s.chart);
         line->axis = s.chart.leftAxis();
         line->value = 70;
         line->pen.color = kBlue;
         line->pen.width = 1;
         auto *mid = new TColorLineTool;
         mid->setParentChart(&s.chart);
         mid->axis = s.chart.bottomAxis();
         // With clCenter the line stands halfway along its axis and needs no value, which is x = 5
         // on a scale of 0 to 10. Its probe is at 90, away from the band and from the blue line at
         // 70. The scene has no series, so the tools are placed by the axis limits alone.
         mid->lineStyle = clCenter;
         mid->pen.color = kGreen;
         return std::vector<Probe>{
             {s.x(2), s.y(30), kGold}, {s.x(2), s.y(50), kBack}, {s.x(2), s.y(70), kBlue}, {s.x(5), s.y(90), kGreen}};
     }},
    {"grid_band",
     [](Scene &s) {
         s.chart.leftAxis()->setVisible(true);
         s.chart.leftAxis()->setLabelsVisible(false);
         s.chart.leftAxis()->setIncrement(25);
         auto *dummy = new TLineSeries; // puts the left axis in use
         dummy->setParentChart(&s.chart);
         dummy->setActive(false);
         dummy->addXY(0, 0);
         auto *g = new TGridBandTool;
         g->setParentChart(&s.chart);
         g->axis = s.chart.leftAxis();
         g->band2.clear = false;
         g->band2.color = kCyan;
         // The left axis was made visible above, which can change the plot, so the layout is
         // renewed before the probes are worked out. Each probe is near the middle of a band: 87
         // and 37 fall in clear ones, 62 and 12 in cyan ones.
         s.chart.layoutAxes();
         // bands from the top edge: [top, 100) clear, [100, 75) cyan ... labels at 0, 25, 50, 75, 100
         return std::vector<Probe>{
             {s.x(5), s.y(87), kBack}, {s.x(5), s.y(62), kCyan}, {s.x(5), s.y(37), kBack}, {s.x(5), s.y(12), kCyan}};
     }},
    {"cursor_and_annotation",
     [](Scene &s) {
         auto *c = new TCursorTool;
         c->setParentChart(&s.chart);
         // A solid pen leaves no gaps between dashes for the probe to fall into. With the vertical
         // style the probe at x = 6 must stay white, as no horizontal line is drawn.
         c->pen.style = Qt::SolidLine;
         c->pen.color = kRed;
         c->setStyle(cssVertical);
         c->setXValue(4);
         auto *a = new TAnnotationTool;
         a->setParentChart(&s.chart);
         a->shape().color = kGold;
         a->shape().frame.visible = false;
         // The box covers x from 150 to 179 and y from 5 to 16, reaching into the top margin. The
         // two gold probes lie one pixel in from opposite corners, so they check both its place
         // and its size.
         a->setLeft(150);
         a->setTop(5);
         a->setWidth(30);
         a->setHeight(12);
         return std::vector<Probe>{
             {s.x(4), s.y(50), kRed}, {s.x(6), s.y(50), kBack}, {151, 6, kGold}, {178, 15, kGold}, {s.x(2), s.y(4), kBack}};
     }},
    {"nearest_point_marker",
     [](Scene &s) {
         auto *l = new TPointSeries;
         l->setParentChart(&s.chart);
         l->pointer().visible = false;
         l->addXY(2, 20);
         l->addXY(6, 50);
         auto *n = new TNearestTool;
         n->setParentChart(&s.chart);
         n->series = l;
         n->pen = TChartPen{kRed, 1, Qt::SolidLine, true};
         n->linePen.visible = false;
         n->size = 8;
         // The tool is moved by a direct call, so no window or event is needed; the pixel is 3
         // right of and 2 above the second point, while the first is some 64 pixels to the left.
         // The marker is an outline of radius 8: red at 8 pixels on both sides and background in
         // the middle. That is also why the points and the connecting line are hidden.
         n->mouseMove(s.x(6) + 3, s.y(50) - 2);
         return std::vector<Probe>{{s.x(6) + 8, s.y(50), kRed},
                                   {s.x(6) - 8, s.y(50), kRed},
                                   {s.x(2) + 8, s.y(20), kBack},
                                   {s.x(6), s.y(50), kBack}};
     }},
    {"legend_swatches",
     [](Scene &s) {
         s.chart.setLegendVisible(true);
         for (QColor c : {kRed, kGreen}) {
             auto *l = new TLineSeries;
             l->setParentChart(&s.chart);
             l->setTitle("t");
             l->setColor(c);
             // Both series are inactive and have no points, so the colours found can come just
             // from the legend, which must go on listing them.
             l->setActive(false);
         }
         const QRect plot = s.chart.chartRect();
         // The rows follow the legend font, so their height is measured instead of fixed. With a
         // height of 14, the probes would sit 9 and 23 pixels below the top of the plot, in the
         // middle of the first and second row.
         const int h = QFontMetrics(s.chart.legendFont().font).height();
         return std::vector<Probe>{{plot.left() + 8, plot.top() + 2 + h / 2, kRed},
                                   {plot.left() + 8, plot.top() + 2 + h + h / 2, kGreen}};
     }},
    {"after_draw_canvas",
     [](Scene &s) {
         // The canvas is to be had while the chart draws, which is why it is fetched inside the
         // handler. Both shapes lie in the margins, the line at 140 being below the plot's last
         // row, so the case also shows that the handler is not clipped to the plot. ASSERT_NE
         // leaves just the lambda, not the whole test.
         s.chart.onAfterDraw = [](TChart *chart) {
             TCanvas *c = chart->canvas();
             ASSERT_NE(c, nullptr);
             c->brush.color = kBlue;
             c->pen.visible = false;
             c->rectangle(2, 2, 12, 12);
             c->pen = TChartPen{kRed, 1, Qt::SolidLine, true};
             c->moveTo(0, 140);
             c->lineTo(199, 140);
         };
         return std::vector<Probe>{{6, 6, kBlue}, {100, 140, kRed}, {100, 141, kBack}};
     }},
};

// The third argument names each test after its case, so one picture can be run alone by a filter.
// Repeated names are refused by the framework.
INSTANTIATE_TEST_SUITE_P(Kinds, RenderKinds, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RenderMarks, DonutTextsSitInsideTheRing)
{
    Scene s;
    s.chart.resize(300, 300);
    auto *d = new TDonutSeries;
    d->setParentChart(&s.chart);
    d->customRadius = 90;
    d->pen().visible = false;
    d->marks().font.font.setPixelSize(12);
    d->marks().font.color = Qt::white;
    d->marks().arrowLength = -45; // callout distance: into the ring
    d->add(5000, QStringLiteral("A1\n5000"), kBlue);
    d->add(3000, QStringLiteral("B2\n3000"), kGreen);
    QImage img = s.chart.renderToImage();
    img.save(QString(VT_BINARY_DIR) + "/chart_png/donut_marks.png");
    // The centre is read after the chart was rendered at its new size of 300 x 300, so the
    // distances below fit the ring in the picture.
    const QPoint c = d->center();
    int inRing = 0, elsewhere = 0; // text pixels in the ring body; anything drawn off the ring
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor px = img.pixelColor(x, y);
            const double r = std::hypot(x - c.x(), y - c.y());
            // The fills are too dark to count as text: lightness is the mean of the highest and
            // lowest channel, 110 for the blue and 80 for the green, while white text has 255. The
            // strips from 42 to 48 and from 87 to 93 are left out of both counts, because the
            // ring's edges blend with the background there.
            if (r > 48 && r < 87 && px.lightness() > 200)
                ++inRing;
            else if ((r < 42 || r > 93) && px != kBack)
                ++elsewhere;
        }
    // A low limit, since the number of bright pixels depends on the font. The other count must be
    // exactly zero: one pixel of text in the hole or outside the ring is enough to fail.
    EXPECT_GT(inRing, 20);
    EXPECT_EQ(elsewhere, 0);
}

TEST(SeriesCopy, AssignLookCopiesTheLookNotThePoints)
{
    TChart a, b;
    auto *tmpl = new TFastLineSeries;
    tmpl->setParentChart(&a);
    tmpl->setColor(kRed);
    tmpl->pen().width = 2;
    tmpl->pen().cap = Qt::RoundCap;
    tmpl->setTitle("price");
    tmpl->addXY(0, 1);
    auto *copy = new TFastLineSeries;
    // The copy joins its own chart first, so the test can show that assignLook() takes colour, pen
    // and title from the template but leaves the copy on chart b and without points.
    copy->setParentChart(&b);
    copy->assignLook(*tmpl);
    EXPECT_EQ(copy->color(), kRed);
    EXPECT_EQ(copy->pen().width, 2);
    EXPECT_EQ(copy->pen().cap, Qt::RoundCap);
    EXPECT_EQ(copy->title(), "price");
    EXPECT_EQ(copy->count(), 0);
    EXPECT_EQ(copy->parentChart(), &b);
}

TEST(RenderAxes, LabelsAreaAndGridSitWhereTheModelSays)
{
    Scene s;
    TChartAxis *r = s.chart.rightAxis();
    r->setVisible(true);
    // A fixed label size keeps the plot free of font widths: 37 for the labels and 4 for the ticks
    // take 41 pixels off the right side. The final -1 in the expected value is there because
    // QRect::right() is the last column inside, so the plot ends at 138.
    r->setLabelsSize(37);
    r->setTickLength(4);
    r->setMinMax(0, 100);
    r->setIncrement(50);
    r->gridPen() = TChartPen{kGreen, 1, Qt::SolidLine, true};
    r->axisPen().color = kRed;
    auto *l = new TLineSeries;
    l->setParentChart(&s.chart);
    l->setVertAxis(aRightAxis);
    // The series puts the right axis in use, and being inactive it draws no line that could cover
    // the grid.
    l->setActive(false);
    l->addXY(0, 0);
    QImage img = s.chart.renderToImage();
    img.save(QString(VT_BINARY_DIR) + "/chart_png/axis_right.png");
    const QRect plot = s.chart.chartRect();
    EXPECT_EQ(plot.right(), 200 - 20 - 41 - 1);
    // Seven pixels below the centre keeps the probe off the level of 50, where the tick and the
    // grid line meet the axis.
    EXPECT_TRUE(near(img.pixelColor(r->posAxis(), plot.center().y() + 7), kRed));      // axis line
    EXPECT_TRUE(near(img.pixelColor(plot.left() + 30, r->calcYPosValue(50)), kGreen)); // grid at 50
    EXPECT_TRUE(near(img.pixelColor(plot.left() + 30, r->calcYPosValue(40)), kBack));

    r->setIncrement(25);
    r->setGridDrawEvery(2);   // labels at 0, 25, 50, 75, 100: grid at 0, 50, 100
    r->setGridCentered(true); // ... moved between their labels: 12.5 and 62.5
    img = s.chart.renderToImage();
    // The grid line for 50 now stands at 62.5, so 50 itself must be empty. So must 37.5, the
    // middle of the step whose grid line is skipped by drawing just every second one.
    EXPECT_TRUE(near(img.pixelColor(plot.left() + 30, r->calcYPosValue(62.5)), kGreen));
    EXPECT_TRUE(near(img.pixelColor(plot.left() + 30, r->calcYPosValue(37.5)), kBack));
    EXPECT_TRUE(near(img.pixelColor(plot.left() + 30, r->calcYPosValue(50)), kBack));
}

} // namespace

namespace {

// A chart in a window with a panel floating over it from outside the chart (a child of the window,
// as the K-line's tip is of its form), and a tag inside the chart that follows the pointer (an
// opaque label moved at each move, as the crosshair's price tag is).
struct FloatingPanelScene {
    // The window is held by value and the other widgets hang below it in Qt's parent tree, so they
    // are deleted with it and the pointers here own nothing. The scene has to stay where it was
    // built, because the mouse handler keeps its address.
    QWidget window;
    TChart *chart = nullptr;
    QLabel *tag = nullptr;
    QFrame *panel = nullptr;

    explicit FloatingPanelScene(bool panelPaintsItsGround)
    {
        window.resize(700, 420);
        auto *body = new QWidget(&window);
        body->setAutoFillBackground(true);
        body->setGeometry(window.rect());
        chart = new TChart(body);
        chart->setGeometry(body->rect());
        chart->setColor(kBack);
        auto *line = new TLineSeries;
        line->setParentChart(chart);
        line->setColor(kRed);
        for (int i = 0; i <= 200; ++i)
            line->addXY(i, 50 + 40 * std::sin(i / 9.0));
        auto *cursor = new TCursorTool;
        cursor->setParentChart(chart);
        cursor->setSeries(line);
        cursor->pen.color = kBlue;
        tag = new QLabel(QStringLiteral("0"), chart);
        tag->setAutoFillBackground(true);
        tag->setGeometry(chart->width() - 50, 0, 44, 15);
        chart->onMouseMove = [this](TChart *c, Qt::KeyboardModifiers, int, int y) {
            // The tag is kept whole inside the chart: at a height of 420 and a tag of 15, a
            // pointer at y = 415 puts it at 405. Changing the text and the place at each move
            // makes the chart repaint the strip that the tag has just left.
            tag->setText(QString::number(y));
            tag->move(c->width() - 50, std::clamp(y, 0, c->height() - tag->height()));
        };
        // Made after the body and as its sibling, so it stacks above the chart without being its
        // child. The chart's own repaints therefore happen beneath a widget it does not know.
        panel = new QFrame(&window);
        panel->setObjectName(QStringLiteral("Panel_TS"));
        panel->setFrameShape(QFrame::Box);
        panel->setAutoFillBackground(panelPaintsItsGround);
        panel->setGeometry(60, 40, 130, 190);
        for (int r = 0; r < 8; ++r)
            (new QLabel(QStringLiteral("行 %1").arg(r), panel))->setGeometry(4, 6 + r * 22, 100, 16);
        // Shown last, when the tree is complete: children made before the window appears are shown
        // with it, while ones added later would need a show() of their own.
        window.show();
        vttest::settle();
    }
};

} // namespace

// The chart's repaints under the panel (the cursor's lines, the tag's old place) are composed with
// what stands over the chart, so the window shows the panel as it paints itself at every step; a
// panel that leaves its ground to the chart is told at once.
TEST(FloatingPanel, StaysWholeWhileTheCrosshairAndItsTagMoveUnderIt)
{
    FloatingPanelScene scene(true);
    // The plot's corner is mapped to the window, because the sweep works with the window and the
    // panel and not in the chart's coordinates. Both helpers answer with a text that is empty when
    // nothing differs.
    const QRect plot(scene.chart->mapTo(&scene.window, scene.chart->chartRect().topLeft()), scene.chart->chartRect().size());
    EXPECT_EQ(vttest::sweepPast(&scene.window, scene.panel, plot, "the pointer over the chart", 100), "");

    // A counter-check: the same scene with a panel that does not fill its ground must be reported,
    // which proves that the comparison is able to fail.
    FloatingPanelScene planted(false);
    EXPECT_NE(vttest::panelAgainstItsRender(planted.panel, "a panel that leaves its ground"), "");
}
