// Offscreen six-pane K-line layout at 1600 x 900: 10,000 bars held, 500 in view, the series
// kinds of a full indicator group. Measures a full redraw of all panes and a cursor move.
#include "chart/Chart.h"
#include "chart/SeriesKinds.h"
#include "bench/guibenchmain.h"

#include <QApplication>
#include <QPainter>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Builds one fixed six-pane chart window filled with synthetic data and times how long it takes to
// redraw. The layout is created on the first call of layout() and then shared by the three
// benchmarks, so construction and filling stay out of the timed loops. Its constructor makes panes
// and cursors first, lets fill() add series and data to them, then shows the window and narrows
// the time axes to the last bars. The redraw benchmarks invalidate a pane before rendering its
// picture, while the cursor benchmark relies on pictures already rendered and reports an error if
// pane 0 had to render again.
constexpr int kBars = 10000;
constexpr int kVisible = 500;

// The vectors hold plain pointers; the box layout makes the panes children of window, which
// therefore owns them. The position in panes is the pane number used throughout: 0 is the main
// pane, 5 the signal pane.
struct Layout {
    QWidget window;
    std::vector<TChart *> panes;
    std::vector<TCursorTool *> cursors;
    QImage target{1600, 900, QImage::Format_ARGB32_Premultiplied};

    Layout()
    {
        window.resize(1600, 900);
        auto *box = new QVBoxLayout(&window);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(1);
        for (int i = 0; i < 6; ++i) {
            auto *c = new TChart(&window);
            c->setColor(QColor(16, 16, 16));
            c->setMargins(5, i == 0 ? 15 : 16, 6, 1);
            c->rightAxis()->setLabelsSize(37);
            c->rightAxis()->labelsFont().color = Qt::lightGray;
            c->rightAxis()->gridPen().color = QColor(60, 60, 60);
            c->bottomAxis()->setVisible(i == 5);
            c->bottomAxis()->gridPen().visible = false;
            c->leftAxis()->setVisible(false);
            // Two extra 0 to 100 axes per pane, reached later through make()'s custom index 0 or
            // 1. fill() widens those of pane 3, whose values swing far past 100.
            for (int k = 0; k < 2; ++k) {
                TChartAxis *a = c->addCustomAxis();
                a->setOtherSide(true);
                a->setStartPosition(1);
                a->setEndPosition(99);
                a->setLabelsSize(33);
                a->setValueFormat("###0.0");
                a->gridPen().visible = false;
                a->setMinMax(0, 100);
            }
            // Stretch 4 against five times 1 gives the main pane 4 of 9 shares: of the 895 pixels
            // left after five 1-pixel gaps, about 398, unless a size limit interferes.
            box->addWidget(c, i == 0 ? 4 : 1);
            panes.push_back(c);
            auto *cur = new TCursorTool(c);
            cur->setParentChart(c);
            cur->setStyle(i == 0 ? cssBoth : cssVertical);
            cursors.push_back(cur);
        }
        // Needs all panes and cursors in place, since fill() indexes both vectors.
        fill();
        // Must be set before show(), which then runs the layout and gives the panes their sizes
        // without a window appearing.
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        for (int i = 0; i < 6; ++i) {
            // Bar numbers serve as x values and both ends are included, so 9500 to 9999 is exactly
            // 500 bars.
            panes[size_t(i)]->bottomAxis()->setMinMax(kBars - kVisible, kBars - 1);
            panes[size_t(i)]->bottomAxis()->setMinimumOffset(3);
            panes[size_t(i)]->bottomAxis()->setMaximumOffset(3);
        }
    }

    template <class S>
    S *make(int pane, TVertAxis axis = aRightAxis, int custom = -1)
    {
        // A custom index of 0 or more wins over the axis argument, so the aRightAxis passed along
        // with it has no effect.
        auto *s = new S(panes[size_t(pane)]);
        s->setParentChart(panes[size_t(pane)]);
        if (custom >= 0)
            s->setCustomVertAxis(panes[size_t(pane)]->customAxis(custom));
        else
            s->setVertAxis(axis);
        return s;
    }

    // Meant to run once per layout: a second call would add another full set of series.
    void fill()
    {
        std::vector<double> close(kBars);
        double p = 3500;
        for (int i = 0; i < kBars; ++i) {
            // A sum of sine and cosine steps gives the same prices on each run and swings within
            // bounds instead of drifting away. The first step adds 0 + 4, so close[0] is 3504.
            p += std::sin(i * 0.05) * 6 + std::cos(i * 0.013) * 4;
            close[size_t(i)] = p;
        }
        const QColor up(255, 40, 40), down(0, 200, 230);
        QPixmap icon(12, 12);
        icon.fill(Qt::yellow);
        // Main pane: background band, candles, six averages, DKX, signal pictures.
        auto *bg = make<TAreaSeries>(0, aRightAxis, 0);
        bg->setTag(-1);
        bg->pen().visible = false;
        bg->setColorEachPoint(true);
        auto *k = make<TCandleSeries>(0);
        k->pen().visible = false;
        // Colours each candle by writing the same colour to both the up and down fields. The
        // lambda outlives fill(), so it works from its arguments alone; using the locals up and
        // down through the reference capture would leave dangling references.
        k->onGetPointerStyle = [&](TChartSeries *s, int i) {
            auto *c = static_cast<TCandleSeries *>(s);
            QColor col = c->closeValues()[size_t(i)] >= c->openValues()[size_t(i)] ? QColor(255, 40, 40)
                                                                                   : QColor(0, 200, 230);
            c->upCloseColor = c->downCloseColor = col;
            return psRectangle;
        };
        std::vector<TLineSeries *> ma;
        for (int m = 0; m < 6; ++m)
            ma.push_back(make<TLineSeries>(0));
        auto *dkx = make<TLineSeries>(0);
        dkx->pen().width = 2;
        auto *lng = make<TImagePointSeries>(0), *sht = make<TImagePointSeries>(0);
        lng->setPicture(icon);
        sht->setPicture(icon);
        lng->pointer().horizSize = lng->pointer().vertSize = 6;
        sht->pointer().horizSize = sht->pointer().vertSize = 6;
        // Volume pane.
        auto *vol = make<TVolumeSeries>(1);
        vol->pen().width = 3;
        auto *volMa = make<TLineSeries>(1);
        // MACD pane: two lines, a histogram and value marks every 6th point.
        auto *dif = make<TLineSeries>(2), *dea = make<TLineSeries>(2);
        auto *hist = make<TVolumeSeries>(2);
        hist->useOrigin = true;
        hist->pen().width = 2;
        dea->marks().visible = true;
        dea->marks().drawEvery = 6;
        // Money-flow pane: three lines on three axes and their change bars.
        std::vector<TLineSeries *> flow{make<TLineSeries>(3), make<TLineSeries>(3, aRightAxis, 0),
                                        make<TLineSeries>(3, aRightAxis, 1)};
        // Entry m here sits on the same axis as flow[m], so a line and its bars share one scale.
        std::vector<THighLowSeries *> steps{make<THighLowSeries>(3), make<THighLowSeries>(3, aRightAxis, 0),
                                            make<THighLowSeries>(3, aRightAxis, 1)};
        // EXHY-like pane: two transparent areas, a range line, a dotted line, two volume sets.
        auto *a1 = make<TAreaSeries>(4), *a2 = make<TAreaSeries>(4);
        a1->useOrigin = a2->useOrigin = true;
        a1->transparency = a2->transparency = 50;
        a1->pen().visible = a2->pen().visible = false;
        auto *rng = make<THighLowSeries>(4);
        auto *dotted = make<TLineSeries>(4);
        dotted->pen().style = Qt::DotLine;
        auto *v5 = make<TVolumeSeries>(4), *v6 = make<TVolumeSeries>(4);
        v5->useOrigin = v6->useOrigin = true;
        // The values run from 120 down to 102 for v5 and from -120 up to -108 for v6, so each set
        // starts at its origin and points towards the middle of the pane.
        v5->origin = 120;
        v6->origin = -120;
        // Signal pane: point series, bars and a band.
        std::vector<TPointSeries *> pts;
        for (int m = 0; m < 8; ++m) {
            auto *ps = make<TPointSeries>(5);
            ps->pointer().style = m >= 6 ? (m == 6 ? psDownTriangle : psTriangle) : psRectangle;
            ps->pointer().pen.visible = false;
            ps->pointer().horizSize = 2;
            ps->pointer().vertSize = 5;
            pts.push_back(ps);
        }
        auto *bars = make<TBarSeries>(5);
        bars->pen().visible = false;
        auto *band = new TColorBandTool(panes[5]);
        band->setParentChart(panes[5]);
        band->axis = panes[5]->rightAxis();
        band->startValue = 2;
        band->endValue = 3;

        // Paired with the endUpdate() loop at the end, so the bulk adding and the axis ranges fall
        // within one update.
        for (TChart *c : panes)
            c->beginUpdate();
        // Seeding the averages with the first close makes row 0 leave them unchanged, with no
        // warm-up jump from zero.
        std::vector<double> ema(6, close[0]);
        double dk = close[0], d1 = 0, d2 = 0;
        for (int i = 0; i < kBars; ++i) {
            // Each bar opens at the previous close. Bar 0 has none and opens at its own: open and
            // close 3504, high 3507, low 3501, counted as rising.
            const double c = close[size_t(i)], o = i ? close[size_t(i - 1)] : c;
            const double hi = std::max(o, c) + 3, lo = std::min(o, c) - 3;
            // The LL keeps the sum in 64 bits, as the value is beyond a 32-bit int.
            const QString t = QString::number(2401010900LL + i);
            const bool rise = c >= o;
            // The colour flips about every 314 bars (pi / 0.01). In view it changes once, at bar
            // 9739.
            bg->addXY(i, 100, t, std::sin(i * 0.01) > 0 ? QColor(60, 0, 0) : QColor(0, 50, 0));
            k->addOHLC(o, hi, lo, c);
            const int periods[6] = {5, 10, 20, 30, 60, 120};
            for (int m = 0; m < 6; ++m) {
                // Exponential average with weight 2 / (n + 1): a third for period 5, about 0.0165
                // for period 120.
                ema[size_t(m)] += (c - ema[size_t(m)]) * 2.0 / (periods[m] + 1);
                ma[size_t(m)]->addXY(i, ema[size_t(m)], t);
            }
            dk += (c - dk) * 0.05;
            dkx->addXY(i, dk, t, c >= dk ? Qt::magenta : Qt::green);
            // Bars without a signal still get a point, at -100, far below the pane's 3300 to 3800
            // range, which keeps point indexes equal to bar numbers. In view, bars 9506, 9603,
            // 9700, 9797, 9894 and 9991 carry a real one.
            lng->addXY(i, i % 97 == 0 ? lo - 5 : -100, t);
            sht->addXY(i, i % 89 == 0 ? hi + 5 : -100, t);
            const double v = 1000 + 500 * std::sin(i * 0.3);
            vol->addXY(i, v, t, rise ? up : down);
            volMa->addXY(i, 1000 + 200 * std::sin(i * 0.05), t);
            d1 += (c - o - d1) * 0.2;
            d2 += (d1 - d2) * 0.2;
            dif->addXY(i, d1, t);
            dea->addXY(i, d2, t);
            hist->addXY(i, (d1 - d2) * 2, t, d1 >= d2 ? up : down);
            for (int m = 0; m < 3; ++m) {
                const double val = std::sin(i * 0.02 + m) * 1000;
                flow[size_t(m)]->addXY(i, val, t);
                steps[size_t(m)]->addHighLow(i, val, val - 20, t, m ? up : down);
            }
            a1->addXY(i, 50 + 40 * std::sin(i * 0.04), t, Qt::blue);
            a2->addXY(i, -50 + 40 * std::cos(i * 0.04), t, Qt::red);
            rng->addHighLow(i, 8, -8, t);
            dotted->addXY(i, 30 * std::sin(i * 0.1), t);
            v5->addXY(i, 120 - (i % 7) * 3, t);
            v6->addXY(i, -120 + (i % 5) * 3, t);
            for (int m = 0; m < 8; ++m)
                pts[size_t(m)]->addXY(i, (i + m) % 3 == 0 ? m % 7 : -10, t, m % 2 ? up : down);
            bars->addXY(i, (i % 10) / 3.0, t, Qt::darkYellow);
        }
        for (int i = 0; i < 6; ++i) {
            cursors[size_t(i)]->setSeries(panes[size_t(i)]->series(0));
            cursors[size_t(i)]->setActive(true);
        }
        // Fixed ranges hold the scale still whatever the data does, and they push the -100 and -10
        // filler points out of sight.
        panes[0]->rightAxis()->setMinMax(3300, 3800);
        panes[1]->rightAxis()->setMinMax(0, 1600);
        panes[2]->rightAxis()->setMinMax(-10, 10);
        panes[3]->rightAxis()->setMinMax(-1000, 1000);
        panes[3]->customAxis(0)->setMinMax(-1000, 1000);
        panes[3]->customAxis(1)->setMinMax(-1000, 1000);
        panes[4]->rightAxis()->setMinMax(-130, 130);
        panes[5]->rightAxis()->setMinMax(-0.5, 7.5);
        for (TChart *c : panes)
            c->endUpdate();
    }

    // What the screen gets: every pane painted into the window's backing image.
    void paintAll()
    {
        // pos() is relative to the window and target has the window's size, so panes land where
        // they would on screen. Passing DrawChildren alone leaves out the window background that
        // render() draws by default.
        QPainter p(&target);
        for (TChart *c : panes)
            c->render(&p, c->pos(), QRegion(), QWidget::DrawChildren);
    }
};

Layout &layout()
{
    // Built on first use because widgets need a running QApplication, which does not exist during
    // static initialisation. The object is never deleted, so no widget is destroyed after the
    // application at exit.
    static Layout *l = new Layout;
    return *l;
}

void BM_FullRedraw(benchmark::State &state)
{
    Layout &l = layout();
    for (auto _ : state) {
        for (TChart *c : l.panes) {
            c->invalidate();
            c->renderPicture();
        }
        l.paintAll();
    }
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// One pane alone, to see where a full redraw goes.
void BM_PaneRedraw(benchmark::State &state)
{
    Layout &l = layout();
    TChart *c = l.panes[size_t(state.range(0))];
    for (auto _ : state) {
        c->invalidate();
        c->renderPicture();
    }
}
// The argument is the pane index, both ends included, so the range must match the size of panes.
// The copy into target is not timed here, unlike in the full redraw.
BENCHMARK(BM_PaneRedraw)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

void BM_CursorMove(benchmark::State &state)
{
    Layout &l = layout();
    l.paintAll(); // pictures cached
    double x = kBars - kVisible;
    // Read after the first paint, so that rendering the pictures initially does not count as a
    // redraw.
    const int rendersBefore = l.panes[0]->pictureRenders();
    for (auto _ : state) {
        // Steps one bar at a time from 9501 to 9998, then wraps to 9500, so the cursor stays
        // within the visible range however many iterations run.
        x = x >= kBars - 2 ? kBars - kVisible : x + 1;
        // the moved cursor and the others kept on the same bar
        for (TCursorTool *t : l.cursors)
            t->setXValue(x);
        l.paintAll();
    }
    if (l.panes[0]->pictureRenders() != rendersBefore)
        state.SkipWithError("a cursor move redrew the series");
}
BENCHMARK(BM_CursorMove)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    return vtbench::runWidgetBenchmarks(argc, argv);
}
