#include "kline/Klinecore.h"

#include "common/Commfun.h"
#include "common/Commk.h"
#include "kline/Indicatorkinds.h"
#include "kline/Klinelayout.h"
#include "platform/ErrorLog.h"
#include "platform/ThreadChecks.h"
#include "viewkit/Commchart.h"

#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace {

const char *const kPaneNames[TKlineCore::kPanes] = {"M", "F1", "F2", "F3", "F4", "F5"};

} // namespace

TKlineCore::TKlineCore(const TKlineSettings &settings, const TKlineEnv &env, QWidget *parent)
    : QWidget(parent), settings_(settings), env_(env)
{
    setObjectName(QStringLiteral("Panel_M"));
    visibleBars = settings.visibleBars;
    createPanes();
}

TKlineCore::~TKlineCore()
{
    // The series are children of this widget like the charts; free them while the charts live.
    for (int id = 0; id < itNone; ++id)
        freeSeriesOf(id);
    delete Series_K;
    Series_K = nullptr;
}

namespace kline {

QString PaneAxisFormat(int id, const QString &priceFormat, double lo, double hi)
{
    const TIndicatorKind *kind = KindOf(id);
    if (kind && kind->axisLabels == TAxisLabels::Whole)
        return QStringLiteral("0");
    if (kind && kind->axisLabels == TAxisLabels::Price)
        return priceFormat;
    const double m = std::max(std::fabs(lo), std::fabs(hi));
    return std::isfinite(m) && m >= 1000 ? QStringLiteral("0") : QStringLiteral("0.00");
}

} // namespace kline

void TKlineCore::log(const std::string &tagRest) const
{
    WriteErrorLog(settings_.logPrefix + tagRest);
}

void TKlineCore::createPanes()
{
    for (int p = 0; p < kPanes; ++p) {
        const QString n = QString::fromLatin1(kPaneNames[p]);
        auto *c = new TChart(this);
        c->setObjectName(QStringLiteral("Chart_") + n);
        c->setMargins(5, p == 0 ? 15 : 16, 6, 1);
        c->rightAxis()->setLabelsSize(37);
        // The highest and lowest values stand a few pixels inside the plot: a candle's wick, the
        // signal marks above it and the line's pen are not cut at the edge under the legend strip.
        c->rightAxis()->setMaximumOffset(p == 0 ? 10 : 4);
        c->rightAxis()->setMinimumOffset(p == 0 ? 6 : 2);
        c->leftAxis()->setVisible(false);
        c->topAxis()->setVisible(false);
        for (int k = 0; k < 2; ++k) {
            TChartAxis *a = c->addCustomAxis();
            a->setLabelsSize(33);
            a->setValueFormat(QStringLiteral("###0.0"));
            a->setStartPosition(1);
            a->setEndPosition(99);
            a->gridPen().visible = false;
            a->ticksPen().visible = false;
            a->setOtherSide(true);
            a->setMaximumOffset(4);
            a->setMinimumOffset(2);
            // Shown by the indicators that draw on them (itZJ); empty axes print nothing.
            a->setVisible(false);
        }
        c->bottomAxis()->setMinMax(0, 1); // the design window; the first fit replaces it
        c->setVisible(false);
        charts[size_t(p)] = c;

        auto *strip = new QWidget(c);
        strip->setObjectName(QStringLiteral("Panel_Lab_") + n);
        strip->setGeometry(0, 0, 2000, 15);
        // The strip has its ground (the chart's colour, set with the theme): a price line, a level
        // or the value axis' line drawn over the chart stops at the legend instead of running
        // through its texts; the paint box draws the axis' separator in the strip.
        strip->setAutoFillBackground(true);
        if (Theme().form_color.isValid()) {
            QPalette ground = strip->palette();
            ground.setColor(QPalette::Window, Theme().form_color);
            strip->setPalette(ground);
        }
        legendStrips[size_t(p)] = strip;
        // The separator in line with the value axis, painted under the labels.
        auto *box = new TPaintBox(strip);
        box->setObjectName(QStringLiteral("PaintBox_") + n);
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setGeometry(strip->rect());
        box->onPaint = [this, p, n](TPaintBox *b) {
            try {
                DrawRightSeparator(b, Theme().chart_axis_color, 45);
            } catch (...) {
                if (p != 2 && p != 4)
                    log("paintbox " + n.toLower().toStdString() + ">");
            }
        };
        paintBoxes[size_t(p)] = box;
        int titleX = 4;
        if (settings_.paneHelpButtons) {
            auto *help = new QPushButton(QStringLiteral("?"), strip);
            help->setObjectName(QStringLiteral("GPButton_") + n + QStringLiteral("_help"));
            help->setFocusPolicy(Qt::NoFocus);
            help->setGeometry(2, 0, 14, 14);
            QFont f = help->font();
            f.setPixelSize(10);
            help->setFont(f);
            helpButtons[size_t(p)] = help;
            titleX = 19;
        }
        auto *title = new QLabel(strip);
        title->setObjectName(QStringLiteral("Label_") + n + QStringLiteral("_Title"));
        title->move(titleX, 0);
        titleLabels[size_t(p)] = title;
        for (int k = 0; k < std::clamp(settings_.legendSlots, 0, 10); ++k) {
            auto *l = new QLabel(strip);
            l->setObjectName(QStringLiteral("Label_") + n + QLatin1Char('_') + QString::number(k + 1));
            l->hide();
            legendLabels[size_t(p)][size_t(k)] = l;
        }

        auto *tool = new TCursorTool(c);
        tool->setObjectName(QStringLiteral("ChartTool_") + n);
        tool->setParentChart(c);
        tool->setActive(false);
        tool->pen.style = Qt::DotLine;
        tool->style = p == 0 ? cssBoth : cssVertical;
        cursorTools[size_t(p)] = tool;

        if (p < kPanes - 1) {
            auto *s = new QFrame(this);
            s->setObjectName(p == 0 ? QStringLiteral("Splitter_M") : QStringLiteral("Splitter_F") + QString::number(p));
            s->setFixedHeight(1);
            s->setStyleSheet(QStringLiteral("background: silver"));
            s->setVisible(false);
            splitters[size_t(p)] = s;
        }
        wirePane(p);
    }
    activeChart = charts[0];
    // The read-outs start out of sight left of the main pane until the mouse first moves.
    for (const char *n : {"Label_X", "Label_Y"}) {
        auto *l = new QLabel(charts[0]);
        l->setObjectName(QString::fromLatin1(n));
        l->setAutoFillBackground(true);
        l->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        l->setGeometry(-20, 0, 2, 15);
        (n[6] == 'X' ? Label_X : Label_Y) = l;
    }
}

TChartSeries *TKlineCore::SeriesAt(int id, int k) const
{
    if (id < 0 || id >= itNone)
        return nullptr;
    const auto &v = series_[size_t(id)];
    return k >= 0 && size_t(k) < v.size() ? v[size_t(k)] : nullptr;
}

TChartSeries *TKlineCore::FindSeriesByName(const QString &name) const
{
    if (Series_K && Series_K->name() == name)
        return Series_K;
    for (const auto &v : series_)
        for (TChartSeries *s : v)
            if (s && s->name() == name)
                return s;
    return nullptr;
}

void TKlineCore::RebuildMainSeries()
{
    if (Series_K) {
        for (TCursorTool *t : cursorTools)
            if (t)
                t->forgetSeries(Series_K);
        delete Series_K;
        Series_K = nullptr;
    }
    auto *k = new TCandleSeries(this);
    k->setName(QStringLiteral("Series_K"));
    k->setParentChart(charts[0]);
    k->setVertAxis(aRightAxis);
    // Each candle takes the theme's up or down colour as it is drawn.
    k->onGetPointerStyle = [this](TChartSeries *s, int i) {
        auto *c = static_cast<TCandleSeries *>(s);
        if (i < 0 || size_t(i) >= c->openValues().size())
            return psRectangle;
        const QColor col = c->closeValues()[size_t(i)] >= c->openValues()[size_t(i)] ? Theme().*settings_.candleUp
                                                                                     : Theme().*settings_.candleDown;
        c->upCloseColor = col;
        c->downCloseColor = col;
        c->pen().color = col;
        c->highLowPen.color = col;
        return psRectangle;
    };
    Series_K = k;
}

void TKlineCore::LoadIndicators(const std::string &key)
{
    const TIndicatorGroup *g = FindGroup(indicatorGroups, key);
    if (!g)
        return;
    paneCount = g->chartCount;
    SetChartCount(paneCount);
    // The extra value scales belong to the money pane: its builder shows them again where it
    // now sits, so no other pane keeps the last group's scales and values.
    for (TChart *c : charts)
        for (int k = 0; k < c->customAxisCount(); ++k)
            c->customAxis(k)->setVisible(false);
    for (int id : kAllIndicatorIds) {
        const int pane = FindIndicatorPane(indicatorGroups, key, id);
        vt::logged(settings_.logPrefix, "load ini dicator>",
                   [&] { BuildIndicatorSeries(id, pane != -1 && pane < kPanes, pane); });
    }
}

void TKlineCore::BindCursorTools()
{
    if (cursorTools[0])
        cursorTools[0]->setSeries(Series_K);
    for (int i = 1; i < kPanes; ++i)
        if (charts[size_t(i)]->seriesCount() > 0)
            cursorTools[size_t(i)]->setSeries(charts[size_t(i)]->series(0));
}

void TKlineCore::ClearChartData()
{
    for (TChart *c : charts)
        ClearNonEmptySeries(c);
    pass_.reset();
    drawnPass_.reset();
    PublishState("vtLastBarClose", 0.0);
    PublishState("vtLastBarTime", QString());
}

// ---------------------------------------------------------------- layout

void TKlineCore::SetChartCount(int n)
{
    vt::logged(settings_.logPrefix, "set visible charts> ", [&] {
        if (paneMaximised)
            return;
        shownPanes = kline::PanesThatFit(n, height());
        const int shown = shownPanes;
        for (int p = 0; p < kPanes; ++p) {
            charts[size_t(p)]->setVisible(p < shown);
            if (p < kPanes - 1)
                splitters[size_t(p)]->setVisible(p < shown - 1);
            charts[size_t(p)]->bottomAxis()->setVisible(p == shown - 1);
        }
        AutoChartSize();
    });
}

void TKlineCore::AutoChartSize()
{
    vt::logged(settings_.logPrefix, "autochartsize> ", [&] {
        if (paneMaximised || paneCount < 1 || paneCount > kPanes)
            return;
        // A new height may have room for more panes, or for fewer.
        if (kline::PanesThatFit(paneCount, height()) != shownPanes) {
            SetChartCount(paneCount);
            return;
        }
        const std::vector<int> h = kline::PaneHeights(shownPanes, height());
        int y = 0;
        for (int p = 0; p < shownPanes; ++p) {
            const bool last = p == shownPanes - 1;
            const int ph = last ? std::max(0, height() - y) : std::max(0, h[size_t(p)]);
            charts[size_t(p)]->setGeometry(0, y, width(), ph);
            legendStrips[size_t(p)]->resize(width(), legendStrips[size_t(p)]->height());
            paintBoxes[size_t(p)]->setGeometry(legendStrips[size_t(p)]->rect());
            y += ph;
            if (!last) {
                splitters[size_t(p)]->setGeometry(0, y, width(), 1);
                y += 1;
            }
        }
    });
}

void TKlineCore::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    AutoChartSize();
    // The legend rows fit the new width now: narrower, the last ones leave whole; wider, they
    // come back.
    for (int p = 0; p < kPanes; ++p)
        if (legendStrips[size_t(p)])
            placeLegends(p);
}

// ---------------------------------------------------------------- fitting

void TKlineCore::SetChartBottom()
{
    vt::logged(settings_.logPrefix, "set chartbottom> ", [&] {
        if (!pass_)
            return;
        const int c = int(pass_->bars.Close.size());
        TChartAxis *b = charts[0]->bottomAxis();
        // The window keeps the width it was given (at first the newest visibleBars, then what the
        // zoom buttons make of it): a period with fewer bars than that shows them all without
        // narrowing the window of the periods after it. A window set by something else since (a
        // zoom button, the axes reset) gives the width anew.
        double lo = b->minimum(), hi = b->maximum();
        if (keptWindow_ >= 0 && std::make_pair(lo, hi) == windowSet_) {
            lo = 0;
            hi = keptWindow_;
        } else {
            const double r = settings_.bottomWindowBeforeFirstBar ? std::trunc(hi) - std::trunc(lo) : hi - lo;
            keptWindow_ = std::isfinite(r) && r >= 10 ? r : double(std::max(visibleBars, 1) - 1);
        }
        auto w = settings_.bottomWindowBeforeFirstBar ? kline::BottomWindowFromNewest(c, lo, hi, visibleBars)
                                                      : kline::BottomWindow(c, lo, hi, visibleBars);
        if (!w)
            return;
        for (TChart *ch : charts)
            if (ch->isVisibleTo(this))
                ch->bottomAxis()->setMinMax(w->first, w->second);
        windowSet_ = {b->minimum(), b->maximum()};
    });
}

void TKlineCore::FitPriceAxis()
{
    TChart *m = charts[0];
    const TKlineDivisors d = settings_.divisors ? settings_.divisors(m->height()) : TKlineDivisors{};
    auto f = settings_.widenFlatPriceRange ? kline::FitPriceAxisRange(GetChartVisibleMax(m), GetChartVisibleMin(m))
                                           : kline::FitExtremes(GetChartVisibleMax(m), GetChartVisibleMin(m), d.price);
    if (!f)
        return;
    m->rightAxis()->setMinMax(f->min, f->max);
    m->rightAxis()->setIncrement(f->increment);
}

void TKlineCore::AdaptChart()
{
    VT_ASSERT_GUI_THREAD();
    vt::logged(settings_.axisLogTag, [&] {
        if (!Series_K)
            return;
        SetChartBottom();
        const TChartAxis *mb = charts[0]->bottomAxis();
        static const TTextList noTimes;
        axisLabelTimes.clear();
        const int firstInView = int(std::trunc(mb->minimum()));
        FindSessionStarts(axisLabelTimes, firstInView, pass_ ? pass_->barTimes : noTimes, period);
        if (pass_ && kline::LabelsByDate(period))
            kline::AddMonthStarts(axisLabelTimes, firstInView, pass_->barTimes);
        const int w = kline::ClampCandleWidth(CalcCandleWidth(charts[0], Series_K));
        Series_K->candleWidth = w;
        const TKlineDivisors div = settings_.divisors ? settings_.divisors(charts[0]->height()) : TKlineDivisors{};

        for (int i = 0; i < kPanes; ++i) {
            TChart *c = charts[size_t(i)];
            if (c->seriesCount() == 0 || !c->isVisibleTo(this))
                continue;
            try {
                c->bottomAxis()->setMinimumOffset(w + 5);
                c->bottomAxis()->setMaximumOffset(w + 5);
                const int id = IndicatorIdOfPane(indicatorGroups, groupKey, i);
                auto setAxis = [](TChartAxis *a, double lo, double hi, double inc) {
                    if (!a)
                        return;
                    a->setMinMax(lo, hi);
                    a->setIncrement(inc);
                };
                auto fitDefault = [&] {
                    if (auto f = kline::FitExtremes(GetChartVisibleMax(c), GetChartVisibleMin(c), i == 0 ? div.main : div.pane))
                        setAxis(c->rightAxis(), f->min, f->max, f->increment);
                };
                switch (kline::FitRuleFor(id)) {
                case kline::TFitRule::Exhy: setAxis(c->rightAxis(), -100, 100, 50); break;
                case kline::TFitRule::PriceTrend:
                    FitPriceAxis();
                    setAxis(c->customAxis(0), 0, 100, 50);
                    break;
                case kline::TFitRule::PriceHlbd:
                    FitPriceAxis();
                    setAxis(c->customAxis(0), 0, 100, 50);
                    if (auto *s = dynamic_cast<TCandleSeries *>(SeriesAt(itHLBD, 2)))
                        s->candleWidth = w;
                    break;
                case kline::TFitRule::PriceLb:
                    // The band and the two lines have a scale of their own, 0 .. 100, that the band
                    // fills. On a pane of its own the value axis reads that scale too (the turns are
                    // marked on the lines, DrawSeries), and the resting marks fall out of sight.
                    FitPriceAxis();
                    if (i > 0)
                        setAxis(c->rightAxis(), 0, 100, 50);
                    setAxis(c->customAxis(0), 0, 100, 50);
                    setAxis(c->customAxis(1), 0, 100, 50);
                    break;
                case kline::TFitRule::MoneyClasses:
                    for (int k = 0; k < 3 && k < c->seriesCount(); ++k) {
                        TChartSeries *s = c->series(k);
                        const double hi = GetSeriesVisibleMax(s), lo = GetSeriesVisibleMin(s);
                        if (hi >= lo && std::isfinite(hi) && std::isfinite(lo))
                            setAxis(k == 0 ? c->rightAxis() : c->customAxis(k - 1), lo, hi, (hi - lo) / div.pane);
                    }
                    break;
                case kline::TFitRule::Lmsj: setAxis(c->rightAxis(), -0.5, 7.5, 2); break;
                case kline::TFitRule::Jhqs: setAxis(c->rightAxis(), -5, 105, 50); break;
                case kline::TFitRule::Bdfx:
                    setAxis(c->customAxis(0), -60, 60, 50);
                    if (auto f = kline::FitBdfxRight(GetChartVisibleMax(c), GetChartVisibleMin(c), div.pane))
                        setAxis(c->rightAxis(), f->min, f->max, f->increment);
                    if (auto *s = dynamic_cast<TCandleSeries *>(SeriesAt(itBDFX, 1)))
                        s->candleWidth = w + 2;
                    if (TChartSeries *s = FindSeriesByName(settings_.bdfxPenSeries))
                        s->linePen().width = kline::LifeLineWidth(w);
                    break;
                case kline::TFitRule::Default: fitDefault(); break;
                }
            } catch (...) {
                // One pane failing leaves the others fitted.
            }
        }
        FitAxisLabels();
        keepCrosshairInView();
        followReadouts();
    });
}

void TKlineCore::FitAxisLabels()
{
    constexpr int kMinRightLabels = 37; // the narrowest area, so small values do not make the plots jump
    const QString price = !settings_.priceAxisFormat.isEmpty() ? settings_.priceAxisFormat
                          : priceFormat.empty()                ? QStringLiteral("0.00")
                                                               : QString::fromStdString(priceFormat);
    std::vector<const TChartAxis *> shown;
    for (int i = 0; i < kPanes; ++i) {
        TChart *c = charts[size_t(i)];
        TChartAxis *a = c->rightAxis();
        const int id = IndicatorIdOfPane(indicatorGroups, groupKey, i);
        const QString pattern = i == 0 ? price
                                : !settings_.paneAxisFormat.isEmpty()
                                    ? settings_.paneAxisFormat
                                    : kline::PaneAxisFormat(id, price, a->minimum(), a->maximum());
        if (a->valueFormat() != pattern)
            a->setValueFormat(pattern);
        if (c->seriesCount() == 0 || !c->isVisibleTo(this))
            continue;
        shown.push_back(a);
        for (int k = 0; k < c->customAxisCount(); ++k) {
            TChartAxis *x = c->customAxis(k);
            if (!x->visible())
                continue;
            if (settings_.paneAxisFormat.isEmpty()) {
                const QString money = kline::PaneAxisFormat(id, price, x->minimum(), x->maximum());
                if (x->valueFormat() != money)
                    x->setValueFormat(money);
            }
            const TChartAxis *one = x;
            const int w = LabelAreaWidth({&one, 1}, 0);
            if (x->labelsSize() != w)
                x->setLabelsSize(w);
        }
    }
    const int size = LabelAreaWidth(shown, kMinRightLabels);
    for (TChart *c : charts)
        if (c->rightAxis()->labelsSize() != size)
            c->rightAxis()->setLabelsSize(size);
}

void TKlineCore::ZoomIn()
{
    vt::logged(settings_.logPrefix, "button zoomin> ", [&] {
        for (TChart *c : charts)
            if (c->seriesCount() > 0 && c->isVisibleTo(this))
                ExtendBottomAxis(c);
        AdaptChart();
    });
}

void TKlineCore::ZoomOut()
{
    vt::logged(settings_.logPrefix, "button zoomout> ", [&] {
        for (TChart *c : charts)
            if (c->seriesCount() > 0 && c->isVisibleTo(this))
                ShrinkBottomAxis(c);
        AdaptChart();
    });
}

// ---------------------------------------------------------------- theme

void TKlineCore::ApplyPaneTheme(double screenScale)
{
    const TThemeColors &t = Theme();
    for (int i = 0; i < kPanes; ++i) {
        TChart *c = charts[size_t(i)];
        c->setColor(t.form_color);
        c->bottomAxis()->setLabelsSize(int(screenScale * 16));
        c->rightAxis()->gridPen().color = t.chart_grid_color;
        c->rightAxis()->axisPen().color = t.chart_axis_color;
        // The value axes' ticks as the bottom axis' ones: the toolkit's black would stay black in
        // every theme, unseen on a dark chart and stark on a light one.
        c->rightAxis()->ticksPen().color = t.chart_axis_color;
        c->bottomAxis()->axisPen().color = t.chart_axis_color;
        c->bottomAxis()->ticksPen().color = t.chart_axis_color;
        c->bottomAxis()->labelsFont().color = t.chart_botaxis_label_color;
        c->rightAxis()->labelsFont().color = t.chart_leftaxis_label_color;
        for (int k = 0; k < 2 && k < c->customAxisCount(); ++k) {
            c->customAxis(k)->axisPen().color = t.chart_axis_color;
            c->customAxis(k)->ticksPen().color = t.chart_axis_color;
        }
        if (c->customAxisCount() >= 2) {
            c->customAxis(0)->labelsFont().color = t.series_dh_color;
            c->customAxis(1)->labelsFont().color = t.series_sh_color;
        }
        QPalette pal = titleLabels[size_t(i)]->palette();
        pal.setColor(QPalette::WindowText, t.chart_title);
        titleLabels[size_t(i)]->setPalette(pal);
        if (QPushButton *h = helpButtons[size_t(i)])
            h->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %2;padding:0;}")
                                 .arg(t.form_color.name(), t.chart_title.name()));
        if (t.form_color.isValid()) {
            QPalette sp = legendStrips[size_t(i)]->palette();
            sp.setColor(QPalette::Window, t.form_color);
            legendStrips[size_t(i)]->setPalette(sp);
        }
        c->setMarginTop(legendStrips[size_t(i)]->height() + 1);
        if (i < kPanes - 1)
            splitters[size_t(i)]->setStyleSheet(QStringLiteral("background: %1").arg(t.splitter_color.name()));
        cursorTools[size_t(i)]->pen.color = t.silver_color;
        c->invalidate();
    }
}

void TKlineCore::RecolourGroupSeries()
{
    // Every series takes the new set, shown or not: a pane hidden now, or a view off screen, draws
    // in the new colours when it comes back, the same as a view built after the change.
    for (int id = 0; id < int(series_.size()); ++id)
        ApplySeriesTheme(id);
    for (TChart *c : charts)
        c->invalidate();
    // The points' colours come from the theme: every point again; the legends take the series'
    // new colours with them.
    drawnPass_.reset();
    DrawSeries();
}
