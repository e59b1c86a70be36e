/*
 * Shows one code's trading session as a stack of charts: the price chart on top and sub-charts
 * below it for volume, money flow by class of holder and MACD. The group stored under
 * ChartGroupKey decides how many charts show and which kind sits in which; the index of an entry
 * in the group is the index of its pane in Charts, PaneTitles and PaneLabels. A pass first makes
 * or frees the pane series to match the group, then fills them from the vectors of Pass(), then
 * scales the axes and writes the values under the cursor into the labels. Series have to exist
 * before they are filled, so PrepareIntradayView comes before DrawIntradaySeries. A resize or a
 * theme change goes through the same layout code without touching the group.
 */
#include "intraday/Fs.h"

#include "common/Commfun.h"
#include "common/Watchlist.h"
#include "platform/ErrorLog.h"
#include "viewkit/Commchart.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

// Sets only id and text; params is left empty, so such an entry gets a title without a bracketed
// list in SetupKindSeries.
TChartIndicator paneEntry(int kind, const char *text)
{
    TChartIndicator e;
    e.id = TIndicatorType(kind);
    e.text = text;
    return e;
}

} // namespace

TFrm_FS::TFrm_FS(const TIntradayContext &context, QWidget *parent)
    : TIntradayView(context,
                    TIntradaySettings{"<fs - ", fs::FullWindowLines(), false, true, QStringLiteral("Series_JJ")}, parent)
{
    setObjectName(QStringLiteral("Frm_FS"));
    setWindowTitle(QStringLiteral("Frm_FS"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Panel_M = new QWidget(this);
    Panel_M->setObjectName(QStringLiteral("Panel_M"));
    // The filter leads to FormResize, which indexes Charts and Splitters, so both have to be
    // filled before the panel gets a size; the resize at the end of the constructor comes after
    // them for that reason.
    Panel_M->installEventFilter(this);
    outer->addWidget(Panel_M);

    buildMainChart(Panel_M);
    // Pane 0 is the main chart, whose title and labels already exist; they are entered here so
    // that loops over the panes can treat it like the others.
    PaneTitles[0] = Label_M_Title;
    for (int k = 0; k < 8; ++k)
        PaneLabels[0][size_t(k)] = MainLabels[size_t(k)];
    for (int p = 1; p < kCharts; ++p)
        buildSubChart(p);
    // One splitter fewer than charts: Splitters[p] is the line directly below Charts[p].
    for (int p = 0; p < kCharts - 1; ++p) {
        auto *s = new QFrame(Panel_M);
        s->setObjectName(p == 0 ? QStringLiteral("Splitter_M") : QStringLiteral("Splitter_F") + QString::number(p));
        s->setFixedHeight(1);
        s->setAutoFillBackground(true);
        Splitters.push_back(s);
    }

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    const char *items[5] = {"加入自选一", "加入自选二", "加入自选三", "加入自选四", "加入自选五"};
    for (int k = 0; k < 5; ++k) {
        QAction *a = PopupMenu1->addAction(QString::fromUtf8(items[k]));
        a->setObjectName(QStringLiteral("N_ZX") + QString::number(k + 1));
        // k is captured by value and counts from 0 while the lists count from 1, so the first item
        // is N_ZX1 and WatchListName(1). Code is read at the click, so the item adds the code
        // shown then, not the one at construction.
        connect(a, &QAction::triggered, this, [this, k] { AddToWatchList(WatchListName(k + 1), Code); });
        WatchListItems[size_t(k)] = a;
    }
    // Qt emits customContextMenuRequested only under this policy. Its position is relative to the
    // chart, while popup wants screen coordinates.
    Chart_M->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Chart_M, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(Chart_M->mapToGlobal(pos)); });

    TIndicatorGroup g;
    g.name = "持仓曲线";
    g.chartCount = 4;
    // Position is the pane and the number is the kind, and the two need not agree: MACD is kind 4
    // but stands at index 3, so it is drawn in pane 3.
    g.indicators = {paneEntry(0, "均线"), paneEntry(1, "成交量"), paneEntry(2, "资金分析"), paneEntry(4, "MACD")};
    ChartGroups[ChartGroupKey] = g;
    resize(900, 600);
}

TFrm_FS::~TFrm_FS()
{
    // Before the members the worker's hand-overs use are gone.
    StopRefreshThread();
}

// Builds sub-chart `pane`, counted from 1, with its title strip; it stays without data series
// until SetupKindSeries adds them.
void TFrm_FS::buildSubChart(int pane)
{
    const QString n = QStringLiteral("F") + QString::number(pane);
    TChart *c = makeChart(Panel_M, n);
    TChartAxis *custom = c->addCustomAxis();
    custom->setVisible(false);
    auto *maxLine = new TColorLineTool(this);
    maxLine->setObjectName(QStringLiteral("ChartTool_") + n + QStringLiteral("_Max"));
    maxLine->axis = c->leftAxis();
    maxLine->lineStyle = clMaximum;
    maxLine->setParentChart(c);
    maxLines_[size_t(pane)] = maxLine;
    // Each chart paints its own decorations and moves the others' cursors (Chart_F3 and Chart_F4 too).
    c->onAfterDraw = [this, pane](TChart *chart) { paintChartDecorations(chart, pane != 1); };

    TLegendStrip strip = makeStrip(c, QStringLiteral("Panel_Lab_") + n);
    // ApplyTheme finds this box and the help button below by their object names, so a change to
    // either name has to be made there too.
    addSeparatorBox(strip, QStringLiteral("PaintBox_") + n + QStringLiteral("1"), true);
    // The sub-charts' "?" have no article: each says so rather than doing nothing.
    connect(addHelpGlyph(strip, QStringLiteral("GPButton_") + n + QStringLiteral("_help")), &QPushButton::clicked, this,
            [this] { ShowNoArticle(); });
    QLabel *title = addStripLabel(strip, QStringLiteral("Label_") + n + QStringLiteral("_Title"), QString(), true);
    PaneTitles[size_t(pane)] = title;
    // Eight empty labels fill the pane's row in PaneLabels; ShowLabelsAt later writes series
    // values into the first five.
    const auto labels = addValueLabels(strip, QStringLiteral("Label_") + n + QLatin1Char('_'),
                                       {"", "", "", "", "", "", "", ""}, 0);
    std::copy(labels.begin(), labels.end(), PaneLabels[size_t(pane)].begin());
    addStretch(strip);
    addSeparatorBox(strip, QStringLiteral("PaintBox_") + n + QStringLiteral("2"), false);
}

void TFrm_FS::SetViewCode(const std::string &code)
{
    Code = code;
    NoteRetarget();
}

bool TFrm_FS::eventFilter(QObject *watched, QEvent *event)
{
    // Qt sends the resize event after the new geometry is in place, so FormResize already reads
    // the new height and width. The event still goes on to the base class.
    if (watched == Panel_M && event->type() == QEvent::Resize)
        FormResize();
    return TIntradayView::eventFilter(watched, event);
}

// ---------------------------------------------------------------- layout

void TFrm_FS::ArrangeCharts()
{
    const int n = PaneCount;
    const TThemeColors &t = Theme();
    Panel_M->setUpdatesEnabled(false);
    for (int i = 0; i < kCharts; ++i) {
        TChart *c = Charts[size_t(i)];
        // With n = 4, charts 0 to 3 and splitters 0 to 2 show; the last visible chart has no line
        // below it.
        c->setVisible(i < n);
        if (i < kCharts - 1)
            Splitters[size_t(i)]->setVisible(i < n - 1);
        // Time labels only under the main chart and the last chart of the stack.
        const bool labelled = i == 0 || i == n - 1;
        c->bottomAxis()->setLabelsSize(labelled ? 16 : 1);
        c->bottomAxis()->setLabelsVisible(labelled);
        c->bottomAxis()->axisPen().color = labelled ? t.chart_axis_color : t.form_color;
    }
    // The heights depend on PaneCount as well as on the panel's size, so a new count needs a new
    // layout even when no resize event comes.
    FormResize();
    Panel_M->setUpdatesEnabled(true);
}

void TFrm_FS::FormResize()
{
    const int n = std::clamp(PaneCount, 1, kCharts);
    const int H = Panel_M->height(), W = Panel_M->width();
    // The main chart's share of the height shrinks as panes are added, from all of it for one
    // chart to a third for five.
    const double f = n == 1 ? 1.0 : n == 2 ? 0.5 : n == 3 ? 0.45 : n == 4 ? 0.4 : 0.33;
    const int mainH = int(std::trunc(H * f));
    // The n + 14 held back goes to the last chart, apart from the splitter lines, and gives it
    // room for its time labels. With H = 600 and n = 4, mainH is 240 and subH is (600 - 240 - 18)
    // / 3 = 114; the last chart starts at 471 and gets 129. The test on n also avoids dividing by
    // zero for a single chart.
    const int subH = n > 1 ? (H - mainH - n - 14) / (n - 1) : 0;
    int y = 0;
    for (int i = 0; i < n; ++i) {
        const bool last = i == n - 1;
        // The last chart takes whatever is left, so rounding leaves no gap at the bottom. In a
        // very low panel subH can be negative, hence the floor of 0.
        const int h = last ? std::max(0, H - y) : (i == 0 ? mainH : std::max(0, subH));
        Charts[size_t(i)]->setGeometry(0, y, W, h);
        y += h;
        if (!last) {
            Splitters[size_t(i)]->setGeometry(0, y, W, 1);
            y += 1;
        }
    }
}

// ---------------------------------------------------------------- pane group

int TFrm_FS::FindKindPane(int kind, const std::string &key) const
{
    // Gives the pane index of the kind in the group, or -1 when the group lacks it.
    return FindIndicatorPane(ChartGroups, key, kind);
}

void TFrm_FS::ApplyChartGroup(const std::string &key)
{
    const TIndicatorGroup *g = FindGroup(ChartGroups, key);
    // An unknown key leaves the present layout and series as they were.
    if (!g)
        return;
    PaneCount = g->chartCount;
    ArrangeCharts();
    // Goes through every kind in SubChartKinds, not just those in the group, so that a kind the
    // group no longer has gets its series freed.
    for (int kind : SubChartKinds) {
        const int p = FindKindPane(kind, key);
        SetupKindSeries(kind, p != -1 && p < kCharts, p);
    }
    // Has to follow the loop above, which may have freed the series a cursor tool was attached to.
    // A chart left without series gives its tool null.
    for (int p = 1; p < kCharts; ++p)
        CursorTools[size_t(p)]->setSeries(Charts[size_t(p)]->seriesCount() > 0 ? Charts[size_t(p)]->series(0) : nullptr);
}

// Makes the series of one kind in its pane, or frees them when not shown. It runs on each
// PrepareIntradayView, so series that already exist are kept rather than made again. `pane` is
// used as an index only when shown is true.
void TFrm_FS::SetupKindSeries(int kind, bool shown, int pane)
{
    const TThemeColors &t = Theme();
    QString params;
    if (shown && pane >= 0) {
        // The parameters come from the group under ChartGroupKey, so ApplyChartGroup's key has to
        // be that one for the titles to match the panes.
        const TIndicatorGroup *g = FindGroup(ChartGroups, ChartGroupKey);
        if (g && size_t(pane) < g->indicators.size() && !g->indicators[size_t(pane)].params.empty()) {
            std::string list;
            JoinIntList(g->indicators[size_t(pane)].params, list);
            params = QStringLiteral("(") + QString::fromLatin1(list.c_str()) + QStringLiteral(")");
        }
    }
    // Null when not shown, so each case has to free its series and leave before it uses c or
    // title().
    TChart *c = shown ? Charts[size_t(pane)] : nullptr;
    auto title = [&](const QString &text) {
        PaneTitles[size_t(pane)]->setText(text);
        FitLabelWidth(this, PaneTitles[size_t(pane)], 5 + kLabelMargin);
    };
    // Takes the member pointer by reference, so the new series is stored in it and a later call
    // returns at once.
    auto line = [&](TLineSeries *&s, const char *name, const char *titleText, const QColor &colour) {
        if (s)
            return;
        s = new TLineSeries(this);
        s->setName(QString::fromLatin1(name));
        s->setTitle(QString::fromUtf8(titleText));
        s->setColor(colour);
        s->setVertAxis(aBothVertAxis);
        s->setParentChart(c);
    };
    switch (kind) {
    case 1:
        if (!shown) {
            freeSeries((VolSeries));
            break;
        }
        title(QStringLiteral("VOL"));
        if (!VolSeries) {
            c->leftAxis()->setValueFormat(QStringLiteral("###0"));
            c->rightAxis()->setValueFormat(QStringLiteral("###0"));
            VolSeries = new TVolumeSeries(this);
            VolSeries->setName(QStringLiteral("VolSeries"));
            VolSeries->useOrigin = true;
            VolSeries->pen().width = 1;
            VolSeries->pen().cap = Qt::FlatCap;
            VolSeries->setVertAxis(aBothVertAxis);
            VolSeries->setTitle(QStringLiteral("成交量"));
            VolSeries->setColor(t.label_bt);
            // The colour of each bar is given point by point in DrawIntradaySeries.
            VolSeries->setColorEachPoint(true);
            VolSeries->setParentChart(c);
        }
        break;
    case 2:
        if (!shown) {
            freeSeries((SuperLargeSeries));
            freeSeries((LargeSeries));
            freeSeries((RetailSeries));
            break;
        }
        title(QStringLiteral("分类资金") + params);
        // The three series are made and freed together, so the first one stands for all of them
        // here.
        if (!SuperLargeSeries) {
            c->leftAxis()->setValueFormat(QStringLiteral("###0.00"));
            c->rightAxis()->setValueFormat(QStringLiteral("###0.00"));
        }
        line(SuperLargeSeries, "SuperLargeSeries", "特大户", t.series_tdh_color);
        line(LargeSeries, "LargeSeries", "大户", t.series_dh_color);
        line(RetailSeries, "RetailSeries", "散户", t.series_sh_color);
        break;
    case 4:
        if (!shown) {
            freeSeries((DifSeries));
            freeSeries((DeaSeries));
            freeSeries((MacdSeries));
            break;
        }
        c->leftAxis()->setValueFormat(QStringLiteral("###0.00"));
        c->rightAxis()->setValueFormat(QStringLiteral("###0.00"));
        title(QStringLiteral("MACD") + params);
        line(DifSeries, "DifSeries", "DIF", t.label_bt_white);
        line(DeaSeries, "DeaSeries", "DEA", t.label_bt_yellow);
        if (!MacdSeries) {
            MacdSeries = new TVolumeSeries(this);
            MacdSeries->setName(QStringLiteral("MacdSeries"));
            MacdSeries->setTitle(QStringLiteral("MACD"));
            MacdSeries->useOrigin = true;
            MacdSeries->setVertAxis(aBothVertAxis);
            MacdSeries->setColor(t.fuchsia_color);
            MacdSeries->setColorEachPoint(true);
            MacdSeries->setParentChart(c);
        }
        break;
    // Kind 0, the main chart's lines, has no series to make here.
    default: break;
    }
}

// ---------------------------------------------------------------- the steps of a pass

void TFrm_FS::PrepareIntradayView()
{
    TIntradayView::PrepareIntradayView();
    ApplyChartGroup(ChartGroupKey);
    // Clears the main chart's labels as well, so no value of the previous pass stays on show until
    // ShowLabelsAt writes new ones.
    for (int p = 0; p < kCharts; ++p)
        for (QLabel *l : PaneLabels[size_t(p)])
            if (l)
                l->clear();
}

void TFrm_FS::DrawIntradaySeries()
{
    // Without a pass each series is given the empty vector, which stands in for the missing data.
    const fs::TFsPassPtr &p = Pass();
    static const std::vector<double> none;
    const TThemeColors &t = Theme();
    fillSeries(Series_NEW, p ? p->price : none);
    fillSeries(AvgSeries, p ? p->avg : none);
    if (VolSeries) {
        const std::vector<double> &v = p ? p->minuteVolume : none;
        // A bar not lower than the one before counts as up: volumes 5, 8, 8, 3 give up, up, up,
        // down. Testing i == 0 first also keeps v[i - 1] inside the vector.
        fillSeries(VolSeries, v, [&](size_t i) { return i == 0 || v[i] >= v[i - 1] ? t.kup_color : t.kdown_color; });
    }
    fillSeries(SuperLargeSeries, p ? p->superLarge : none);
    fillSeries(LargeSeries, p ? p->large : none);
    fillSeries(RetailSeries, p ? p->retail : none);
    if (MacdSeries) {
        static const TMacdLines noMacd;
        const TMacdLines &m = p ? p->macd : noMacd;
        fillSeries(DifSeries, p ? m.Dif : none);
        fillSeries(DeaSeries, p ? m.Dea : none);
        const std::vector<double> &bars = p ? m.Macd : none;
        // Coloured by sign, not by change: 0 and above take kup_color, below 0 kdown_color.
        fillSeries(MacdSeries, bars, [&](size_t i) { return bars[i] >= 0 ? t.kup_color : t.kdown_color; });
    }
}

void TFrm_FS::AdaptCharts()
{
    vt::logged(settings_.logPrefix, "adapt chart>", [&] {
        // An empty session would give an axis ending at -1.
        if (Charts.size() < size_t(kCharts) || SessionSlots->Empty())
            return;
        for (TChart *c : Charts) {
            // One position for each slot, counted from 0: 240 slots give an axis from 0 to 239,
            // however few of them have data yet.
            c->bottomAxis()->setMinMax(0, SessionSlots->Count() - 1);
            c->bottomAxis()->setIncrement(30);
        }
        ShowLabelsAfterPass();
        AlignMainAxes(Chart_M, 6);
        for (int p = 1; p < kCharts; ++p) {
            TChart *c = Charts[size_t(p)];
            // isVisibleTo asks whether the chart would show if this form did, so panes are also
            // scaled while the form itself is hidden.
            if (c->seriesCount() == 0 || !c->isVisibleTo(this))
                continue;
            const double hi = GetChartVisibleMax(c), lo = GetChartVisibleMin(c);
            // A flat pane has no range to divide and keeps its former scale. Otherwise three equal
            // steps span it, so -3 to 6 gives a step of 3. Both axes get the same range because
            // the series are bound to both.
            if (hi > lo) {
                for (TChartAxis *a : {c->leftAxis(), c->rightAxis()}) {
                    a->setMinMax(lo, hi);
                    a->setIncrement((hi - lo) / 3);
                }
            }
        }
    });
}

void TFrm_FS::ShowLabelsAt(int index)
{
    TIntradayView::ShowLabelsAt(index);
    vt::logged(settings_.logPrefix, "showlabelat>", [&] {
        if (!Pass() || index < 0 || index >= ShownCount())
            return;
        for (int p = 1; p < kCharts; ++p) {
            TChart *c = Charts[size_t(p)];
            if (!c->isVisibleTo(this))
                continue;
            for (int j = 0; j < 5; ++j) {
                QLabel *l = PaneLabels[size_t(p)][size_t(j)];
                if (!l)
                    continue;
                // Label j belongs to the j-th series of the chart, in the order SetupKindSeries
                // attached them. The money flow pane fills labels 0 to 2 and hides 3 and 4.
                TChartSeries *s = j < c->seriesCount() ? c->series(j) : nullptr;
                if (!s || s->title().isEmpty()) {
                    l->hide();
                    continue;
                }
                // Hides the label when the series holds no point at index.
                ShowSeriesValueLabel(this, l, s, index, QStringLiteral("0.00"), 5 + kLabelMargin);
            }
        }
    });
}

void TFrm_FS::ApplyTheme()
{
    TIntradayView::ApplyTheme();
    const TThemeColors &t = Theme();
    // The pane series keep the colours they were made with unless given the new theme's here.
    for (auto [series, colour] : std::initializer_list<std::pair<TChartSeries *, QColor>>{
             {VolSeries, t.label_bt},
             {SuperLargeSeries, t.series_tdh_color},
             {LargeSeries, t.series_dh_color},
             {RetailSeries, t.series_sh_color},
             {DifSeries, t.label_bt_white},
             {DeaSeries, t.label_bt_yellow},
             {MacdSeries, t.fuchsia_color},
         })
        if (series)
            series->setColor(colour);
    for (QFrame *s : Splitters) {
        QPalette sp = s->palette();
        sp.setColor(QPalette::Window, t.splitter_color);
        s->setPalette(sp);
    }
    for (int p = 1; p < kCharts; ++p) {
        QPalette tp = PaneTitles[size_t(p)]->palette();
        tp.setColor(QPalette::WindowText, t.chart_title);
        PaneTitles[size_t(p)]->setPalette(tp);
        if (maxLines_[size_t(p)])
            maxLines_[size_t(p)]->pen.color = t.chart_grid_color;
        // Copies the style the main chart's help button has at this moment, so the base class's
        // ApplyTheme has to run first.
        if (auto *b = Charts[size_t(p)]->findChild<QPushButton *>(QStringLiteral("GPButton_F") + QString::number(p) +
                                                                  QStringLiteral("_help")))
            b->setStyleSheet(GPButton_M_help->styleSheet());
        if (auto *box = Charts[size_t(p)]->findChild<TPaintBox *>(QStringLiteral("PaintBox_F") + QString::number(p) +
                                                                  QStringLiteral("1")))
            box->setFixedWidth(Charts[size_t(p)]->marginLeft() + Charts[size_t(p)]->leftAxis()->labelsSize() + 4);
    }
    // ArrangeCharts also sets the colours of the time axes, which come from the theme.
    if (WasShown)
        ArrangeCharts();
    RedrawInTheme();
}
