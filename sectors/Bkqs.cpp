/*
 * Compares the sectors on a radar and in a ranking grid, and shows the daily chart of the one
 * picked. Clicks in either go by sector id into LoadSectorChart, which stores the id, builds the
 * trend from the current statistics and then tells the host through onSectorPicked. Beside that, a
 * TStatsWatch pass computes radar entries, grid rows and the picked sector's trend, and returns a
 * closure that puts them into the widgets. Both paths share pickedId_, guarded by pickLock_, and
 * both build the trend with BuildTrend, so a refresh and a click give the same kind of chart.
 */
#include "platform/ErrorLog.h"
#include "sectors/Bkqs.h"

#include "analytics/EngineData.h"
#include "common/Commfun.h"
#include "kline/Klinecore.h"
#include "platform/Gbk.h"
#include "shell/GridTheme.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "widgets/GridView.h"
#include "platform/ThreadChecks.h"

using namespace sectors;

namespace {

TClassTrendSettings bkSettings()
{
    TClassTrendSettings s;
    s.defaultBars = 50;
    s.helpArticle = "2312090010002";
    s.helpWidth = 750;
    s.helpHeight = 850;
    return s;
}

// Sector names are kept as GBK bytes, so they must pass through here before they reach a title, a
// radar label or a grid cell.
QString wide(const std::string &gbk)
{
    return vt::gbkToUtf16(gbk);
}

} // namespace

TFrm_BK_QS::TFrm_BK_QS(const TSectorContext &context, QWidget *parent) : QWidget(parent), ctx_(context)
{
    setObjectName(QStringLiteral("Frm_BK_QS"));
    setWindowTitle(QStringLiteral("Frm_BK_QS"));
    // A hidden widget gets its resize event only when it is shown, so resizeEvent does not run
    // before the tab strip and the grid it uses exist.
    resize(335, 599);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    Panel_Tab = new QWidget(this);
    Panel_Tab->setObjectName(QStringLiteral("Panel_Tab"));
    Panel_Tab->setFixedHeight(22);
    Panel_Tab->setAutoFillBackground(true);
    auto *tabs = new QHBoxLayout(Panel_Tab);
    tabs->setContentsMargins(2, 1, 2, 1);
    tabs->setSpacing(2);
    scGPButton8 = new QPushButton(QStringLiteral("板块谱图"), Panel_Tab);
    scGPButton8->setObjectName(QStringLiteral("scGPButton8"));
    scGPButton9 = new QPushButton(QStringLiteral("板块雷达"), Panel_Tab);
    scGPButton9->setObjectName(QStringLiteral("scGPButton9"));
    for (QPushButton *b : {scGPButton8, scGPButton9}) {
        b->setFlat(true);
        b->setCheckable(true);
        b->setFocusPolicy(Qt::NoFocus);
        tabs->addWidget(b);
    }
    tabs->addStretch(1);
    lay->addWidget(Panel_Tab);

    PageViewer_Top = new QStackedWidget(this);
    PageViewer_Top->setObjectName(QStringLiteral("PageViewer_Top"));
    PageViewer_Top->setFixedHeight(kTopHeight);
    PageViewerPage_1 = new QWidget;
    PageViewerPage_1->setObjectName(QStringLiteral("PageViewerPage_1"));
    PageViewerPage_2 = new QWidget;
    PageViewerPage_2->setObjectName(QStringLiteral("PageViewerPage_2"));
    for (QWidget *p : {PageViewerPage_1, PageViewerPage_2}) {
        auto *pl = new QVBoxLayout(p);
        pl->setContentsMargins(0, 0, 0, 0);
        PageViewer_Top->addWidget(p);
    }
    lay->addWidget(PageViewer_Top);
    // Both builders add their control to the layout of its page, so the loop above must have given
    // the pages their layouts first.
    buildRadar();
    buildGrid();
    // The numbering crosses over: scGPButton8 brings up page 2 with the grid, scGPButton9 page 1
    // with the radar. A click toggles a checkable button, so clicking the chosen one again would
    // uncheck it; setting both states by hand keeps exactly one checked.
    connect(scGPButton8, &QPushButton::clicked, this, [this] {
        PageViewer_Top->setCurrentWidget(PageViewerPage_2);
        scGPButton8->setChecked(true);
        scGPButton9->setChecked(false);
    });
    connect(scGPButton9, &QPushButton::clicked, this, [this] {
        PageViewer_Top->setCurrentWidget(PageViewerPage_1);
        scGPButton9->setChecked(true);
        scGPButton8->setChecked(false);
    });
    PageViewer_Top->setCurrentWidget(PageViewerPage_1);
    scGPButton9->setChecked(true);

    chart = new TClassTrendChart(bkSettings(), this);
    chart->SetTheme(ctx_.theme);
    chart->openArticle = ctx_.openArticle;
    chart->stateHost = this;
    chart->hide(); // the first pick shows it
    lay->addWidget(chart, 1);
    // While the chart is hidden this spacer takes the spare height and holds the strip and the
    // pages at the top; once shown, the chart's stretch of 1 outranks its 0.
    lay->addStretch(0);

    watch_ = std::make_unique<TStatsWatch>(
        ctx_.data, [this] { return ctx_.isShown ? ctx_.isShown(caption_.Get()) : true; },
        [this](const TFullsxStore &stats) -> std::function<void()> {
            const TSectorTable *table = ctx_.data;
            // Held by shared pointers because the returned std::function has to be copyable; a
            // copy of it then shares the vectors instead of duplicating them.
            auto radar = std::make_shared<std::vector<TSectorRadarEntry>>(BuildRadarEntries(*table, stats));
            auto rows = std::make_shared<std::vector<TRankingRow>>(BuildRankingRows(*table, stats));
            // Read once, so the whole trend belongs to one id even if the pick changes during the
            // pass. With nothing picked the trend stays null and the closure leaves the chart
            // alone.
            const std::string id = PickedId();
            TClassTrendPtr trend;
            if (!id.empty())
                trend = std::make_shared<const TClassTrend>(BuildTrend(stats, id));
            return [this, radar, rows, trend] {
                LoadRadar(*radar);
                LoadRankingGrid(*rows);
                // A pick made while this pass computed wins over the pass's trend.
                if (trend && trend->code == PickedId())
                    chart->SetTrend(trend);
            };
        },
        "<bkqs - refresh> ");
    // Gives the version of the live days of whichever sector is picked at the time of the call, or
    // 0 without a pick or without data.
    watch_->liveStamp = [this] {
        const std::string id = PickedId();
        return id.empty() || !ctx_.data ? 0 : LiveDaysOf(*ctx_.data, id).version;
    };
    watch_->FollowOnScreen(this);
    openEntry_.Take(ctx_.registerOpen, this);
    // Colours the radar, its series, the chart and the grid, so it can run only after all of them
    // have been made.
    ApplyTheme();
}

TFrm_BK_QS::~TFrm_BK_QS()
{
    // The watch's callbacks read caption_, pickLock_ and pickedId_, which are declared after
    // watch_ and therefore destroyed before it. Stopping here ends the passes while those members
    // still exist.
    watch_->Stop();
}

std::string TFrm_BK_QS::PickedId() const
{
    // Returns a copy made under the lock, so a caller keeps a stable id while a new pick replaces
    // the member.
    std::lock_guard<std::mutex> l(pickLock_);
    return pickedId_;
}

std::string TFrm_BK_QS::nameOf(const std::string &id) const
{
    if (!ctx_.data)
        return {};
    auto it = ctx_.data->SectorNameById.find(id);
    return it == ctx_.data->SectorNameById.end() ? std::string() : it->second;
}

void TFrm_BK_QS::changeEvent(QEvent *e)
{
    // The watch's shown test asks caption_ for the window's name instead of the widget. A host
    // page may rename the window after construction, so change events have to be passed on here.
    caption_.Follow(*this, *e);
    QWidget::changeEvent(e);
}

// ---------------------------------------------------------------- radar

void TFrm_BK_QS::buildRadar()
{
    Chart_LD = new TChart(PageViewerPage_1);
    Chart_LD->setObjectName(QStringLiteral("Chart_LD"));
    Chart_LD->setMargins(0, 3, 0, 3);
    Chart_LD->setLegendVisible(true);
    PageViewerPage_1->layout()->addWidget(Chart_LD);
    struct Spec {
        TRadarSeries **member;
        const char *name, *title;
        QColor color;
        TPointerStyle style;
        int size, transparency;
    };
    // Each row carries the address of its member pointer, so the loop below can create a series
    // and store it in the right member. The rows run from LD3 to LD1, which is also the order in
    // which the series join the chart.
    const Spec specs[] = {{&Series_LD3, "Series_LD3", "-散户", QColor(0, 128, 0), psRectangle, 3, 100},
                          {&Series_LD2, "Series_LD2", "私募", QColor(255, 0, 255), psDownTriangle, 4, 100},
                          {&Series_LD1, "Series_LD1", "机构", QColor(255, 0, 0), psCircle, 5, 90}};
    for (const Spec &s : specs) {
        auto *r = new TRadarSeries(this);
        r->setName(QString::fromLatin1(s.name));
        r->setTitle(QString::fromUtf8(s.title));
        r->setColor(s.color);
        r->pointer().style = s.style;
        r->pointer().horizSize = r->pointer().vertSize = s.size;
        r->transparency = s.transparency;
        r->setParentChart(Chart_LD);
        *s.member = r;
    }
    // The clicked series does not matter: LoadRadar adds one point per entry to each of the three,
    // so an index means the same sector in all of them.
    Chart_LD->onClickSeries = [this](TChart *, TChartSeries *, int index, Qt::MouseButton, int, int) {
        RadarClick(index);
    };
}

void TFrm_BK_QS::LoadRadar(const std::vector<TSectorRadarEntry> &entries)
{
    // Replaced together with the points, since RadarClick looks up the clicked index in this copy.
    RadarEntries = entries;
    Chart_LD->beginUpdate();
    for (TRadarSeries *s : {Series_LD1, Series_LD2, Series_LD3})
        s->clear();
    for (size_t i = 0; i < entries.size(); ++i) {
        const QString name = wide(entries[i].Name);
        // The point's x is its entry's index and its value is in units of kClassScale. A
        // small-trader figure of three times kClassScale is thus plotted at -3, while the same
        // figure for institutions is plotted at 3.
        Series_LD1->addXY(double(i), entries[i].Institutions / kClassScale, name);
        Series_LD2->addXY(double(i), entries[i].PrivateFunds / kClassScale, name);
        // Small traders are drawn negated, hence the title "-散户".
        Series_LD3->addXY(double(i), entries[i].SmallTraders / -kClassScale, name);
    }
    Chart_LD->endUpdate();
}

void TFrm_BK_QS::RadarClick(int p)
{
    // The spoke is mapped to its sector by index, never by its name: two sectors may share one.
    if (p < 0 || size_t(p) >= RadarEntries.size())
        return;
    LoadSectorChart(RadarEntries[size_t(p)].Id);
}

// ---------------------------------------------------------------- ranking grid

void TFrm_BK_QS::buildGrid()
{
    cxGrid_QX = new vt::GridView(PageViewerPage_2);
    cxGrid_QX->setObjectName(QStringLiteral("cxGrid_QX"));
    cxGrid_QX->setColumns({{QStringLiteral("板块"), 67, vt::GridCellKind::Text, Qt::AlignLeft | Qt::AlignVCenter},
                           {QStringLiteral("机构迷你图"), 130, vt::GridCellKind::MiniChart, Qt::AlignCenter},
                           {QStringLiteral("私募迷你图"), 130, vt::GridCellKind::MiniChart, Qt::AlignCenter}});
    cxGrid_QX->setRowHeight(36);
    cxGrid_QX->setHeaderHeight(26);
    PageViewerPage_2->layout()->addWidget(cxGrid_QX);
    connect(cxGrid_QX, &vt::GridView::rowClicked, this, [this](int row, int) { GridRowClick(row); });
}

void TFrm_BK_QS::LoadRankingGrid(const std::vector<TRankingRow> &rows)
{
    RankingRows = rows;
    auto table = std::make_shared<vt::GridTable>();
    table->rows.reserve(rows.size());
    for (const TRankingRow &r : rows) {
        vt::GridRow g;
        // The sector id travels with the row as its key; GridRowId and the host page's double
        // click read it back from there.
        g.key = r.Id;
        g.cells.push_back(vt::GridCell::Text(wide(r.Name)));
        for (const std::vector<double> *v : {&r.Institutions, &r.PrivateFunds}) {
            vt::GridCell c;
            c.chart.assign(v->begin(), v->end());
            c.chartBySign = true; // a segment is red when it starts at or above 0, else green
            c.text = c.chart.empty() ? QString() : QStringLiteral(" ");
            g.cells.push_back(std::move(c));
        }
        table->rows.push_back(std::move(g));
    }
    cxGrid_QX->publish(table);
}

int TFrm_BK_QS::GridRowCount() const
{
    return cxGrid_QX->gridModel()->rowCount();
}

std::string TFrm_BK_QS::GridRowId(int displayRow) const
{
    // The id comes from the grid's own key and not from RankingRows, which is in source order and
    // need not match the displayed order.
    if (displayRow >= 0 && displayRow < GridRowCount())
        return cxGrid_QX->rowKey(displayRow);
    return {};
}

void TFrm_BK_QS::GridRowClick(int displayRow)
{
    vt::logged("<bkqs - gridqx cellclick>  ", [&] {
        // The row's key is its sector id: duplicate names cannot misroute the click.
        const std::string id = GridRowId(displayRow);
        if (!id.empty())
            LoadSectorChart(id);
    });
}

// ---------------------------------------------------------------- the picked sector

TClassTrend TFrm_BK_QS::BuildTrend(const TFullsxStore &stats, const std::string &id) const
{
    TClassTrend trend = BuildClassTrend(IndexStatsAt(stats, id), id);
    // The statistics end on the last day the server has settled; their members' quotes carry the
    // session on, and the days the terminal showed live since stand until the statistics hold them,
    // as in the market trend beside it.
    if (ctx_.data) {
        AppendLiveDays(trend, LiveDaysOf(*ctx_.data, id));
        const auto listed = ctx_.data->SectorProductsById.find(id);
        // Set when the sector is listed but the statistics count a different number of members: 5
        // against 6 listed gives true, 6 against 6 false. An id without a product list also gives
        // false.
        trend.fewerMembersThanQuote = listed != ctx_.data->SectorProductsById.end() &&
                                      ctx_.data->PositionStatsMembers(id).size() != listed->second.size();
    }
    return trend;
}

void TFrm_BK_QS::LoadSectorChart(const std::string &id)
{
    VT_ASSERT_GUI_THREAD();
    if (chart->isHidden())
        chart->show();
    {
        // Stored before the trend is built, so a pass still holding the former sector's trend
        // fails its code check when it is applied. The lock covers just the assignment: the mutex
        // is not recursive, and an onSectorPicked callback may call PickedId.
        std::lock_guard<std::mutex> l(pickLock_);
        pickedId_ = id;
    }
    // Every pick names its sector, from the grid as from the radar.
    chart->Label_M_Title->setText(wide(nameOf(id)));
    TClassTrendPtr trend;
    if (ctx_.data) {
        const auto snap = ctx_.data->GroupPositionStats.snapshot();
        trend = std::make_shared<const TClassTrend>(BuildTrend(*snap, id));
    }
    chart->SetTrend(trend);
    chart->HideCursor();
    // Told last, when the stored id, the title and the chart already agree on the new sector.
    if (onSectorPicked)
        onSectorPicked(id);
}

// ---------------------------------------------------------------- lifecycle

void TFrm_BK_QS::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // closeEvent gives the open-form entry back, so a window shown again has to take it again,
    // even though the rest of the setup runs once.
    openEntry_.Take(ctx_.registerOpen, this);
    if (Loaded)
        return;
    ApplyTheme();
    Loaded = true;
    chart->Loaded = true;
    chart->RescaleAxes();
    watch_->Start(); // its first pass fills the radar and the grid
}

void TFrm_BK_QS::closeEvent(QCloseEvent *e)
{
    openEntry_.Give(ctx_.unregisterOpen, this);
    watch_->Stop();
    e->accept();
}

void TFrm_BK_QS::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // The radar and the grid keep their 380 pixels while the daily chart below them has room for
    // its candles and five class panes; in a shorter window they give way, down to half of the
    // height below the tab strip, so the candles keep a pane of their own.
    const int room = std::max(0, height() - Panel_Tab->height());
    // With 680 pixels or more below the strip the top keeps its 380. At 640 it shrinks to 340 and
    // leaves the chart 300; from 600 down the halves rule, so 400 gives 200 to each.
    PageViewer_Top->setFixedHeight(std::min(kTopHeight, std::max(room / 2, room - kLeastChartHeight)));
    // The 72 covers the 67-pixel name column and 5 more, and the two mini charts share the rest: a
    // width of 335 gives each 131. Below 72 the difference turns negative, hence the floor of 0.
    const int w = std::max(0, (width() - 72) / 2);
    cxGrid_QX->setColumnWidth(1, w);
    cxGrid_QX->setColumnWidth(2, w);
}

void TFrm_BK_QS::ApplyTheme()
{
    const TThemeColors &t = ThemeOrBuiltIn(ctx_.theme);
    QPalette p = palette();
    p.setColor(QPalette::Window, t.form_color);
    setPalette(p);
    setAutoFillBackground(true);
    QPalette tp = Panel_Tab->palette();
    tp.setColor(QPalette::Window, t.form_color);
    tp.setColor(QPalette::ButtonText, t.label_bt);
    tp.setColor(QPalette::Button, t.form_color);
    Panel_Tab->setPalette(tp);
    // The tab buttons say which page is up: the chosen one framed and in the highlight colour,
    // the other in the caption colour; both on the strip's own ground, never the style's dark fill.
    const QColor frame = t.panel_tool_btn_border_color.isValid() ? t.panel_tool_btn_border_color : t.splitter_color;
    // The unchecked button has a border too, in the ground colour, so choosing a page makes the
    // frame visible without changing the button's size or moving its text.
    const QString sheet = QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %1;padding:0 6px}"
                                         "QPushButton:checked{color:%3;border:1px solid %4}")
                              .arg(t.form_color.name(), t.label_bt.name(), t.label_bt_yellow.name(), frame.name());
    for (QPushButton *b : {scGPButton8, scGPButton9})
        b->setStyleSheet(sheet);
    Chart_LD->setColor(t.form_color);
    Chart_LD->legendFont().color = t.label_bt;
    Chart_LD->leftAxis()->labelsFont().color = t.label_bt;
    for (TRadarSeries *s : {Series_LD1, Series_LD2, Series_LD3})
        s->marks().font.color = t.label_bt;
    chart->ApplyTheme();
    cxGrid_QX->setGridPalette(vt::gridPaletteOf(t));
}
