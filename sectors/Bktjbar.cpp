#include "platform/ErrorLog.h"
#include "sectors/Bktjbar.h"

#include "platform/ThreadChecks.h"
#include "sectors/Viewkit.h"

#include "analytics/EngineData.h"
#include "common/Commfun.h"
#include "common/Scopedlock.h"
#include "kline/Klinecore.h"
#include "platform/Gbk.h"
#include "viewkit/Commchart.h"
#include "viewkit/Viewloop.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMenu>

using namespace sectors;

TFrm_BKTJBar::TFrm_BKTJBar(const TSectorContext &context, QWidget *parent) : QWidget(parent), ctx_(context)
{
    setObjectName(QStringLiteral("Frm_BKTJBar"));
    setWindowTitle(QStringLiteral("Frm_BKTJBar"));
    resize(400, 500);
    Chart_M = new TChart(this);
    Chart_M->setObjectName(QStringLiteral("Chart_M"));
    Chart_M->setMargins(7, 4, 8, 7);
    Chart_M->setLegendVisible(false);

    TChartAxis *bottom = Chart_M->bottomAxis();
    bottom->setStartPosition(0);
    bottom->setEndPosition(48);
    bottom->setTitle(QStringLiteral("主力PK散户 30分"));
    // On a narrow page the halves are named by their spans alone: "30分" and "60分" whole, never
    // "主力PK散户 3…" beside "主力PK散户 60分".
    bottom->setShortTitle(QStringLiteral("30分"));
    bottom->setValueFormat(QStringLiteral("###0.#"));
    bottom->axisPen().visible = false;
    bottom->gridPen().visible = false;
    TChartAxis *h60 = Chart_M->addCustomAxis(true);
    h60->setStartPosition(52);
    h60->setEndPosition(100);
    h60->setTitle(QStringLiteral("主力PK散户 60分"));
    h60->setShortTitle(QStringLiteral("60分"));
    h60->setValueFormat(QStringLiteral("###0"));
    h60->axisPen().visible = false;
    h60->gridPen().visible = false;
    for (TChartAxis *a : {Chart_M->leftAxis(), Chart_M->rightAxis()}) {
        a->setLabelsSize(50);
        a->setLabelStyle(talText);
        a->setGridCentered(true);
    }
    Chart_M->rightAxis()->gridPen().visible = false;

    struct Spec {
        THorizBarSeries **member;
        const char *name;
        bool retail, sixty;
    };
    const Spec specs[] = {{&Series_ZL1, "Series_ZL1", false, false},
                          {&Series_SH1, "Series_SH1", true, false},
                          {&Series_ZL2, "Series_ZL2", false, true},
                          {&Series_SH2, "Series_SH2", true, true}};
    for (const Spec &s : specs) {
        auto *b = new THorizBarSeries(this);
        b->setName(QString::fromLatin1(s.name));
        b->setColorEachPoint(true);
        b->setVertAxis(aBothVertAxis);
        b->setParentChart(Chart_M);
        if (s.sixty)
            b->setCustomHorizAxis(h60);
        if (s.retail) {
            // The retail bar fills the lower half of its row ...
            b->barWidthPercent = 50;
            b->offsetPercent = 30;
            b->pen().visible = false;
            b->onGetBarStyle = [this](TChartSeries *series, int i) {
                if (i >= 0 && i < series->count())
                    series->pen().color = series->xValue(i) >= 0 ? theme().kup_color : theme().kdown_color;
            };
        } else {
            // ... and the main-force bar the upper part, clear of it, so each bar's value mark
            // stands beside its own bar on its own line and never over the other bar.
            b->barWidthPercent = kMainBarWidth;
            b->offsetPercent = kMainBarOffset;
            // Its outline is the bar's own colour: the pen's default black vanishes on a dark chart.
            b->onGetBarStyle = [](TChartSeries *series, int i) {
                if (i >= 0 && i < series->count())
                    series->pen().color = series->valueColor(i);
            };
        }
        b->marks().visible = true;
        b->marks().transparent = true;
        // A mark reads in its axis' format (no separators, the axis' decimals) in the axis'
        // label size, a few pixels off its bar's end, so it fits the room beside the bars.
        b->marks().valueFormat = s.sixty ? h60->valueFormat() : bottom->valueFormat();
        b->marks().font.font.setPixelSize(12);
        b->marks().arrowLength = 3;
        // The mark shows the bar's value unless it is within +-0.01; decided on the number,
        // never on its text (a text parsed with the locale's separator would misread).
        b->onGetMarkText = [](TChartSeries *series, int i, QString &text) {
            if (i < 0 || i >= series->count() || !BarMarkShown(series->xValue(i)))
                text.clear();
        };
        *s.member = b;
    }

    ChartTool_Band = new TGridBandTool(this);
    ChartTool_Band->setObjectName(QStringLiteral("ChartTool_Band"));
    ChartTool_Band->axis = Chart_M->leftAxis();
    ChartTool_Band->band1.clear = true;
    ChartTool_Band->setParentChart(Chart_M);
    ChartTool_Middle = new TColorLineTool(this);
    ChartTool_Middle->setObjectName(QStringLiteral("ChartTool_Middle"));
    ChartTool_Middle->axis = Chart_M->topAxis();
    ChartTool_Middle->lineStyle = clCenter;
    ChartTool_Middle->setParentChart(Chart_M);

    // Marks keep out of the gap between the two halves and off the sector names.
    Chart_M->onBeforeDrawSeries = [this](TChart *c) {
        if (TCanvas *canvas = c->canvas())
            for (const QRect &r : MarkKeepOuts())
                canvas->markBoxes.take(r);
    };

    Chart_M->onClickSeries = [this](TChart *, TChartSeries *series, int index, Qt::MouseButton b, int, int) {
        if (b == Qt::LeftButton && series && index >= 0 && index < series->count())
            ClickRow(int(series->yValues()[size_t(index)]));
    };

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N_Mark = PopupMenu1->addAction(QStringLiteral("显示数字标准"));
    N_Mark->setObjectName(QStringLiteral("N_Mark"));
    N_Mark->setCheckable(true);
    N_Mark->setChecked(true);
    connect(N_Mark, &QAction::triggered, this, [this] { N_MarkClick(); });

    IdThread_BKBar = std::make_unique<TWorkerThread>([this](TWorkerThread &t) { run(t); });
    IdThread_BKBar->FollowOnScreen(this); // off screen the worker sleeps
}

TFrm_BKTJBar::~TFrm_BKTJBar()
{
    stopWorker();
    // The series and tools belong to this form; free them while the chart lives.
    DeleteChartObjects(this);
}

const TThemeColors &TFrm_BKTJBar::theme() const
{
    return ThemeOrBuiltIn(ctx_.theme);
}

void TFrm_BKTJBar::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    Chart_M->setGeometry(rect());
}

// ---------------------------------------------------------------- worker

void TFrm_BKTJBar::run(TWorkerThread &t)
{
    TViewLoop loop;
    loop.start = [&] { vt::logged("<bktjbar - clear> ", [&] { t.Synchronize([this] { ClearSeries(); }); }); };
    loop.pass = [&](bool) {
        // A hidden view does not poll; a failed pass is logged and the next one tries again.
        if (!onScreen_.load())
            return;
        try {
            auto rows = std::make_shared<std::vector<TSectorBarRow>>(CollectData());
            t.Synchronize([this, rows] { FillChart(std::move(*rows)); });
            ++passes_;
        } catch (const std::exception &e) {
            WriteErrorLog("<bktjbar - thread> ", e);
        } catch (...) {
            WriteErrorLog("<bktjbar - thread> ");
        }
    };
    loop.shownSliceMs = loop.hiddenSliceMs = 20;
    loop.slices = 200;
    RunViewLoop(t, RunFlag, loop);
}

std::vector<TSectorBarRow> TFrm_BKTJBar::CollectData() const
{
    if (!ctx_.data)
        return {};
    const TEngineData &d = *ctx_.data;
    std::map<std::string, TKSeries> copies;
    {
        TScopedLock lock(3);
        for (const std::string &id : d.SectorIds)
            if (const TKSeries *s = FindPeriodSeries(d.IndexBarStore, id, "min3"))
                copies[id] = *s;
    }
    return BuildSectorBarRows(d, copies);
}

void TFrm_BKTJBar::ClearSeries()
{
    VT_ASSERT_GUI_THREAD();
    Chart_M->beginUpdate();
    for (THorizBarSeries *s : {Series_ZL1, Series_SH1, Series_ZL2, Series_SH2})
        s->clear();
    Chart_M->endUpdate();
}

void TFrm_BKTJBar::FillChart(std::vector<TSectorBarRow> rows)
{
    VT_ASSERT_GUI_THREAD();
    const TThemeColors &t = theme();
    Chart_M->beginUpdate();
    try {
        for (THorizBarSeries *s : {Series_ZL1, Series_SH1, Series_ZL2, Series_SH2})
            s->clear();
        for (const TSectorBarRow &r : rows) {
            const QString name = vt::gbkToUtf16(r.Name);
            Series_ZL1->add(r.Main30, name, r.Main30 >= 0 ? t.kup_color : t.kdown_color);
            Series_ZL2->add(r.Main60, name, r.Main60 >= 0 ? t.kup_color : t.kdown_color);
            Series_SH1->add(r.Retail30, name, r.Retail30 >= 0 ? t.fuchsia_color : t.kdown_color2);
            Series_SH2->add(r.Retail60, name, r.Retail60 >= 0 ? t.fuchsia_color : t.kdown_color2);
        }
    } catch (...) {
        Chart_M->endUpdate();
        throw;
    }
    rows_ = std::move(rows);
    fitMarkRoom();
    Chart_M->endUpdate();
}

// Each value axis leaves room beside its longest bars for their marks, inside the chart.
void TFrm_BKTJBar::fitMarkRoom()
{
    THorizBarSeries *const thirty[] = {Series_ZL1, Series_SH1};
    THorizBarSeries *const sixty[] = {Series_ZL2, Series_SH2};
    // The strips of air beside the names come on top of the marks' room.
    FitBarMarkRoom(Chart_M->bottomAxis(), thirty, kNameAir, 0);
    FitBarMarkRoom(Chart_M->customAxis(0), sixty, 0, kNameAir);
}

std::vector<QRect> TFrm_BKTJBar::MarkKeepOuts() const
{
    const QRect plot = Chart_M->chartRect();
    if (plot.isEmpty())
        return {};
    // The halves' ends by their shares of the plot (the axes' pixel ends move in by the marks' room).
    const auto at = [&](double percent) { return plot.left() + int(plot.width() * percent / 100.0); };
    const int thirtyEnd = at(Chart_M->bottomAxis()->endPosition()),
              sixtyStart = at(Chart_M->customAxis(0)->startPosition());
    const int air = kNameAir;
    return {QRect(plot.left(), plot.top(), air, plot.height()),
            QRect(plot.right() - air + 1, plot.top(), air, plot.height()),
            QRect(QPoint(thirtyEnd + 2, plot.top()), QPoint(std::max(thirtyEnd + 2, sixtyStart - 2), plot.bottom()))};
}

void TFrm_BKTJBar::ClickRow(int row)
{
    // The row is mapped to its sector by its place, never by the name it shows.
    if (row < 0 || size_t(row) >= rows_.size())
        return;
    const std::string id = rows_[size_t(row)].Id;
    if (!id.empty() && onSectorPicked)
        onSectorPicked(id);
}

void TFrm_BKTJBar::N_MarkClick()
{
    const bool on = N_Mark->isChecked();
    for (THorizBarSeries *s : {Series_ZL1, Series_SH1, Series_ZL2, Series_SH2})
        s->marks().visible = on;
    fitMarkRoom();
    Chart_M->invalidate();
}

void TFrm_BKTJBar::contextMenuEvent(QContextMenuEvent *e)
{
    PopupMenu1->popup(e->globalPos());
}

// ---------------------------------------------------------------- lifecycle

void TFrm_BKTJBar::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    onScreen_ = true;
    if (ShownOnce)
        return;
    if (ctx_.registerOpen)
        ctx_.registerOpen(this);
    ApplyTheme();
    ShownOnce = true;
    RunFlag = true;
    IdThread_BKBar->Start();
}

void TFrm_BKTJBar::hideEvent(QHideEvent *e)
{
    onScreen_ = false;
    QWidget::hideEvent(e);
}

void TFrm_BKTJBar::stopWorker()
{
    if (!RunFlag && !IdThread_BKBar->Running())
        return;
    RunFlag = false;
    IdThread_BKBar->TerminateAndWait();
}

void TFrm_BKTJBar::closeEvent(QCloseEvent *e)
{
    if (ctx_.unregisterOpen)
        ctx_.unregisterOpen(this);
    stopWorker();
    e->accept();
}

void TFrm_BKTJBar::ApplyTheme()
{
    const TThemeColors &t = theme();
    Chart_M->setColor(t.form_color);
    Chart_M->frame().color = t.splitter_color;
    ChartTool_Middle->pen.color = t.splitter_color;
    QColor band = t.white_color;
    band.setAlphaF(0.08);
    ChartTool_Band->band2.color = band;
    TChartAxis *b = Chart_M->bottomAxis();
    b->ticksPen().color = b->axisPen().color = t.chart_axis_color;
    b->labelsFont().color = t.chart_botaxis_label_color;
    b->gridPen().color = t.chart_grid_color;
    TChartAxis *h60 = Chart_M->customAxis(0);
    h60->labelsFont().color = t.chart_botaxis_label_color;
    h60->ticksPen().color = h60->gridPen().color = t.chart_grid_color;
    for (TChartAxis *a : {Chart_M->leftAxis(), Chart_M->rightAxis()}) {
        a->axisPen().color = t.chart_axis_color;
        a->labelsFont().color = t.label_bt;
        a->ticksPen().color = t.chart_grid_color;
    }
    Chart_M->leftAxis()->gridPen().color = t.chart_toolbg_color.isValid() ? t.chart_toolbg_color : t.chart_grid_color;
    Series_ZL1->marks().font.color = Series_ZL2->marks().font.color = t.label_bt_yellow;
    Series_SH1->marks().font.color = Series_SH2->marks().font.color = t.label_bt;
    // The bars already charted take the new rise and fall colours now, not at the next fill (a
    // hidden page fills none).
    if (!rows_.empty())
        FillChart(rows_);
    Chart_M->invalidate();
}
