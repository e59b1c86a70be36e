/*
 * Lays out and feeds a compact intraday window: the price chart on top, a chart with two signed
 * bar series below it, and the minute volume at the bottom. The constructor builds charts, series
 * and legends. DrawIntradaySeries then copies the arrays of the current pass into the series, and
 * AdaptCharts fits the axes to what the series hold, so it has to follow the fill. It ends by
 * refreshing the legends through ShowLabelsAt. A new contract code waits in PendingCode until a
 * restart takes it up.
 */
#include "intraday/Fsmini.h"

#include "common/Commfun.h"
#include "platform/ErrorLog.h"
#include "viewkit/Commchart.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

#include <cmath>

namespace {

TVolumeSeries *bars(QObject *owner, const char *name, const char *title, TChart *chart)
{
    auto *s = new TVolumeSeries(owner);
    s->setName(QString::fromLatin1(name));
    s->setTitle(QString::fromUtf8(title));
    s->useOrigin = true;
    s->setColorEachPoint(true);
    // A flat cap ends the stroke at the value itself; a square or round one would run past it by
    // half the pen width.
    s->pen().cap = Qt::FlatCap;
    s->setParentChart(chart);
    return s;
}

} // namespace

TFrm_FS_JH::TFrm_FS_JH(const TIntradayContext &context, QWidget *parent)
    : TIntradayView(context,
                    TIntradaySettings{"<fsmini - ", fs::CompactWindowLines(), true, false, QStringLiteral("Series_BBD")},
                    parent)
{
    setObjectName(QStringLiteral("Frm_FS_JH"));
    setWindowTitle(QStringLiteral("Frm_FS_JH"));
    // Starts equal to the current code, so a restart before any retarget has a code to use.
    PendingCode = Code;

    buildMainChart(this);
    Chart_M->setMarginTop(13);

    Splitter_M = new QFrame(this);
    Splitter_M->setObjectName(QStringLiteral("Splitter_M"));
    Splitter_M->setAutoFillBackground(true);

    Chart_F1 = makeChart(this, QStringLiteral("F1"));
    Chart_F1->setMarginTop(13);
    // The standard axes end at 50 and retailAxis runs from 51 to 100, which gives the two bar
    // series separate bands and separate scales in one chart.
    Chart_F1->leftAxis()->setEndPosition(50);
    Chart_F1->rightAxis()->setEndPosition(50);
    Chart_F1->bottomAxis()->setLabelsSize(1);
    Chart_F1->bottomAxis()->setLabelsVisible(false);
    // Must be the first custom axis added: AlignSubAxes reaches it as customAxis(0).
    TChartAxis *retailAxis = Chart_F1->addCustomAxis();
    retailAxis->setStartPosition(51);
    retailAxis->setEndPosition(100);
    retailAxis->setValueFormat(QStringLiteral("###0.00"));
    retailAxis->setLabelsSize(52);
    retailAxis->setVisible(true);
    Chart_F1->addCustomAxis()->setVisible(false);
    Series_TDH = bars(this, "Series_TDH", "主力变动", Chart_F1);
    Series_TDH->setVertAxis(aBothVertAxis);
    Series_SH = bars(this, "Series_SH", "散户变动", Chart_F1);
    Series_SH->setCustomVertAxis(retailAxis);
    // CursorTools runs parallel to Charts, so the index follows the order in which the charts are
    // made: main 0, F1 1, F2 2. Reordering the makeChart calls would tie the cursors to the wrong
    // series.
    CursorTools[1]->setSeries(Series_TDH);
    ChartTool_F1_Max = new TColorLineTool(this);
    ChartTool_F1_Max->setObjectName(QStringLiteral("ChartTool_F1_Max"));
    ChartTool_F1_Max->axis = retailAxis;
    ChartTool_F1_Max->lineStyle = clMaximum;
    ChartTool_F1_Max->setParentChart(Chart_F1);
    Chart_F1->onAfterDraw = [this](TChart *c) { paintChartDecorations(c, false); };

    TLegendStrip strip = makeStrip(Chart_F1, QStringLiteral("Panel_Lab_F"));
    Panel_Lab_F = strip.panel;
    addSeparatorBox(strip, QStringLiteral("PaintBox_F1"), true);
    GPButton_F_help = addHelpGlyph(strip, QStringLiteral("GPButton_F_help"));
    connect(GPButton_F_help, &QPushButton::clicked, this, [this] { GPButton_F_helpClick(); });
    Label_F = addValueLabels(strip, QStringLiteral("Label_F_"), {"特大户", "散户", "成交量", "", "", "", "", ""}, 4);
    addStretch(strip);
    addSeparatorBox(strip, QStringLiteral("PaintBox_F2"), false);

    Chart_F2 = makeChart(this, QStringLiteral("F2"));
    Chart_F2->setMarginTop(0);
    // Volumes are whole lots.
    Chart_F2->leftAxis()->setValueFormat(QStringLiteral("###0"));
    Chart_F2->rightAxis()->setValueFormat(QStringLiteral("###0"));
    Chart_F2->addCustomAxis()->setVisible(false);
    Chart_F2->addCustomAxis()->setVisible(false);
    Series_LN = bars(this, "Series_LN", "量", Chart_F2);
    Series_LN->setVertAxis(aBothVertAxis);
    CursorTools[2]->setSeries(Series_LN);
    Chart_F2->onAfterDraw = [this](TChart *c) { paintChartDecorations(c, true); };
    resize(500, 420);
}

TFrm_FS_JH::~TFrm_FS_JH()
{
    // Before the members the worker's hand-overs use are gone.
    StopRefreshThread();
}

// Stores the code and notes the change without restarting here; RetargetView stores it and
// restarts in one call.
void TFrm_FS_JH::SetViewCode(const std::string &code)
{
    PendingCode = code;
    NoteRetarget();
}

void TFrm_FS_JH::RetargetView(const std::string &code)
{
    PendingCode = code;
    RestartOnPendingCode();
}

// ---------------------------------------------------------------- layout

void TFrm_FS_JH::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    FormResize();
}

void TFrm_FS_JH::FormResize()
{
    const int h = height(), w = width();
    // At a height of 420 this gives 201 and 147; with the one-pixel splitter, 71 remain for
    // Chart_F2, which also absorbs the pixels lost to truncation.
    const int mainH = int(std::trunc(h * 0.48)), f1H = int(std::trunc(h * 0.35));
    Chart_M->setGeometry(0, 0, w, mainH);
    Splitter_M->setGeometry(0, mainH, w, 1);
    Chart_F1->setGeometry(0, mainH + 1, w, f1H);
    // At height 0 the splitter's pixel would make the remainder -1, hence the floor at 0.
    Chart_F2->setGeometry(0, mainH + 1 + f1H, w, std::max(0, h - mainH - 1 - f1H));
    // Finer divisions above 250 pixels, coarser below; the next adapt pass sets them from the height again.
    if (LastClientHeight >= 250 && h < 250) {
        // Taken when a resize crosses the threshold downwards, as from 300 to 240; a resize from
        // 300 to 280 leaves the divisions alone.
        AlignMainAxes(Chart_M, 6);
        AlignSubAxes(Chart_F1, 2);
        AlignSubAxes(Chart_F2, 2);
    } else if (LastClientHeight < 250 && h > 250) {
        AlignMainAxes(Chart_M, 9);
        AlignSubAxes(Chart_F1, 3);
        AlignSubAxes(Chart_F2, 3);
    }
    // Stored last, because both tests above compare the new height with that of the previous
    // resize.
    LastClientHeight = h;
}

// ---------------------------------------------------------------- the steps of a pass

void TFrm_FS_JH::PrepareIntradayView()
{
    TIntradayView::PrepareIntradayView();
    // ShowLabelsAfterPass returns early when there are no minutes to show, so old values would
    // stay in the legend if they were not cleared here.
    for (int k = 0; k < 4; ++k)
        Label_F[size_t(k)]->clear();
}

void TFrm_FS_JH::DrawIntradaySeries()
{
    const fs::TFsPassPtr &p = Pass();
    // Stands in for the arrays when there is no pass. It is static so that the references below
    // stay valid, and the colour functions need no null check.
    static const std::vector<double> none;
    const TThemeColors &t = Theme();
    fillSeries(Series_NEW, p ? p->price : none);
    fillSeries(AvgSeries, p ? p->avg : none);
    const std::vector<double> &s = p ? p->superLarge : none;
    // Coloured by sign, with zero counted as up.
    fillSeries(Series_TDH, s, [&](size_t i) { return s[i] >= 0 ? t.kup_color : t.kdown_color; });
    const std::vector<double> &r = p ? p->retail : none;
    fillSeries(Series_SH, r, [&](size_t i) { return r[i] >= 0 ? t.kup_color : t.kdown_color; });
    const std::vector<double> &v = p ? p->minuteVolume : none;
    // Coloured against the minute before, not by sign: volumes 120, 90, 90 come out up, down, up.
    // The test for i == 0 keeps the first bar from reading before the start of the array.
    fillSeries(Series_LN, v, [&](size_t i) { return i == 0 || v[i] >= v[i - 1] ? t.kup_color : t.kdown_color; });
}

void TFrm_FS_JH::GPButton_F_helpClick()
{
    for (TChart *c : {Chart_M, Chart_F1, Chart_F2}) {
        // A fixed range that lasts until the next AdaptCharts, which sets it from the session's
        // slot count again.
        c->bottomAxis()->setMinMax(0, 345);
        c->bottomAxis()->setIncrement(30);
        c->invalidate();
    }
    // The axes seldom move (they hold the whole day already): the "?" also says it has no article.
    ShowNoArticle();
}

// Fits the left and right axes to the chart's visible values and the first custom axis to
// Series_SH. A range of -20 to 40 with 2 divisions gives an increment of 30.
void TFrm_FS_JH::AlignSubAxes(TChart *chart, int divisions)
{
    vt::logged(settings_.logPrefix, "alignaxes F>", [&] {
        if (!chart || ShownCount() <= 0)
            return;
        const int n = divisions < 1 ? 4 : divisions;
        double lo = GetChartVisibleMin(chart), hi = GetChartVisibleMax(chart);
        // An empty or flat range keeps the old scale, since equal ends would give an increment of
        // zero.
        if (hi > lo)
            for (TChartAxis *a : {chart->leftAxis(), chart->rightAxis()}) {
                a->setMinMax(lo, hi);
                a->setIncrement((hi - lo) / n);
            }
        lo = GetSeriesVisibleMin(Series_SH);
        hi = GetSeriesVisibleMax(Series_SH);
        if (hi > lo && chart->customAxisCount() > 0) {
            // On Chart_F2 this is a hidden axis that Series_LN is not bound to, so the volume bars
            // keep their own scale.
            chart->customAxis(0)->setMinMax(lo, hi);
            chart->customAxis(0)->setIncrement((hi - lo) / n);
        }
    });
}

void TFrm_FS_JH::AdaptCharts()
{
    vt::logged(settings_.logPrefix, "adapt chart>", [&] {
        if (!Chart_M || !Chart_F1 || !Chart_F2 || SessionSlots->Empty())
            return;
        AlignMainAxes(Chart_M, height() >= 450 ? 6 : 4);
        AlignSubAxes(Chart_F1, 2);
        AlignSubAxes(Chart_F2, 2);
        for (TChart *c : {Chart_M, Chart_F1, Chart_F2}) {
            // The x values are slot indexes counted from 0, so 240 slots span 0 to 239. All three
            // charts get the same range, which keeps a minute at the same x value in each.
            c->bottomAxis()->setMinMax(0, SessionSlots->Count() - 1);
            c->bottomAxis()->setIncrement(30);
        }
        // Shows the newest minute, or the one under the crosshair while the cursors are active.
        ShowLabelsAfterPass();
    });
}

void TFrm_FS_JH::ShowLabelsAt(int index)
{
    // Sets the price, average, time and amplitude labels first. Its range check leaves only its
    // own function, so the check is repeated below for the sub-chart labels.
    TIntradayView::ShowLabelsAt(index);
    vt::logged(settings_.logPrefix, "showlabelat>", [&] {
        if (!Pass() || index < 0 || index >= ShownCount())
            return;
        ShowSeriesValueLabel(this, Label_F[0], Series_TDH, index, QStringLiteral("0.00"), 4 + kLabelMargin);
        ShowSeriesValueLabel(this, Label_F[1], Series_SH, index, QStringLiteral("0.00"), 4 + kLabelMargin);
        ShowSeriesValueLabel(this, Label_F[2], Series_LN, index, QStringLiteral("0"), 4 + kLabelMargin);
    });
}

void TFrm_FS_JH::ApplyTheme()
{
    TIntradayView::ApplyTheme();
    const TThemeColors &t = Theme();
    QPalette sp = Splitter_M->palette();
    sp.setColor(QPalette::Window, t.splitter_color);
    Splitter_M->setPalette(sp);
    Series_TDH->setColor(t.series_tdh_color);
    Series_SH->setColor(t.series_sh_color);
    // Its bars take their colours point by point; the series' own colour is the legend's, in the
    // label colour as the full intraday window's volume.
    Series_LN->setColor(t.label_bt);
    ChartTool_F1_Max->pen.color = t.chart_grid_color;
    Chart_F1->bottomAxis()->axisPen().color = t.form_color;
    Chart_M->bottomAxis()->axisPen().color = t.chart_axis_color;
    Chart_F2->bottomAxis()->axisPen().color = t.chart_axis_color;
    // Copied from the main chart's button as it stands now, so a style given to that button later
    // does not carry over.
    GPButton_F_help->setStyleSheet(GPButton_M_help->styleSheet());
    // Comes last: the bars' point colours are picked from the theme when the series are filled, so
    // setting the series colours above does not change them.
    RedrawInTheme();
}
