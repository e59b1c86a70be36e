/*
 * Builds a three-column market page and keeps its grids fed from a background worker. Each pass
 * copies the quotes and builds the sector table on the worker, then hands both to publish on the
 * GUI thread, which replaces the shared quotes_ snapshot and refills the contract grids from it.
 * Clicks store a sector or contract code first, then refill a grid or host a child view that is
 * given the address of that code. Workers start from FormShow, after theming and the first views,
 * and are stopped on close and again in the destructor.
 */
#include "side/Tc.h"

#include "data/MainData.h"
#include "common/Codetable.h"
#include "common/Commfun.h"
#include "platform/Gbk.h"
#include "platform/ThreadChecks.h"
#include "sectors/Bktjbar.h"
#include "shell/GridTheme.h"
#include "shell/ViewLife.h"
#include "shell/WebLink.h"
#include "side/Sideform.h"
#include "viewkit/Viewloop.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QMenu>
#include <QUrl>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// In these specs the last flag is true exactly where the matching Host call passes the address of
// a code string, and false where it passes nullptr. The index and sector K-lines share one class
// name, so the second string is what tells the two apart.
const THostSpec kIndexTrend{"TFrm_DP_QS", "Frm_DP_QS_TC", 50, true, false, THostLoad::AfterShow, false};
const THostSpec kSectorTrend{"TFrm_BK_QS", "Frm_BK_QS_TC", 40, true, false, THostLoad::None, false};
const THostSpec kIndexKLine{"TFrm_KX_BK", "Frm_KX_DP_TC", 50, true, true, THostLoad::None, false};
const THostSpec kSectorKLine{"TFrm_KX_BK", "Frm_KX_BK_TC", 50, true, true, THostLoad::None, true};
const THostSpec kSectorBars{"TFrm_BKTJBar", "Frm_BKTJBar_TC", 0, true, false, THostLoad::None, false};
const THostSpec kPositionDetail{"TFrm_CC_JH2", "Frm_CC_JH2_TC", 0, true, false, THostLoad::BeforeShow, true};
const THostSpec kContractKLine{"TFrm_KX", "Frm_KX_TC", 50, true, true, THostLoad::None, true};

// The widget is returned without a parent; adding it to a tab widget or a parent's layout is what
// gives it an owner.
QWidget *page(const char *name)
{
    auto *p = new QWidget;
    p->setObjectName(QString::fromLatin1(name));
    PrepareHostPanel(p);
    return p;
}

vt::GridView *grid(QWidget *parent, const char *name, std::vector<vt::GridColumn> columns)
{
    auto *g = new vt::GridView(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setColumns(std::move(columns));
    g->setRowHeight(36);
    g->setHeaderHeight(26);
    return g;
}

} // namespace

// Creates every widget and connection and prepares the worker, but does not start it; that waits
// for FormShow.
TFrm_TC::TFrm_TC(const TSideContext &context, QWidget *parent) : QWidget(parent), ctx_(context)
{
    setObjectName(QStringLiteral("Frm_TC"));
    setWindowTitle(QStringLiteral("Frm_TC_M"));
    resize(1400, 760);
    // An empty snapshot rather than null, because the click handlers dereference quotes_ and may
    // run before the first publish.
    quotes_ = std::make_shared<tc::TQuotes>();
    // Gives the right column a contract before any click: the main contract of product "rb".
    // Without data the code stays empty.
    if (ctx_.view.data)
        ContractCode = LookupText(ctx_.view.data->MainCodeByProduct, "rb");

    PageControl_DP = new QTabWidget(this);
    PageControl_DP->setObjectName(QStringLiteral("PageControl_DP"));
    PageControlPage_DPQS = page("PageControlPage_DPQS");
    PageControlPage_DPSS = page("PageControlPage_DPSS");
    PageControl_DP->addTab(PageControlPage_DPQS, QStringLiteral("大盘趋势"));
    PageControl_DP->addTab(PageControlPage_DPSS, QStringLiteral("大盘实时"));

    PageControl_BK = new QTabWidget(this);
    PageControl_BK->setObjectName(QStringLiteral("PageControl_BK"));
    // Pages that carry a layout of their own are plain widgets; page() also prepares its widget as
    // a host panel, which these do not need.
    PageControlPage_List = new QWidget;
    PageControlPage_List->setObjectName(QStringLiteral("PageControlPage_List"));
    cxGrid_BK = grid(PageControlPage_List, "cxGrid_BK", tc::SectorColumns());
    Label_List_BK = new QLabel(QStringLiteral("板块: "), PageControlPage_List);
    Label_List_BK->setObjectName(QStringLiteral("Label_List_BK"));
    Label_List_BK->setFixedHeight(26);
    cxGrid_PZ = grid(PageControlPage_List, "cxGrid_PZ", tc::ContractColumns());
    auto *listLayout = new QVBoxLayout(PageControlPage_List);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    // Only the sector grid stretches. The contract grid gets a fixed height in resizeEvent, so the
    // sectors take whatever is left.
    listLayout->addWidget(cxGrid_BK, 1);
    listLayout->addWidget(Label_List_BK);
    listLayout->addWidget(cxGrid_PZ);
    PageControlPage_BKQS = page("PageControlPage_BKQS");
    PageControlPage_BKBar = new QWidget;
    PageControlPage_BKBar->setObjectName(QStringLiteral("PageControlPage_BKBar"));
    Panel_BKBar_Top = page("Panel_BKBar_Top");
    Panel_BKBar_Bot = new QWidget(PageControlPage_BKBar);
    Panel_BKBar_Bot->setObjectName(QStringLiteral("Panel_BKBar_Bot"));
    lbl_BKBar_selbk = new QLabel(QStringLiteral("所选板块"), Panel_BKBar_Bot);
    lbl_BKBar_selbk->setObjectName(QStringLiteral("lbl_BKBar_selbk"));
    cxGrid_PZ2 = grid(Panel_BKBar_Bot, "cxGrid_PZ2", tc::BarContractColumns());
    auto *botLayout = new QVBoxLayout(Panel_BKBar_Bot);
    botLayout->setContentsMargins(0, 0, 0, 0);
    botLayout->addWidget(lbl_BKBar_selbk);
    botLayout->addWidget(cxGrid_PZ2, 1);
    auto *barLayout = new QVBoxLayout(PageControlPage_BKBar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);
    Panel_BKBar_Top->setParent(PageControlPage_BKBar);
    barLayout->addWidget(Panel_BKBar_Top, 1);
    barLayout->addWidget(Panel_BKBar_Bot);
    PageControlPage_BKSS = page("PageControlPage_BKSS");
    // The order of these tabs is used as numbers elsewhere: PageControl_BKChangePage tests for 2
    // and 3, and SectorDoubleClick switches to 3. A tab inserted before them shifts those
    // meanings.
    PageControl_BK->addTab(PageControlPage_List, QStringLiteral("板块"));
    PageControl_BK->addTab(PageControlPage_BKQS, QStringLiteral("板块趋势"));
    PageControl_BK->addTab(PageControlPage_BKBar, QStringLiteral("实时统计"));
    PageControl_BK->addTab(PageControlPage_BKSS, QStringLiteral("板块实时"));

    PageControl_PZ = new QTabWidget(this);
    PageControl_PZ->setObjectName(QStringLiteral("PageControl_PZ"));
    PageControlPage_PZQSCC = page("PageControlPage_PZQSCC");
    PageControlPage_PZQSXW = page("PageControlPage_PZQSXW");
    PageControlPage_PZK = page("PageControlPage_PZK");
    PageControl_PZ->addTab(PageControlPage_PZQSCC, QStringLiteral("品种持仓"));
    PageControl_PZ->addTab(PageControlPage_PZQSXW, QStringLiteral("品种席位"));
    PageControl_PZ->addTab(PageControlPage_PZK, QStringLiteral("实时分析"));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    // The stretch factors share the width 35:30:35. At 1400 pixels, less two 1-pixel gaps, that is
    // about 489, 419 and 489, unless a minimum size gets in the way.
    row->addWidget(PageControl_DP, 35);
    row->addWidget(PageControl_BK, 30);
    row->addWidget(PageControl_PZ, 35);

    PopupMenu_TC = new QMenu(this);
    PopupMenu_TC->setObjectName(QStringLiteral("PopupMenu_TC"));
    N1 = PopupMenu_TC->addAction(QStringLiteral("查看本功能文字版教程"));
    N1->setObjectName(QStringLiteral("N1"));
    connect(N1, &QAction::triggered, this, &TFrm_TC::N1Click);
    PageControl_DP->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PageControl_DP, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu_TC->popup(PageControl_DP->mapToGlobal(at)); });

    // Connected only after the tabs are added, because a QTabWidget emits currentChanged when it
    // gets its first tab, and that would host views while the page is still being built.
    connect(PageControl_DP, &QTabWidget::currentChanged, this, [this](int) { PageControl_DPChangePage(); });
    connect(PageControl_BK, &QTabWidget::currentChanged, this, [this](int) { PageControl_BKChangePage(); });
    connect(PageControl_PZ, &QTabWidget::currentChanged, this, [this](int) { LoadContractPage(); });
    for (vt::GridView *g : {cxGrid_BK, cxGrid_PZ, cxGrid_PZ2}) {
        // The columns share the page's width by what they hold; a narrow page scrolls sideways
        // rather than cutting codes and changes.
        g->setFitToWidth(true);
        g->horizontalHeader()->setMinimumSectionSize(8);
        // Scrolling by whole rows goes with WholeRowsHeight: the grid's height fits complete rows,
        // and scrolling keeps a complete row at the top.
        g->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    }
    connect(cxGrid_BK, &vt::GridView::rowClicked, this, [this](int r, int) { SectorClick(r); });
    connect(cxGrid_BK, &vt::GridView::rowActivated, this, [this](int r) { SectorDoubleClick(r); });
    connect(cxGrid_PZ, &vt::GridView::rowClicked, this, [this](int r, int) { ContractClick(cxGrid_PZ, r); });
    connect(cxGrid_PZ2, &vt::GridView::rowClicked, this, [this](int r, int) { ContractClick(cxGrid_PZ2, r); });

    // The body runs on the worker thread and captures this, so the thread has to end before the
    // page's members go. The grids are touched only inside the Synchronize call; the copy and the
    // sector table are finished before it.
    IdThread_TC = std::make_unique<TWorkerThread>([this](TWorkerThread &t) {
        TViewLoop loop;
        loop.pass = [this, &t](bool) {
            if (!ctx_.view.data)
                return;
            try {
                tc::TQuotesPtr quotes = tc::CopyQuotes(*ctx_.view.data);
                vt::GridTablePtr sectors = tc::BuildSectorTable(*ctx_.view.data, *quotes);
                t.Synchronize([this, quotes, sectors] { publish(quotes, sectors); });
                // Counts passes that got through to the end; one without data or one that threw is
                // not counted.
                ++passCount_;
            } catch (const std::exception &e) {
                // The exception ends here, so a failed pass is logged, the grids keep their last
                // tables, and the loop can go on to its next pass.
                WriteErrorLog("<tx - update grid bk> ", e);
            }
        };
        // 2.6 s between copies; off screen none, and the page shown again copies at once.
        loop.shownSliceMs = loop.hiddenSliceMs = 2600;
        loop.slices = 1;
        RunViewLoop(t, runFlag_, loop);
    });
    IdThread_TC->FollowOnScreen(this); // off screen the page copies no quotes
}

TFrm_TC::~TFrm_TC()
{
    // Runs before any member is destroyed, since the worker's lambda uses them through this. After
    // a close the token is already 0, so nothing is unsubscribed twice.
    StopViewWorkers();
}

void TFrm_TC::StartViewWorkers()
{
    // Set before the thread starts, because RunViewLoop is handed this flag and a false value left
    // from an earlier stop must not be what it sees first. The subscription below is made only
    // while the token is 0, so a repeated start does not add a second one.
    runFlag_ = true;
    IdThread_TC->Start();
    // The index rows move in the refresh pass that moves the status bar's index and the market
    // trend beside them, not up to a copy interval later.
    if (ctx_.liveDays && !liveDaysWake_)
        liveDaysWake_ = ctx_.liveDays->Subscribe([t = IdThread_TC.get()] { t->Wake(); });
}

void TFrm_TC::StopViewWorkers()
{
    // The wake callback holds a raw pointer to the thread, so it is removed before the thread is
    // ended. Clearing the token lets a later start subscribe again.
    if (ctx_.liveDays && liveDaysWake_) {
        ctx_.liveDays->Unsubscribe(liveDaysWake_);
        liveDaysWake_ = 0;
    }
    runFlag_ = false;
    if (IdThread_TC)
        IdThread_TC->TerminateAndWait();
}

bool TFrm_TC::WorkerRunning() const
{
    return IdThread_TC && IdThread_TC->Running();
}

// Rounds the wanted height down to header, frame and complete rows. With a 26-pixel header, a
// 1-pixel frame and 36-pixel rows, chrome is 28; wanted 304 leaves 276, which is 7 rows, so the
// result is 280. Wanted 20 still yields one row, 64, which is more than was asked for.
int TFrm_TC::WholeRowsHeight(const vt::GridView *g, int wanted)
{
    const int chrome = g->horizontalHeader()->height() + 2 * g->frameWidth();
    // Keeps the division below from meeting a zero row height.
    const int row = std::max(1, g->verticalHeader()->defaultSectionSize());
    return chrome + std::max(1, (wanted - chrome) / row) * row;
}

void TFrm_TC::publish(tc::TQuotesPtr quotes, vt::GridTablePtr sectors)
{
    VT_ASSERT_GUI_THREAD();
    // Replaced before any grid is filled, because SectorClick and fillContractGrids both read
    // prices from quotes_. Staying on the GUI thread is what lets the click handlers read it
    // without a lock.
    quotes_ = std::move(quotes);
    cxGrid_BK->publish(std::move(sectors));
    // The page opens on its first sector, so its contracts show before any click.
    if (ListSectorCode.empty() && cxGrid_BK->model()->rowCount() > 0) {
        // Happens until a sector is stored: SectorClick sets ListSectorCode once the row has a
        // key, and later passes then keep the user's choice. It also fills the contract grid, so
        // the early return avoids building that table twice.
        cxGrid_BK->selectRow(0);
        SectorClick(0);
        return;
    }
    fillContractGrids();
}

// Rebuilds the contract tables for the sectors already chosen, so new prices do not change the
// selection.
void TFrm_TC::fillContractGrids()
{
    if (!ctx_.view.data)
        return;
    if (!ListSectorCode.empty()) {
        cxGrid_PZ->publish(tc::BuildContractTable(*ctx_.view.data, *quotes_, ListSectorCode, false));
    }
    // The label's text doubles as the "nothing picked yet" flag, as BarSectorCode starts at "dp"
    // and cannot tell. The constructor sets this exact caption and N_BKBar_PZClick replaces it, so
    // the two literals must stay equal.
    if (lbl_BKBar_selbk->text() != QStringLiteral("所选板块")) {
        cxGrid_PZ2->publish(tc::BuildContractTable(*ctx_.view.data, *quotes_, BarSectorCode, true));
    }
}

void TFrm_TC::FormShow()
{
    // Every show event gets here; the rest runs only when RegisterOnFirstShow returns true.
    if (!RegisterOnFirstShow(ctx_.view, this, FormShown))
        return;
    ApplyTheme();
    // Both trend views are hosted up front because the tab handlers have no branch for their
    // pages.
    IndexTrend.Host(kIndexTrend, PageControlPage_DPQS, nullptr);
    SectorTrend.Host(kSectorTrend, PageControlPage_BKQS, nullptr);
    // The right column shows its contract from the start, not only after a click.
    LoadContractPage();
    StartViewWorkers();
}

void TFrm_TC::PageControl_DPChangePage()
{
    if (PageControl_DP->currentIndex() == 1)
        IndexKLine.Host(kIndexKLine, PageControlPage_DPSS, nullptr);
}

void TFrm_TC::PageControl_BKChangePage()
{
    const int tab = PageControl_BK->currentIndex();
    // The K-line is hosted again on each visit, so a SectorCode changed in the meantime reaches
    // it. The bars take no code and are created just once.
    if (tab == 3) {
        SectorKLine.Host(kSectorKLine, PageControlPage_BKSS, &SectorCode);
    } else if (tab == 2 && !SectorBars.created()) {
        // The bars are told their host before anything else is written into them.
        SectorBars.Host(kSectorBars, Panel_BKBar_Top, nullptr, [this](QWidget *w) {
            // The host hands over a plain QWidget; if it is not the bars' class, the pick callback
            // is simply not set.
            if (auto *bars = qobject_cast<TFrm_BKTJBar *>(w))
                bars->SetHostForm([this](const std::string &id) { pickBarSector(id); });
        });
    }
}

// Runs on a tab change and after a contract click. The middle tab hosts nothing here, so a click
// made there only stores ContractCode, and the next switch to tab 0 or 2 passes it on.
void TFrm_TC::LoadContractPage()
{
    const int tab = PageControl_PZ->currentIndex();
    if (tab == 0)
        PositionDetail.Host(kPositionDetail, PageControlPage_PZQSCC, &ContractCode);
    else if (tab == 2)
        ContractKLine.Host(kContractKLine, PageControlPage_PZK, &ContractCode);
}

void TFrm_TC::SectorClick(int displayRow)
{
    // The row key is the sector id that BuildSectorTable put there. An empty key leaves the
    // current list as it is.
    const std::string id = cxGrid_BK->rowKey(displayRow);
    if (id.empty() || !ctx_.view.data)
        return;
    ListSectorCode = id;
    Label_List_BK->setText(QStringLiteral("板块: ") + vt::gbkToUtf16(LookupText(ctx_.view.data->SectorNameById, id)));
    // Fills from the snapshot already held, so the click does not wait for the next copy.
    cxGrid_PZ->publish(tc::BuildContractTable(*ctx_.view.data, *quotes_, id, false));
}

void TFrm_TC::SectorDoubleClick(int displayRow)
{
    const std::string id = cxGrid_BK->rowKey(displayRow);
    if (id.empty())
        return;
    // Stored before the tab changes, because setCurrentIndex emits currentChanged at once and its
    // handler reads SectorCode. If the tab is already current no signal comes, so the handler is
    // called directly.
    SectorCode = id;
    // The sector K-line tab shows the sector at once (created or retargeted by the tab change).
    if (PageControl_BK->currentIndex() == 3)
        PageControl_BKChangePage();
    else
        PageControl_BK->setCurrentIndex(3);
}

// Serves both contract grids, whose row keys are contract codes.
void TFrm_TC::ContractClick(vt::GridView *g, int displayRow)
{
    const std::string code = g->rowKey(displayRow);
    if (code.empty())
        return;
    ContractCode = code;
    LoadContractPage();
}

void TFrm_TC::N_BKBar_PZClick()
{
    if (!ctx_.view.data)
        return;
    // Changing this caption is also what makes later passes refresh the bar page's grid.
    lbl_BKBar_selbk->setText(QStringLiteral("板块: ") +
                             vt::gbkToUtf16(LookupText(ctx_.view.data->SectorNameById, BarSectorCode)));
    cxGrid_PZ2->publish(tc::BuildContractTable(*ctx_.view.data, *quotes_, BarSectorCode, true));
}

void TFrm_TC::N1Click()
{
    // The path is appended as it stands, so webSiteBase has to end with a slash. An openUrl hook
    // in the context takes precedence over the default opener.
    const std::string url = ctx_.webSiteBase + "help/#/content/rdtc/index";
    if (ctx_.openUrl)
        ctx_.openUrl(url);
    else
        vt::openWebPage(url, this);
}

void TFrm_TC::pickBarSector(const std::string &sectorId)
{
    // Must come first: N_BKBar_PZClick takes no argument and reads the sector from this field.
    BarSectorCode = sectorId;
    N_BKBar_PZClick();
}

void TFrm_TC::ApplyTheme()
{
    const TThemeColors &t = ThemeOrBuiltIn(ctx_.view.theme);
    const side::TPageColours c = side::PageColours(t);
    // The extra rules select panels by object name, so they apply only while these names match the
    // setObjectName calls in the constructor. %1 becomes the form colour.
    side::ApplyHostPageStyle(this, QStringLiteral("TFrm_TC"), c,
                             QStringLiteral("QWidget#PageControlPage_List, QWidget#Panel_BKBar_Bot,"
                                            "QWidget#Panel_BKBar_Top{background:%1;} QLabel{padding-left:4px;}")
                                 .arg(c.form.name()),
                             {PageControlPage_DPQS, PageControlPage_BKQS, PageControlPage_DPSS, PageControlPage_BKSS,
                              Panel_BKBar_Top, PageControlPage_PZQSCC, PageControlPage_PZK},
                             {c.form, c.form, c.label});
    for (vt::GridView *g : {cxGrid_BK, cxGrid_PZ, cxGrid_PZ2})
        g->setGridPalette(vt::gridPaletteOf(t));
}

void TFrm_TC::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    FormShow();
}

void TFrm_TC::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // Four tenths of the page, less what would show a row cut at the bottom edge.
    cxGrid_PZ->setFixedHeight(WholeRowsHeight(cxGrid_PZ, int(height() * 0.4)));
    // The bar page's share includes its label and is not rounded to rows: a height of 760 gives
    // 250.
    Panel_BKBar_Bot->setFixedHeight(int(height() * 0.33));
}

void TFrm_TC::closeEvent(QCloseEvent *e)
{
    // Lists the page's own title and the second strings of the three K-line specs; a spec renamed
    // at the top has to be renamed here too.
    UnregisterOnClose(ctx_.view, this, {"Frm_TC_M", "Frm_KX_DP_TC", "Frm_KX_BK_TC", "Frm_KX_TC"});
    // The worker stops with the window.
    StopViewWorkers();
    e->accept();
}
