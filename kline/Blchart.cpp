/*
 * Draws one pass of bars as four stacked panes on a shared bar index, with a header strip and a
 * crosshair on top. A new pass goes through SetPass, then FillSeries, which copies it into the
 * series and sets the horizontal range, then UpdateAxesAndLabels, which fits the vertical axes and
 * does nothing until Shown is set. Zooming changes VisibleBars and repeats the last two steps.
 * Axis labels, the last-price line and the crosshair texts are made in chart callbacks that read
 * the same pass.
 */
#include "kline/Blchart.h"

#include "chart/ChartFormat.h"
#include "kline/Commchart.h"
#include "kline/Klinecore.h"

#include <cmath>

namespace {

// Both roles are set because labels draw their text with WindowText and push buttons with
// ButtonText, so one helper serves either kind of widget.
void setTextColor(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::ButtonText, c);
    w->setPalette(p);
}

QColor colorOr(const QColor &c, const QColor &fallback) { return c.isValid() ? c : fallback; }

// Gives an empty string instead of a shortened piece when the text ends before from + n, so
// callers never show half a time.
QString part(const std::string &s, size_t from, size_t n)
{
    if (s.size() < from + n)
        return {};
    return QString::fromLatin1(s.data() + from, qsizetype(n));
}

template <class T> T *named(T *o, const char *name)
{
    o->setObjectName(QString::fromLatin1(name));
    return o;
}



} // namespace

QString kline::BlWindowAxisLabel(const QString &label, int i, int barCount, const std::string &period)
{
    // Without a six-character ddhhmm label there is nothing to cut apart, so the text goes back as
    // it came.
    if (label.size() != 6 || barCount <= 0 || i < 0)
        return label;
    const QString t = label.mid(2, 2) + QLatin1Char(':') + label.mid(4, 2);
    // The first bar of a session is stamped with its closing minute, so the time to look for
    // depends on the period: 09:01 for min1, 09:05 for min5. Other periods get labels at the two
    // ends only.
    const char *minute = period == "min1" ? "01" : period == "min3" ? "03" : period == "min5" ? "05" : nullptr;
    if (minute) {
        const QString m = QString::fromLatin1(minute);
        if (t == QLatin1String("11:30") || t == QLatin1String("00:00") || t == QStringLiteral("09:") + m ||
            t == QStringLiteral("21:") + m)
            return i >= 6 && i < barCount - 5 ? t : QString();
    }
    if (i == 0)
        return label.left(2) + QLatin1Char('/') + t;
    if (i == barCount - 1)
        return t;
    return {};
}

// Skips year and month: 2401021130 gives 021130, the form BlWindowAxisLabel takes apart again.
QString kline::DivergencePointLabel(const std::string &timeCode) { return part(timeCode, 4, 6); }

// Builds the controls in dependency order: the axes come first because series and tools are bound
// to them, and colours come last because ApplyColors touches nearly all of them.
TBlChart::TBlChart(const TBlChartSettings &settings, QWidget *parent)
    : QWidget(parent), VisibleBars(settings.visibleBars), settings_(settings), fallback_(kline::DefaultKlineTheme())
{
    setObjectName(QStringLiteral("Panel_BL"));
    Chart_M = named(new TChart(this), "Chart_M");
    Chart_M->setMargins(6, 16, 5, 3);
    Chart_M->setLegendVisible(false);
    TChartAxis *bottom = Chart_M->bottomAxis();
    bottom->setLabelStyle(talText);
    bottom->axisPen().visible = false;
    bottom->gridPen().style = Qt::DotLine;
    TChartAxis *right = Chart_M->rightAxis();
    right->setStartPosition(1);
    right->setEndPosition(40);
    right->setValueFormat(QStringLiteral("###0"));
    right->setLabelsSize(32);
    Chart_M->leftAxis()->setVisible(false);
    // Start and end of each custom axis, continuing below the price pane at 1 to 40. Axis 0
    // carries Series_TDH, axis 1 Series_SH, and axis 3 is shared by Series_DH and Series_BL. Axis
    // 2 repeats the band of axis 0 and stays hidden, but it keeps its place because the others are
    // addressed by index.
    const double bands[4][2] = {{41, 60}, {61, 80}, {41, 60}, {81, 99}};
    for (int k = 0; k < 4; ++k) {
        TChartAxis *a = Chart_M->addCustomAxis();
        a->setStartPosition(bands[k][0]);
        a->setEndPosition(bands[k][1]);
        a->setOtherSide(true);
        a->setValueFormat(QStringLiteral("###0.0"));
        a->setLabelsSize(32);
        a->setVisible(k != 2);
    }
    for (TChartAxis *a : {right, Chart_M->customAxis(0), Chart_M->customAxis(1), Chart_M->customAxis(3)}) {
        a->axisPen().visible = false;
        a->gridPen().style = Qt::DotLine;
    }

    auto line = [this](const char *name, const char *title) {
        auto *s = named(new TLineSeries(this), name);
        s->setTitle(QString::fromUtf8(title));
        s->setParentChart(Chart_M);
        return s;
    };
    Series_NEW = line("Series_NEW", "价");
    Series_NEW->setVertAxis(aRightAxis);
    Series_TDH = line("Series_TDH", "特大");
    Series_TDH->setCustomVertAxis(Chart_M->customAxis(0));
    Series_SH = line("Series_SH", "散");
    Series_SH->setCustomVertAxis(Chart_M->customAxis(1));
    Series_DH = line("Series_DH", "大");
    Series_DH->setCustomVertAxis(Chart_M->customAxis(3));
    Series_DH->setActive(settings_.drawLargeMoney);
    Series_BL = named(new TAreaSeries(this), "Series_BL");
    Series_BL->setTitle(QStringLiteral("背离度"));
    // The area is filled from zero, so positive and negative values extend to opposite sides of
    // that level.
    Series_BL->useOrigin = true;
    Series_BL->origin = 0;
    // Needed for the rising or falling colour that FillSeries passes with each point.
    Series_BL->setColorEachPoint(true);
    Series_BL->pen().visible = false;
    Series_BL->setParentChart(Chart_M);
    Series_BL->setCustomVertAxis(Chart_M->customAxis(3));
    Series_BL->setActive(settings_.drawDivergence);

    // The name is chosen while k is still the tool's own number; the increment comes with the axis
    // binding, so the first tool gets axis 0 and the second axis 1.
    int k = 0;
    for (TColorLineTool **t : {&ChartTool_1, &ChartTool_2}) {
        *t = new TColorLineTool(this);
        (*t)->setObjectName(k == 0 ? QStringLiteral("ChartTool_1") : QStringLiteral("ChartTool_2"));
        (*t)->axis = Chart_M->customAxis(k++);
        (*t)->lineStyle = clMaximum;
        (*t)->drawBehindSeries = true;
        (*t)->pen.style = Qt::DotLine;
        (*t)->pen.color = QColor(192, 192, 192);
        (*t)->setParentChart(Chart_M);
    }
    ChartTool_M = named(new TCursorTool(this), "ChartTool_M");
    ChartTool_M->setSeries(Series_NEW);
    ChartTool_M->pen.style = Qt::DotLine;
    ChartTool_M->pen.color = QColor(128, 128, 128);
    ChartTool_M->setParentChart(Chart_M);
    // The crosshair starts switched off together with its two text boxes; a double click turns all
    // three on through ToggleCursor.
    ChartTool_M->setActive(false);
    ChartTool_M->onChange = [this](TCursorTool *, int x, int y, double xv, double yv, TChartSeries *, int) {
        cursorChanged(x, y, xv, yv);
    };
    ChartTool_X = named(new TAnnotationTool(this), "ChartTool_X");
    ChartTool_Y = named(new TAnnotationTool(this), "ChartTool_Y");
    for (TAnnotationTool *a : {ChartTool_X, ChartTool_Y}) {
        a->setHeight(13);
        a->shape().color = QColor(192, 192, 192);
        a->shape().frame.visible = false;
        a->setParentChart(Chart_M);
        a->setActive(false);
    }

    Chart_M->onAfterDraw = [this](TChart *c) {
        if (Series_NEW->count() > 10 && BarCount() > 0)
            drawLastPriceLine(c);
    };
    // The text arrives as the point's ddhhmm label and is rewritten in place; vertical axes keep
    // their numbers. Without a pass the period is empty, which matches no session time.
    Chart_M->onGetAxisLabel = [this](TChartAxis *axis, TChartSeries *, int i, QString &text) {
        if (axis->isHorizontal())
            text = kline::BlWindowAxisLabel(text, i, BarCount(), pass_ ? pass_->period : std::string());
    };
    Chart_M->onDblClick = [this](TChart *) { ToggleCursor(); };

    Panel_Top = named(new QFrame(Chart_M), "Panel_Top");
    // A plain child widget does not paint its own background, so without this the Window colour
    // set in ApplyColors would not show.
    Panel_Top->setAutoFillBackground(true);
    Label_M_Title = named(new QLabel(QStringLiteral("rb2310"), Panel_Top), "Label_M_Title");
    Label_M_1 = named(new QLabel(QStringLiteral("价格"), Panel_Top), "Label_M_1");
    Label_M_2 = named(new QLabel(QStringLiteral("时间"), Panel_Top), "Label_M_2");
    for (QLabel *l : {Label_M_Title, Label_M_1, Label_M_2}) {
        QFont f = l->font();
        f.setPixelSize(12);
        l->setFont(f);
    }
    // The plus button runs ZoomOut, which lowers the bar count and so spreads the remaining bars;
    // the minus button runs ZoomIn and fits more of them.
    btn_ZoomOut = named(new QPushButton(QStringLiteral("+"), Panel_Top), "btn_ZoomOut");
    btn_ZoomIn = named(new QPushButton(QStringLiteral("−"), Panel_Top), "btn_ZoomIn");
    for (QPushButton *b : {btn_ZoomOut, btn_ZoomIn}) {
        b->setFlat(true);
        // A click on a zoom button leaves the keyboard focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(14, 14);
    }
    connect(btn_ZoomOut, &QPushButton::clicked, this, &TBlChart::ZoomOut);
    connect(btn_ZoomIn, &QPushButton::clicked, this, &TBlChart::ZoomIn);
    // No theme has been set at this point, so the first colours are those of fallback_.
    ApplyColors(theme());
}

// Deletes the series and tools by hand while Chart_M, to which they are attached, still exists;
// the base destructor removes the remaining children afterwards. They are collected first because
// each deletion changes the list that children() returns.
TBlChart::~TBlChart()
{
    std::vector<QObject *> owned;
    for (QObject *o : children())
        if (qobject_cast<TChartSeries *>(o) || qobject_cast<TChartTool *>(o))
            owned.push_back(o);
    for (QObject *o : owned)
        delete o;
}

// theme_ is borrowed, so the object behind it must outlive the chart or be replaced through
// SetTheme. It is checked on each call, which means a theme that gets loaded later is picked up
// without setting it again.
const TThemeColors &TBlChart::theme() const
{
    return theme_ && kline::ThemeLoaded(*theme_) ? *theme_ : fallback_;
}

void TBlChart::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // Must precede layoutTop, which takes the strip's width from Chart_M.
    Chart_M->setGeometry(rect());
    layoutTop();
}

void TBlChart::layoutTop()
{
    // The title and Label_M_1 are placed from the left, the rest from the right. At a width of 400
    // the buttons start at 384 and 368, and Label_M_2 ends at 364 whatever its text length.
    Panel_Top->setGeometry(0, 0, Chart_M->width(), 14);
    Label_M_Title->adjustSize();
    Label_M_Title->setGeometry(4, 0, Label_M_Title->sizeHint().width() + 6, 14);
    Label_M_1->adjustSize();
    Label_M_1->setGeometry(Label_M_Title->geometry().right() + 4, 0, Label_M_1->sizeHint().width() + 2, 14);
    btn_ZoomIn->move(Panel_Top->width() - 16, 0);
    btn_ZoomOut->move(Panel_Top->width() - 32, 0);
    Label_M_2->adjustSize();
    const int w2 = Label_M_2->sizeHint().width() + 2;
    Label_M_2->setGeometry(Panel_Top->width() - 36 - w2, 0, w2, 14);
}

void TBlChart::SetTitle(const QString &title)
{
    Label_M_Title->setText(title);
    // A longer or shorter title moves Label_M_1, which is placed behind it.
    layoutTop();
}

// ---------------------------------------------------------------- filling and fitting

void TBlChart::FillSeries()
{
    const TThemeColors &t = theme();
    // Holds the chart in update mode while the points are replaced. Both ways out call endUpdate,
    // and an exception is passed on after that.
    Chart_M->beginUpdate();
    try {
        for (TChartSeries *s : std::initializer_list<TChartSeries *>{Series_NEW, Series_TDH, Series_DH, Series_SH, Series_BL})
            s->clear();
        // Without a pass the series stay cleared and the horizontal range is left alone.
        if (pass_) {
            const TKlinePass &p = *pass_;
            const size_t n = p.barTimes.size();
            // Every line is read only up to its own length: a short line leaves a gap, never a read past its end.
            auto at = [](const TSeries &v, size_t i) { return i < v.size() ? v[i] : std::nan(""); };
            for (size_t i = 0; i < n; ++i) {
                const QString label = kline::DivergencePointLabel(p.barTimes[i]);
                // The x value is the bar's index, not its time, so breaks between sessions take up
                // no width and the crosshair can map x back to a bar.
                const double x = double(i);
                Series_NEW->addXY(x, at(p.bars.Close, i), label);
                Series_TDH->addXY(x, at(p.fundFlowLines.Money1, i), label);
                Series_DH->addXY(x, at(p.fundFlowLines.Money2, i), label);
                Series_SH->addXY(x, at(p.fundFlowLines.Money3, i), label);
                const double d = at(p.blLines.Divergence, i);
                Series_BL->addXY(x, d, label, d >= 0 ? t.kup_color : t.kdown_color);
            }
            // With 500 bars and VisibleBars at 120 the view runs from 379 to 499; with 50 bars it
            // is 0 to 49. Converting n to double before subtracting keeps a short pass from
            // wrapping below zero.
            if (n >= 1)
                Chart_M->bottomAxis()->setMinMax(std::max(0.0, double(n) - 1 - VisibleBars), double(n) - 1);
        }
    } catch (...) {
        Chart_M->endUpdate();
        throw;
    }
    Chart_M->endUpdate();
}

void TBlChart::scaleAxis(TChartAxis *axis, TChartSeries *series, int steps)
{
    if (!axis || !axis->visible() || series->count() == 0)
        return;
    const double lo = GetSeriesVisibleMin(series), hi = GetSeriesVisibleMax(series);
    // Nothing in view gives endless extremes: such an axis keeps its range.
    if (!std::isfinite(lo) || !std::isfinite(hi) || hi < lo)
        return;
    double m = (hi - lo) * 0.01;
    if (!(hi > lo))
        m = std::max(std::abs(hi) * 0.01, 0.01); // a flat line still gets a window around it
    axis->setMinMax(lo - m, hi + m);
    axis->setIncrement((hi - lo + 2 * m) / (steps <= 0 ? 4 : steps));
}

void TBlChart::UpdateAxesAndLabels()
{
    if (!Shown || BarCount() <= 0)
        return;
    // A failure ends the fitting here without reaching the caller, and axes already handled keep
    // their new range.
    try {
        Chart_M->layoutAxes();
        scaleAxis(Chart_M->rightAxis(), Series_NEW, 4);
        scaleAxis(Chart_M->customAxis(0), Series_TDH, 2);
        scaleAxis(Chart_M->customAxis(1), Series_SH, 2);
        // Two series share this axis, so the range must come from the one being drawn; the other
        // would set a scale that does not suit it.
        scaleAxis(Chart_M->customAxis(3), settings_.drawDivergence ? static_cast<TChartSeries *>(Series_BL) : Series_DH, 2);
        showBarInfo(BarCount() - 1);
        Chart_M->invalidate();
    } catch (...) {
    }
}

// The time belongs to bar i, but the percentage covers the whole visible price range: a low of
// 3500 and a high of 3570 show +2.00%. Index 0 returns early, so a pass with a single bar leaves
// both labels as they were.
void TBlChart::showBarInfo(int i)
{
    if (!pass_ || i <= 0 || size_t(i) >= pass_->barTimes.size())
        return;
    const std::string &tc = pass_->barTimes[size_t(i)];
    if (tc.size() >= 10)
        Label_M_2->setText(QString::fromLatin1(tc.data() + 6, 2) + QLatin1Char(':') + QString::fromLatin1(tc.data() + 8, 2));
    const double lo = GetSeriesVisibleMin(Series_NEW), hi = GetSeriesVisibleMax(Series_NEW);
    // A low that is not above zero cannot serve as the divisor, and the figure is then shown as 0.
    const double amplitude = std::isfinite(lo) && std::isfinite(hi) && lo > 0 ? (hi - lo) * 100 / lo : 0;
    Label_M_1->setText(chartFormatFloat(QStringLiteral("+0.00;-0.00"), amplitude) + QLatin1Char('%'));
    // The new texts may differ in width, and both labels are sized to their content.
    layoutTop();
}

void TBlChart::ZoomOut()
{
    // From 20 the count still drops to 10, and below 20 it stays.
    if (VisibleBars >= 20)
        VisibleBars -= 10;
    // The refill must come first, since it moves the horizontal range that decides which values
    // the vertical fit sees.
    FillSeries();
    UpdateAxesAndLabels();
}

void TBlChart::ZoomIn()
{
    VisibleBars += 10;
    FillSeries();
    UpdateAxesAndLabels();
}

// ---------------------------------------------------------------- overlay and crosshair

void TBlChart::drawLastPriceLine(TChart *chart)
{
    TCanvas *c = chart->canvas();
    if (!c || chart->seriesCount() <= 2 || Series_NEW->count() == 0)
        return;
    const double v = Series_NEW->yValues().back();
    // A pass with fewer closes than bar times ends in NaN, which has no position on the axis.
    if (!std::isfinite(v))
        return;
    const TThemeColors &t = theme();
    int y = chart->rightAxis()->calcYPosValue(v);
    c->pen.color = t.gray_color;
    c->pen.style = Qt::DotLine;
    c->pen.width = 1;
    // The line leaves the left edge free for the price text and stops short of the axis labels on
    // the right.
    c->line(40, y, chart->width() - 35, y);
    c->brush.clear = true;
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(9);
    c->font.font = f;
    c->font.color = colorOr(t.chart_text_spj, t.label_bt);
    // Near the top only the text moves down, away from the header strip; the line is already drawn
    // at its true height. For y = 20 the text starts at 18 instead of 13.
    if (y <= 23)
        y += 5;
    c->textOut(5, y - 7, priceText ? priceText(v) : chartFormatFloat(QString(), v));
}

// The three tools are switched as one, taking the state of ChartTool_M as the reference.
// Invalidating the overlay is enough because no series or axis has changed.
void TBlChart::ToggleCursor()
{
    const bool on = !ChartTool_M->active();
    ChartTool_M->setActive(on);
    ChartTool_X->setActive(on);
    ChartTool_Y->setActive(on);
    Chart_M->invalidateOverlay();
}

void TBlChart::cursorChanged(int x, int y, double xValue, double yValue)
{
    if (!ChartTool_M->active()) {
        ChartTool_X->setActive(false);
        ChartTool_Y->setActive(false);
        return;
    }
    const int i = FindNearestIndexSorted(Series_NEW, xValue);
    // This also covers a chart without a pass: BarCount is then 0, every index is refused, and
    // pass_ is not dereferenced below.
    if (i < 0 || i > BarCount() - 1)
        return;
    ChartTool_Y->setTop(y);
    const std::string &tc = pass_->barTimes[size_t(i)];
    const QString time = tc.size() >= 10 ? QString::fromLatin1(tc.data() + 4, 2) + QLatin1Char('/') +
                                                QString::fromLatin1(tc.data() + 6, 2) + QLatin1Char(':') +
                                                QString::fromLatin1(tc.data() + 8, 2)
                                          : QString();
    FitAnnotationWidth(this, ChartTool_X, 6);
    FitAnnotationWidth(this, ChartTool_Y, 6);
    ChartTool_X->setText(time);
    // The price is the one at the cursor's height, not the close of the nearest bar; only the time
    // comes from that bar.
    ChartTool_Y->setText(priceText ? priceText(yValue) : chartFormatFloat(QString(), yValue));
    ChartTool_X->setTop(Chart_M->height() - 13);
    // The time box flips to the left of the cursor when it would cross the right edge: at x = 550
    // in a 600 wide chart, a box 80 wide starts at 470.
    ChartTool_X->setLeft(x + ChartTool_X->width() > Chart_M->width() ? x - ChartTool_X->width() : x);
    ChartTool_Y->setLeft(Chart_M->width() - ChartTool_Y->width() - 2);
    ChartTool_X->setActive(true);
    ChartTool_Y->setActive(true);
}

// ---------------------------------------------------------------- colours

void TBlChart::ApplyColors(const TThemeColors &given)
{
    // The given colours are applied but not stored. Later drawing reads theme(), so a theme change
    // needs SetTheme as well, and FillSeries to recolour the divergence points already added.
    const TThemeColors &t = kline::ThemeLoaded(given) ? given : fallback_;
    Chart_M->setColor(t.form_color);
    QPalette p = Panel_Top->palette();
    p.setColor(QPalette::Window, t.form_color);
    Panel_Top->setPalette(p);
    std::vector<TChartAxis *> axes{Chart_M->rightAxis(), Chart_M->bottomAxis()};
    for (int k = 0; k < 4; ++k)
        axes.push_back(Chart_M->customAxis(k));
    for (TChartAxis *a : axes) {
        a->gridPen().color = t.chart_grid_color;
        a->axisPen().color = t.chart_axis_color;
        // Ticks take the background colour and so disappear against it.
        a->ticksPen().color = t.form_color;
    }
    Chart_M->rightAxis()->labelsFont().color = t.series_spj_color;
    Chart_M->bottomAxis()->labelsFont().color = t.chart_botaxis_label_color;
    Chart_M->customAxis(0)->labelsFont().color = t.series_tdh_color;
    Chart_M->customAxis(1)->labelsFont().color = t.series_sh_color;
    Chart_M->customAxis(2)->labelsFont().color = t.series_dh_color;
    Chart_M->customAxis(3)->labelsFont().color = t.series_dh_color;
    ChartTool_1->pen.color = ChartTool_2->pen.color = t.chart_grid_color;
    Series_NEW->setColor(t.series_spj_color);
    Series_TDH->setColor(t.series_tdh_color);
    Series_SH->setColor(t.series_sh_color);
    Series_DH->setColor(t.series_dh_color);
    setTextColor(Label_M_Title, t.label_bt_yellow);
    setTextColor(Label_M_1, t.label_bt);
    for (QWidget *w : std::initializer_list<QWidget *>{Label_M_2, btn_ZoomIn, btn_ZoomOut})
        setTextColor(w, colorOr(t.chart_title, t.label_bt));
    // A strip 14 high gives a margin of 15, and the same 15 is used when the strip has no height.
    Chart_M->setMarginTop(Panel_Top->height() + 1 > 1 ? Panel_Top->height() + 1 : 15);
    Chart_M->invalidate();
}
