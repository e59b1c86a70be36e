/*
 * Shows quotes in a narrow panel with two grids, the contracts by group and one chosen watch list,
 * with a painted mini chart and signal dots per contract. A worker thread computes snapshots in
 * workerBody and passes them through Synchronize to HandOver, which runs on the GUI thread, keeps
 * the snapshot for the painter and refreshes the grid of the tab it was made for. What a pass has
 * to compute reaches the worker through atomics: tab, point count, visible columns and model. The
 * first show loads the settings and the lists and starts the worker. Mode changes and watch list
 * commands stop the worker, change the state and start it again, while a timer restarts a worker
 * whose heartbeat has gone stale.
 */
#include "side/Side.h"

#include "chart/ChartCanvas.h"
#include "common/Commfun.h"
#include "common/Codetable.h"
#include "common/Displaysettings.h"
#include "common/Watchlist.h"
#include "platform/Gbk.h"
#include "platform/Numbers.h"
#include "shell/GridTheme.h"
#include "platform/ThreadChecks.h"
#include "shell/ThemeColors.h"
#include "shell/ViewLife.h"
#include "side/Mn.h"
#include "side/Sidepass.h"
#include "viewkit/Viewloop.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <set>

namespace {

// Codes, names and keys are kept as GBK bytes throughout; text is converted to UTF-16 only on its
// way into a widget.
QString q(const std::string &gbk)
{
    return vt::gbkToUtf16(gbk);
}

// The values are positions in sideColumns() and in the cells of a row, so a new column has to be
// added in both places and in UpdateZXGrid, which gives its rows four cells.
enum Column { ColName = 0, ColPrice = 1, ColChart = 2, ColSignal = 3 };

// Every column is Painted, so names and prices go through paintCell as well as the drawings. The
// widths add up to 223 pixels and are starting values: fitColumns sets them again from the real
// viewport.
std::vector<vt::GridColumn> sideColumns()
{
    return {{QStringLiteral("名称"), 54, vt::GridCellKind::Painted, Qt::AlignLeft | Qt::AlignVCenter},
            {QStringLiteral("价格"), 57, vt::GridCellKind::Painted, Qt::AlignRight | Qt::AlignVCenter},
            {QStringLiteral("迷你图"), 76, vt::GridCellKind::Painted, Qt::AlignCenter},
            {QStringLiteral("指标"), 36, vt::GridCellKind::Painted, Qt::AlignCenter}};
}

// Whether `now` holds the rows of `shown` in the same places (their contents aside).
bool sameRowPlaces(const vt::GridTablePtr &shown, const vt::GridTable &now)
{
    // A missing or empty table never counts as the same, so the first fill takes HandOver's long
    // way, which sets row heights and column widths.
    if (!shown || shown->rows.empty() || shown->rows.size() != now.rows.size())
        return false;
    for (size_t r = 0; r < now.rows.size(); ++r) {
        // Order matters: rows A, B against B, A differ at the first key. Texts are left out on
        // purpose of this test, since new prices alone must not cost the user's folding.
        const vt::GridRow &a = shown->rows[r], &b = now.rows[r];
        if (a.group != b.group || a.cells.size() != b.cells.size() || a.key != b.key)
            return false;
    }
    return true;
}

// Takes GBK text and yields a plain text cell; the colour is chosen later, in paintCell.
vt::GridCell textCell(const std::string &gbk)
{
    return vt::GridCell::Text(q(gbk));
}

} // namespace

// Builds the widgets, the menu and the worker object but starts neither the worker nor the timer;
// FormShow does that on the first show.
TFrm_Side::TFrm_Side(const TSideContext &context, QWidget *parent) : QWidget(parent), ctx_(context)
{
    setObjectName(QStringLiteral("Frm_Side"));
    setWindowTitle(QStringLiteral("Frm_Side"));
    resize(229, 700);
    // An empty snapshot instead of null gives the worker something to start from, and
    // collectAlerts takes its empty row list to mean that there is nothing to compare with yet.
    snapshot_ = std::make_shared<side::TSideSnapshot>();
    // Gives the menu commands a contract to act on before the first right click has chosen one.
    if (ctx_.view.data)
        SelectedCode = LookupText(ctx_.view.data->MainCodeByProduct, "rb");
    SelectedKey = ProductKeyOf(SelectedCode);

    PageControl_Side = new QTabWidget(this);
    PageControl_Side->setObjectName(QStringLiteral("PageControl_Side"));
    auto *page1 = new QWidget, *page2 = new QWidget, *page3 = new QWidget;
    page1->setObjectName(QStringLiteral("PageControlPage_1"));
    page2->setObjectName(QStringLiteral("PageControlPage_2"));
    page3->setObjectName(QStringLiteral("PageControlPage_3"));
    PageControl_Side->addTab(page1, QStringLiteral("品种"));
    PageControl_Side->addTab(page2, QStringLiteral("板"));
    PageControl_Side->addTab(page3, QStringLiteral("自选"));
    // The middle page is hidden, not removed, so the watch list page keeps index 2, the number
    // that workerBody and HandOver test for.
    PageControl_Side->setTabVisible(1, false);

    auto makeGrid = [this](QWidget *page, const char *name) {
        auto *g = new vt::GridView(page);
        g->setObjectName(QString::fromLatin1(name));
        g->setColumns(sideColumns());
        g->setRowHeight(50);
        g->horizontalHeader()->hide();
        g->setSortingEnabled(false);
        g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        g->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        g->setSelectionMode(QAbstractItemView::NoSelection);
        g->setToolTip(QStringLiteral("默认双击切换"));
        // Mouse presses and size changes of the cell area arrive at the viewport, not at the view,
        // so eventFilter has to be installed there.
        g->viewport()->installEventFilter(this);
        QFont f(QStringLiteral("微软雅黑"));
        f.setPixelSize(12);
        g->setFont(f);
        return g;
    };
    cxGrid_PZ = makeGrid(page1, "cxGrid_PZ");
    cxGrid_ZX = makeGrid(page3, "cxGrid_ZX");
    // The painted cells carry their drawing's keys (side::SetPaintKeys): a pass repaints only
    // the cells that changed.
    cxGrid_PZ->gridModel()->setPaintedCellsKeyed(true);
    cxGrid_ZX->gridModel()->setPaintedCellsKeyed(true);
    // Both grids share paintCell; the last argument tells it which one is painting, as text
    // colours, chart margins and dot sizes differ.
    cxGrid_PZ->setCellPainter([this](QPainter &p, const QRect &r, const vt::GridRow &row, int col, int displayRow) {
        paintCell(p, r, row, col, displayRow, true);
    });
    cxGrid_ZX->setCellPainter([this](QPainter &p, const QRect &r, const vt::GridRow &row, int col, int displayRow) {
        paintCell(p, r, row, col, displayRow, false);
    });
    auto *l1 = new QVBoxLayout(page1);
    l1->setContentsMargins(0, 0, 0, 0);
    l1->addWidget(cxGrid_PZ);

    Panel_Bottom = new QWidget(page3);
    Panel_Bottom->setObjectName(QStringLiteral("Panel_Bottom"));
    Panel_Bottom->setFixedHeight(22);
    const char *captions[5] = {"一", "二", "三", "四", "五"};
    auto *buttons = new QHBoxLayout(Panel_Bottom);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    for (int i = 0; i < 5; ++i) {
        auto *b = new QPushButton(QString::fromUtf8(captions[i]), Panel_Bottom);
        b->setObjectName(QStringLiteral("Button_ZX%1").arg(i + 1));
        b->setCheckable(true);
        b->setChecked(i == 0);
        b->setFlat(true);
        connect(b, &QPushButton::clicked, this, [this, i] { ShowWatchList(i + 1); });
        // With the width hint ignored the five buttons share the strip evenly and cannot hold the
        // panel wider than its host wants it.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        buttons->addWidget(b);
        Button_ZX[size_t(i)] = b;
    }
    Label_ZXNote = new QLabel(page3);
    Label_ZXNote->setObjectName(QStringLiteral("Label_ZXNote"));
    Label_ZXNote->setWordWrap(true);
    // The panel's width rules: the note wraps, and the file's path, which cannot wrap, is shortened
    // in its middle to the width (its tool tip holds it whole); it never widens the panel.
    Label_ZXNote->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Label_ZXNote->setContentsMargins(3, 2, 3, 2);
    // The filter has the note laid out again on each change of its width, because the shortened
    // folder depends on it.
    Label_ZXNote->installEventFilter(this);
    Label_ZXNote->hide();
    auto *l3 = new QVBoxLayout(page3);
    l3->setContentsMargins(0, 0, 0, 0);
    l3->setSpacing(0);
    l3->addWidget(cxGrid_ZX, 1);
    l3->addWidget(Label_ZXNote);
    l3->addWidget(Panel_Bottom);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(PageControl_Side);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto act = [this](const QString &text, const char *name) {
        QAction *a = PopupMenu1->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    N_Reload = act(QStringLiteral("重启"), "N_Reload");
    // The settings dialog triggers N_Reload after a change of the signal model.
    connect(N_Reload, &QAction::triggered, this, [this] { RestartRefreshThread(); });
    PopupMenu1->addSeparator();
    QMenu *modes = PopupMenu1->addMenu(QStringLiteral("显示模式"));
    // The group is exclusive, so checking one mode's action unchecks the others; applyModeColumns
    // relies on this and sets a single action.
    auto *group = new QActionGroup(this);
    auto modeAct = [&](const QString &text, const char *name, TMode m) {
        QAction *a = modes->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, m] { SetMode(m); });
        return a;
    };
    N_FULL = modeAct(QStringLiteral("完整模式"), "N_FULL", TMode::Full);
    N_JH = modeAct(QStringLiteral("简化模式"), "N_JH", TMode::Simplified);
    N_JJ = modeAct(QStringLiteral("极简模式"), "N_JJ", TMode::Minimal);
    N_FULL->setChecked(true);
    PopupMenu1->addSeparator();
    N_ZX_Del = act(QStringLiteral("从自选股一删除"), "N_ZX_Del");
    connect(N_ZX_Del, &QAction::triggered, this, [this] { DeleteSelectedFromWatchList(); });
    for (int i = 0; i < 5; ++i) {
        const char *name[5] = {"N_ZX_Add1", "N_ZX_Add2", "N_ZX_Add3", "N_ZX_Add4", "N_ZX_Add5"};
        N_ZX_Add[size_t(i)] = act(QStringLiteral("加入到自选") + QString::fromUtf8(captions[i]), name[i]);
        connect(N_ZX_Add[size_t(i)], &QAction::triggered, this,
                [this, i] { AddSelectedToWatchList(WatchListName(i + 1)); });
    }
    N1 = act(QStringLiteral("观看本功能视频教程"), "N1");
    connect(N1, &QAction::triggered, this, [this] {
        if (ctx_.openArticle)
            ctx_.openArticle("2309131612001", 750, 1150);
    });
    PopupMenu1->addSeparator();
    N6 = act(QStringLiteral("设置迷你图数据点数量"), "N6");
    connect(N6, &QAction::triggered, this, [this] { N6Click(); });
    N7 = act(QStringLiteral("查看本功能文字版教程"), "N7");
    connect(N7, &QAction::triggered, this, [this] {
        if (ctx_.openUrl)
            ctx_.openUrl(ctx_.webSiteBase + "help/#/content/qyb/index");
    });

    // The grids' own signals carry the left clicks. Right clicks come in through eventFilter and
    // reach the same two click handlers with the other button.
    connect(cxGrid_PZ, &vt::GridView::rowClicked, this, [this](int r, int) { ContractClick(r, Qt::LeftButton); });
    connect(cxGrid_PZ, &vt::GridView::rowActivated, this, [this](int r) { ContractDoubleClick(r); });
    connect(cxGrid_ZX, &vt::GridView::rowClicked, this, [this](int r, int) { WatchClick(r, Qt::LeftButton); });
    connect(cxGrid_ZX, &vt::GridView::rowActivated, this, [this](int r) { WatchDoubleClick(r); });
    // Connected after the pages were added, so that building the tabs does not run the handler.
    connect(PageControl_Side, &QTabWidget::currentChanged, this, [this](int) { PageControl_SideChangePage(); });

    Timer_JK = new QTimer(this);
    Timer_JK->setObjectName(QStringLiteral("Timer_JK"));
    Timer_JK->setInterval(5000);
    connect(Timer_JK, &QTimer::timeout, this, [this] { Timer_JKTimer(); });

    IdThread_Side = std::make_unique<TWorkerThread>([this](TWorkerThread &t) { workerBody(t); });
    Heartbeat.Stamp();
}

// The worker's body and its lambdas hold this object's pointer, so the worker has to be finished
// before the members are destroyed.
TFrm_Side::~TFrm_Side()
{
    StopRefreshThread();
}

// ---- worker ----

void TFrm_Side::workerBody(TWorkerThread &thread)
{
    // The previous pass stays with the worker: a hidden column's values carry over from it.
    side::TSideSnapshotPtr shown;
    // snapshot_ belongs to the GUI thread, which replaces it in HandOver; the worker therefore
    // copies the pointer there instead of reading the member directly.
    thread.Synchronize([this, &shown] { shown = snapshot_; });
    side::TSidePasses passes(std::move(shown));
    const TMainData *data = ctx_.view.data;
    TViewLoop loop;
    loop.shown = [this] { return hostVisible_.load(); };
    // The inputs are read afresh at the start of a pass, so one pass works with one set of values
    // even if the user changes something while it runs.
    loop.pass = [&](bool) {
        side::TSidePassInputs in;
        in.tab = selectedTab_.load();
        in.watch = WatchListGeneration();
        in.options.points = points_.load();
        in.options.miniChart = miniVisible_.load();
        in.options.signalDots = signalVisible_.load();
        in.options.model = side::TSignalModel(model_.load());
        // Declared inside the pass, so results of an earlier pass cannot be handed over a second
        // time.
        side::TSideHandOver out;
        const auto failed = [&](const std::exception &e) {
            WriteErrorLog(in.tab == 0 ? "<side - threadside -01> " : "<side - threadside -05> ", e);
        };
        // Index 1 is the hidden page and gets no pass. Due is asked before Pass, so when nothing
        // is due no work is done and passCount_ stays as it is.
        if (data && (in.tab == 0 || in.tab == 2) && passes.Due(*data, in) && passes.Pass(*data, in, out, failed)) {
            if (out.snap) {
                try {
                    // The tab is copied from the inputs: the user may have switched pages
                    // meanwhile, and the result still belongs to the page it was computed for.
                    const int tab = in.tab;
                    // The lambda refers to the local result, so Synchronize must not return before
                    // it has run. Handed follows only when HandOver has not thrown; after an error
                    // the passes are not told that the result arrived.
                    thread.Synchronize([this, &out, tab] { HandOver(out.snap, out.contracts, tab); });
                    passes.Handed(out);
                } catch (const std::exception &e) {
                    WriteErrorLog(in.tab == 0 ? "<side - threadside -02> " : "<side - threadside -07> ", e);
                }
            }
            // Counts passes that were made, including one without a new snapshot and one whose
            // hand-over failed and was logged.
            ++passCount_;
        }
    };
    // 1.4 s between passes (8.4 s while the host is hidden) in one wait: each wake costs. New
    // quotes do not end it: the feed writes two quote files a second, and a pass for each came to
    // two passes a second where the panel's pace is one per 1.4 s. Only the host's show ends it,
    // so a panel shown again is current at once.
    loop.shownSliceMs = 1400;
    loop.hiddenSliceMs = 8400;
    loop.slices = 1;
    // The stamp is what Timer_JKTimer looks at. The longest slice is 8.4 s against a limit of 10
    // s, which leaves about 1.6 s for a pass; a longer slice would get a healthy hidden worker
    // restarted.
    loop.afterSlice = [this] { Heartbeat.Stamp(); };
    RunViewLoop(thread, runFlag_, loop);
}

// Rebuilds WatchRows, the set of watched codes and the note under the grid from the file. It
// leaves the grid alone, so callers follow with UpdateZXGrid where the shown list may have
// changed.
void TFrm_Side::readWatchLists()
{
    // The five lists in one read: the rows of the list shown, and the contracts of all five (the
    // watch assistant's lines are raised for them).
    watchGeneration_ = WatchListGeneration();
    vt::IniScan scan;
    std::array<bool, 5> found{};
    const std::array<TTextList, 5> lists = ReadWatchLists(&scan, &found);
    // The list number is the last character of the list's name: a name ending in 3 gives index 2.
    // An empty name means the first list, and any other character is clamped into 0 to 4.
    const size_t shown = size_t(std::clamp(CurrentWatchList.empty() ? 1 : CurrentWatchList.back() - '0', 1, 5) - 1);
    static const TTextMap none;
    WatchRows = side::WatchRowsFromKeys(lists[shown], ctx_.view.data ? ctx_.view.data->MainCodeByProduct : none);
    // Keys are turned into main contract codes, and a key without one is skipped. Being a set, it
    // holds a contract that stands in several lists once, so its signal raises one line.
    watchedCodes_.clear();
    if (ctx_.view.data)
        for (const TTextList &list : lists)
            for (const std::string &key : list)
                if (const std::string &code = LookupText(ctx_.view.data->MainCodeByProduct, key); !code.empty())
                    watchedCodes_.insert(code);
    // A list past what was read of an oversized file reads empty: the empty grid says why.
    if (scan.cut && !found[shown]) {
        static const char *names[5] = {"一", "二", "三", "四", "五"};
        // The limit is in bytes and the shift by 20 turns it into megabytes, as 4194304 becomes 4.
        // Both places of %2 are filled by the same argument.
        noteHead_ = QStringLiteral("自选%1未能读出：自选文件超过 %2 MB，只读取了前 %2 MB，其后的内容未读。")
                        .arg(QString::fromUtf8(names[shown]), QString::number(kWatchListReadLimit >> 20));
        notePath_ = QDir::toNativeSeparators(WatchListFile());
        Label_ZXNote->setToolTip(noteHead_ + QStringLiteral("\n文件：") + notePath_);
        layOutNote();
        Label_ZXNote->show();
    } else {
        // The empty head is also the sign for layOutNote that there is no note, so a later resize
        // of the hidden label does not bring the old text back.
        noteHead_.clear();
        notePath_.clear();
        Label_ZXNote->hide();
        Label_ZXNote->clear();
        Label_ZXNote->setToolTip(QString());
    }
}

void TFrm_Side::layOutNote()
{
    if (noteHead_.isEmpty())
        return;
    // The file's name whole, its folder shortened in the middle where the width asks.
    const QMargins m = Label_ZXNote->contentsMargins();
    // The width inside the label's insets, for example 194 for a label of 200 pixels with 3 on
    // either side. The floor of 20 covers a label that has hardly any width yet.
    const int room = std::max(20, Label_ZXNote->width() - m.left() - m.right());
    const QFontMetrics fm(Label_ZXNote->font());
    const QFileInfo file(notePath_);
    const QString folder = QDir::toNativeSeparators(file.absolutePath());
    const QString text = noteHead_ + QStringLiteral("\n文件：") + file.fileName() + QStringLiteral("\n位于：") +
                         fm.elidedText(folder, Qt::ElideMiddle, room - fm.horizontalAdvance(QStringLiteral("位于：")));
    // A new text can change the label's height and bring another resize event back here; leaving
    // an equal text alone ends that round.
    if (Label_ZXNote->text() != text)
        Label_ZXNote->setText(text);
}

// Compares the outgoing snapshot with the incoming one, so it must run before HandOver replaces
// snapshot_. The lines are appended to the text that ctx_.watchListText points at, one per
// contract and period.
void TFrm_Side::collectAlerts(const side::TSideSnapshot &before, const side::TSideSnapshot &now)
{
    VT_ASSERT_GUI_THREAD();
    // The watch assistant's lines: a watched contract whose signal turned in this pass.
    if (!ctx_.watchListText || before.rows.empty())
        return;
    static const char *periods[4] = {"1分钟", "3分钟", "5分钟", "15分钟"};
    static const char *models[4] = {"多空线", "斜率突破", "猎豹", "红绿波段"};
    const QDateTime at = QDateTime::currentDateTime();
    for (const std::string &code : watchedCodes_) {
        // A contract missing from either snapshot is passed over: without an earlier state a
        // signal cannot be said to have turned.
        const side::TSideRow *a = before.find(code), *b = now.find(code);
        if (!a || !b)
            continue;
        for (size_t p = 0; p < 4; ++p) {
            // A line needs a changed state that is not zero. From 0 to 1 or from 1 to -1 raises
            // one; from 1 to 0, or 1 staying 1, raises none.
            if (b->states()[p] == a->states()[p] || b->states()[p] == 0)
                continue;
            // Puts period, model and direction together: period index 1, model 0 and a positive
            // state give "3分钟多空线转多". The clamp keeps the model number inside the table of four
            // names.
            const std::string strategy = vt::gbk(periods[p]) + vt::gbk(models[std::clamp(model_.load(), 0, 3)]) +
                                         vt::gbk(b->states()[p] > 0 ? "转多" : "转空");
            std::string &text = *ctx_.watchListText;
            if (!text.empty())
                text += "\n";
            text += mn::AlertLine(at, code, strategy);
        }
    }
}

// Runs on the GUI thread on behalf of the worker. The steps depend on their order: the lists are
// brought up to date first so that alerts use the current codes, alerts need the old snapshot, and
// the grids need the new one. A null contracts table leaves the contracts grid as it is.
void TFrm_Side::HandOver(side::TSideSnapshotPtr snap, vt::GridTablePtr contracts, int tab)
{
    VT_ASSERT_GUI_THREAD();
    // A watch list changed (another window, another copy of the program, an edit by hand): read the
    // lists again, once.
    if (watchGeneration_ != WatchListGeneration())
        readWatchLists();
    // Alerts depend on the signal column being visible, so the simplified and minimal modes raise
    // none.
    if (snapshot_ && snap && signalVisible_.load())
        collectAlerts(*snapshot_, *snap);
    // Replaced whichever tab the pass was for, because paintCell looks up the rows of both grids
    // here.
    snapshot_ = std::move(snap);
    if (tab == 0 && contracts == cxGrid_PZ->gridModel()->table()) {
        // The table shown already (its rows all stood): nothing of the grid changes.
    } else if (tab == 0 && contracts && sameRowPlaces(cxGrid_PZ->gridModel()->table(), *contracts)) {
        // The same rows in the same places (new prices or bars): the grid repaints the cells that
        // changed and every row keeps its folding and height.
        PzUpdating.store(true, std::memory_order_release);
        cxGrid_PZ->publish(std::move(contracts));
        PzUpdating.store(false, std::memory_order_release);
    } else if (tab == 0 && contracts) {
        // While this is set, ContractClick postpones clicks, so none is served between the
        // publishing of the new rows and the restoring of the folds.
        PzUpdating.store(true, std::memory_order_release);
        // Group rows the user folded stay folded.
        std::set<std::string> folded;
        // A group counts as folded when the row right below its header is hidden. The header's key
        // is remembered, not its position, since rows may have moved in the new table; this has to
        // happen before publish replaces the old one.
        if (const vt::GridTablePtr &old = cxGrid_PZ->gridModel()->table())
            for (int r = 0, n = int(old->rows.size()); r < n; ++r)
                if (old->rows[size_t(r)].group && r + 1 < n && cxGrid_PZ->isRowHidden(r + 1))
                    folded.insert(old->rows[size_t(r)].key);
        // Also asked before publish, for afterwards the table is no longer empty. Later tables
        // keep the column widths until a resize or a change of mode.
        const bool first = !cxGrid_PZ->gridModel()->table() || cxGrid_PZ->gridModel()->table()->rows.empty();
        cxGrid_PZ->publish(std::move(contracts));
        if (first)
            fitColumns(cxGrid_PZ);
        // Carries a header's state down to the next header. With A folded, the rows A, a1, a2, B,
        // b1 end with a1 and a2 hidden and b1 shown. Headers get 30 pixels in place of the usual
        // 50.
        bool hide = false;
        const vt::GridTablePtr &now = cxGrid_PZ->gridModel()->table();
        for (int r = 0, n = int(now->rows.size()); r < n; ++r) {
            const vt::GridRow &row = now->rows[size_t(r)];
            if (row.group) {
                hide = folded.count(row.key) > 0;
                cxGrid_PZ->verticalHeader()->resizeSection(r, 30);
            } else
                cxGrid_PZ->setRowHidden(r, hide);
        }
        PzUpdating.store(false, std::memory_order_release);
    }
    // Comes after snapshot_ was replaced, because the watch grid takes its quotes from there.
    if (tab == 2)
        UpdateZXGrid();
}

// Makes one row per entry of WatchRows in the same order; WatchClick and WatchDoubleClick use the
// displayed row as an index into that list, so the grid must not be sorted or filtered.
void TFrm_Side::UpdateZXGrid()
{
    auto table = std::make_shared<vt::GridTable>();
    table->rows.reserve(WatchRows.size());
    const TMainData *data = ctx_.view.data;
    for (const side::TWatchEntry &e : WatchRows) {
        vt::GridRow row;
        row.key = e.code;
        row.cells.assign(4, vt::GridCell());
        const std::string name = data ? LookupText(data->NameByCode, e.code) : std::string();
        row.cells[ColName] = textCell(side::NameText(name, e.code, false));
        // A contract the snapshot does not hold still gets its row, with an empty quote and no
        // drawing, so the list stays complete and its entries can be deleted.
        const side::TSideRow *r = snapshot_ ? snapshot_->find(e.code) : nullptr;
        side::SetPriceCell(row.cells[ColPrice], r ? r->quote : TTickRecord{});
        side::SetPaintKeys(row, r, ColChart, ColSignal);
        table->rows.push_back(std::move(row));
    }
    // A pass that moved none of the list's contracts changes nothing of its grid: no publish, and
    // no measuring of its names again.
    if (const vt::GridTablePtr &shown = cxGrid_ZX->gridModel()->table(); shown && vt::SameGridTable(*shown, *table))
        return;
    // Unlike the contracts grid, this one is fitted after each publish, as another list can bring
    // longer or shorter names.
    cxGrid_ZX->publish(std::move(table));
    fitColumns(cxGrid_ZX);
}

// The model setting is read on every start, which is how a restart picks up a changed model. The
// run flag and a fresh stamp must be in place before Start, or the new worker could see the old
// flag and the timer an old stamp.
void TFrm_Side::StartRefreshThread()
{
    model_ = int(side::SignalModelFromSetting(ReadIniString("config2", "set_qyb_mx", "qyb_mx")));
    runFlag_ = true;
    Heartbeat.Stamp();
    IdThread_Side->Start();
}

// The flag is cleared first so that the loop can leave on its own, then the thread is waited for.
// Callers count on the worker being gone when they go on to change the mode or the lists.
void TFrm_Side::StopRefreshThread()
{
    runFlag_ = false;
    if (IdThread_Side)
        IdThread_Side->TerminateAndWait();
}

void TFrm_Side::RestartRefreshThread()
{
    StopRefreshThread();
    StartRefreshThread();
}

bool TFrm_Side::WorkerRunning() const
{
    return IdThread_Side && IdThread_Side->Running();
}

// Runs every five seconds, so a stuck worker is noticed roughly 10 to 15 seconds after its last
// stamp.
void TFrm_Side::Timer_JKTimer()
{
    // A worker that has not finished a wait slice for more than ten seconds is started again.
    if (Heartbeat.Stamped() && Heartbeat.AgeMs() > 10000)
        RestartRefreshThread();
}

// ---- show, modes, resize ----

void TFrm_Side::FormShow()
{
    // showEvent calls this on every show; the rest is done on the first one only.
    if (!RegisterOnFirstShow(ctx_.view, this, FormShown))
        return;
    ApplyTheme();
    const std::string size = ReadIniString("config2", "set_qyb_mx", "qyb_size");
    // A missing or unknown value means the full mode. The digits must agree with the enum's
    // numbers, because SetMode stores int(mode) under the same setting.
    Mode = size == "1" ? TMode::Simplified : size == "2" ? TMode::Minimal : TMode::Full;
    // Sets the flags for chart and dots before the worker starts, so that its first pass already
    // computes the right columns.
    applyModeColumns();
    LoadCurrentWatchList(); // also starts the worker
    PageControl_Side->setTabVisible(1, false);
    Timer_JK->start();
}

void TFrm_Side::applyModeColumns()
{
    (Mode == TMode::Full ? N_FULL : Mode == TMode::Simplified ? N_JH : N_JJ)->setChecked(true);
    // Full shows chart and dots, simplified the chart alone, minimal neither. The columns are
    // hidden before fitColumns runs, since it shares out the width by what is visible.
    const bool chart = Mode != TMode::Minimal, dots = Mode == TMode::Full;
    for (vt::GridView *g : {cxGrid_PZ, cxGrid_ZX}) {
        g->setColumnHidden(ColChart, !chart);
        g->setColumnHidden(ColSignal, !dots);
        fitColumns(g);
    }
    // Tells the worker which values the panel needs; the second flag also switches the alerts in
    // HandOver.
    miniVisible_ = chart;
    signalVisible_ = dots;
}

void TFrm_Side::setHostWidth(int base)
{
    QWidget *host = parentWidget();
    if (!host)
        return;
    // A missing or non-positive scale counts as 1. The product is cut to whole pixels: 229 at a
    // scale of 1.25 gives 286.
    const double scale = ctx_.view.data && ctx_.view.data->ScreenScale > 0 ? ctx_.view.data->ScreenScale : 1.0;
    host->setFixedWidth(int(base * scale));
}

void TFrm_Side::SetMode(TMode mode)
{
    StopRefreshThread();
    Mode = mode;
    // The menu's command gives the mode a width of its own, a few pixels narrower in the simplified
    // and minimal modes than the one the start-up and a tab change give (SidePanelBaseWidth).
    setHostWidth(mode == TMode::Simplified ? 192 : mode == TMode::Minimal ? 117 : 229);
    // Stored for the next start, where FormShow reads it back.
    WriteIniString("config2", "set_qyb_mx", "qyb_size", std::to_string(int(mode)));
    applyModeColumns();
    StartRefreshThread();
}

void TFrm_Side::PageControl_SideChangePage()
{
    // Stored ahead of the test below, so a page chosen before the first show is already known to
    // the worker when it starts.
    selectedTab_ = PageControl_Side->currentIndex();
    if (!FormShown)
        return;
    setHostWidth(SidePanelBaseWidth(std::to_string(int(Mode))));
    // A restarted worker builds its passes anew for the chosen page and begins from the snapshot
    // now shown.
    RestartRefreshThread();
}

// Refuses a text without changing anything and says why. Both ends of the range count: 20 and 120
// are accepted, 19 and 121 are not. The number is kept in memory and not written to the settings
// here.
TFrm_Side::TPointInput TFrm_Side::SetPointCountText(const std::string &text)
{
    if (text.empty())
        return TPointInput::Empty;
    int n = 0;
    if (!vt::tryParseInt(text, n))
        return TPointInput::NotNumber;
    if (n < 20 || n > 120)
        return TPointInput::OutOfRange;
    points_ = n;
    RestartRefreshThread();
    return TPointInput::Accepted;
}

void TFrm_Side::N6Click()
{
    for (;;) {
        bool ok = false;
        const QString text = QInputDialog::getText(this, QStringLiteral("设置迷你图 - 显示数据点数量"),
                                                   QStringLiteral("请输入20到120之间的整数："), QLineEdit::Normal,
                                                   QString::number(points_.load()), &ok);
        if (!ok)
            return; // cancelled: nothing changes
        // A wrong number brings a message and the dialog again. An empty text is treated like an
        // accepted one: the loop ends without a message and the old count stays.
        const TPointInput r = SetPointCountText(text.trimmed().toStdString());
        if (r == TPointInput::NotNumber)
            message(QStringLiteral("输入内容不是有效数字！"));
        else if (r == TPointInput::OutOfRange)
            message(QStringLiteral("输入超出有效范围！"));
        else
            return;
    }
}

void TFrm_Side::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // The two visible tabs share the strip.
    const int tabWidth = std::max(20, (width() - 8) / 2);
    // The style's width is that of the content alone, so the 14 pixels of padding and border from
    // ApplyTheme, 6 and 1 on each side, are taken off. A panel 229 wide has tabs of 110 and a
    // content width of 96.
    PageControl_Side->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab{width:%1px;}").arg(tabWidth - 14));
}

void TFrm_Side::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Set before the wake-up, so that the woken worker already finds the panel visible and goes on
    // at the short pace.
    hostVisible_ = true;
    if (IdThread_Side)
        IdThread_Side->Wake(); // a hidden panel's long wait ends: the shown one is current at once
    FormShow();
}

void TFrm_Side::hideEvent(QHideEvent *e)
{
    QWidget::hideEvent(e);
    // Hidden with its host panel: the worker slows down (read by the worker as an atomic).
    hostVisible_ = false;
}

void TFrm_Side::closeEvent(QCloseEvent *e)
{
    UnregisterOnClose(ctx_.view, this);
    // Stopped together with the worker, because a timer left running would find the stamp too old
    // after ten seconds and start the worker again.
    Timer_JK->stop();
    StopRefreshThread();
    // Qt looks at this attribute after the close event has been accepted and then deletes the
    // panel.
    setAttribute(Qt::WA_DeleteOnClose);
    e->accept();
}

// ---- watch lists ----

void TFrm_Side::ShowWatchList(int n)
{
    if (n < 1 || n > 5)
        return;
    // A click toggles a checkable button, so clicking the current list would uncheck it; setting
    // all five puts the one mark back.
    for (int i = 0; i < 5; ++i)
        Button_ZX[size_t(i)]->setChecked(i == n - 1);
    CurrentWatchList = WatchListName(n);
    LoadCurrentWatchList();
}

// The grid is filled from the last snapshot right here, so a chosen list appears without waiting
// for the worker's next pass.
void TFrm_Side::LoadCurrentWatchList()
{
    StopRefreshThread();
    readWatchLists();
    UpdateZXGrid();
    StartRefreshThread();
}

void TFrm_Side::DeleteSelectedFromWatchList()
{
    // The worker is paused before the list changes, and only stored keys are touched: a key the
    // code table does not know stays in the file unless it is the one deleted.
    StopRefreshThread();
    // Deletes by stored key and not by code, which also reaches an entry whose code is empty. The
    // reload below starts the worker again.
    RemoveFromWatchList(CurrentWatchList, SelectedKey);
    LoadCurrentWatchList();
}

// Returns true only when the list was written. An empty key or an entry already present returns
// before the worker is stopped, so a refusal does not disturb it.
bool TFrm_Side::AddSelectedToWatchList(const std::string &listName)
{
    const std::string key = ProductKeyOf(SelectedCode);
    if (key.empty())
        return false;
    if (FindInList(ReadWatchList(listName), key)) {
        message(QStringLiteral("已存在该品种"));
        return false;
    }
    StopRefreshThread();
    // The lists are read again whether or not the write succeeded, which keeps the rows in memory
    // in step with the file.
    const bool written = AddToWatchList(listName, SelectedCode);
    readWatchLists();
    if (listName == CurrentWatchList)
        UpdateZXGrid();
    StartRefreshThread();
    return written;
}

// ---- clicks ----

std::string TFrm_Side::ContractCodeAt(int displayRow) const
{
    // Group headers and positions without a row give an empty code, which callers must take as
    // nothing to open.
    const vt::GridRow *row = cxGrid_PZ->gridModel()->row(displayRow);
    return row && !row->group ? row->key : std::string();
}

void TFrm_Side::openCode(const std::string &code)
{
    if (ctx_.openCode)
        ctx_.openCode(code);
}

void TFrm_Side::message(const QString &text)
{
    // A handler set from outside takes the place of the message box, which would block until it is
    // closed.
    if (showMessage)
        showMessage(text);
    else
        QMessageBox::information(this, QString(), text);
}

void TFrm_Side::popup(bool withDelete)
{
    // One menu serves both grids; deleting makes sense only for a row of the watch list, so the
    // entry is hidden for the contracts.
    N_ZX_Del->setVisible(withDelete);
    if (popupMenu)
        popupMenu(PopupMenu1);
    else
        PopupMenu1->popup(QCursor::pos());
}

void TFrm_Side::toggleGroup(int displayRow)
{
    const vt::GridTablePtr &t = cxGrid_PZ->gridModel()->table();
    const int n = int(t->rows.size());
    // The first row below the header decides for the whole group, the same sign by which HandOver
    // recognises a folded group. A header that is the last row has nothing to fold.
    const bool fold = displayRow + 1 < n && !cxGrid_PZ->isRowHidden(displayRow + 1);
    for (int r = displayRow + 1; r < n && !t->rows[size_t(r)].group; ++r)
        cxGrid_PZ->setRowHidden(r, fold);
}

// Handles both buttons: left folds a group or opens a contract, right selects the contract and
// shows the menu. Errors are logged and do not reach the event loop.
void TFrm_Side::ContractClick(int displayRow, Qt::MouseButton button)
{
    if (PzUpdating.load(std::memory_order_acquire)) {
        // Never dropped: served right after the update that is running.
        QTimer::singleShot(0, this, [this, displayRow, button] { ContractClick(displayRow, button); });
        return;
    }
    try {
        const vt::GridRow *row = cxGrid_PZ->gridModel()->row(displayRow);
        if (!row)
            return;
        if (row->group) {
            if (button == Qt::LeftButton)
                toggleGroup(displayRow);
            return;
        }
        const std::string &code = row->key;
        if (code.size() < 5)
            return;
        // With the setting at "1" a single click opens the contract and ContractDoubleClick does
        // nothing; otherwise it is the other way round. A double click, which also delivers a
        // click, therefore opens it once.
        if (button == Qt::LeftButton) {
            if (ctx_.view.data && ctx_.view.data->DblClickSetting == "1")
                openCode(code);
        } else if (button == Qt::RightButton) {
            // The selection is set before the menu appears, as its commands act on SelectedCode
            // and SelectedKey and not on the row.
            SelectedCode = code;
            SelectedKey = ProductKeyOf(code);
            popup(false);
        }
    } catch (const std::exception &e) {
        WriteErrorLog("<side - pz CellClick-01> ", e);
    }
}

void TFrm_Side::ContractDoubleClick(int displayRow)
{
    if (ctx_.view.data && ctx_.view.data->DblClickSetting == "1")
        return;
    const std::string code = ContractCodeAt(displayRow);
    if (code.size() > 2)
        openCode(code);
}

void TFrm_Side::WatchClick(int displayRow, Qt::MouseButton button)
{
    try {
        // The row is checked against the list as it is now: it may have shrunk since the paint.
        if (displayRow < 0 || displayRow >= int(WatchRows.size()))
            return;
        // A copy, because a menu command or the opened contract may lead to WatchRows being
        // rebuilt while the entry is still in use.
        const side::TWatchEntry entry = WatchRows[size_t(displayRow)];
        if (button == Qt::RightButton) {
            SelectedCode = entry.code;
            SelectedKey = entry.key;
            static const char *prefixes[5] = {"从自选一删除 ", "从自选二删除 ", "从自选三删除 ", "从自选四删除 ",
                                              "从自选五删除 "};
            // Finds the list number in the name as readWatchLists does, so the menu names the list
            // that the deletion will act on.
            const int n = std::clamp(CurrentWatchList.empty() ? 1 : CurrentWatchList.back() - '0', 1, 5);
            // An entry without a contract code is named by its stored key, so the user still sees
            // what would be deleted.
            N_ZX_Del->setText(QString::fromUtf8(prefixes[n - 1]) + q(entry.code.empty() ? entry.key : entry.code));
            popup(true);
        } else if (button == Qt::LeftButton) {
            if (ctx_.view.data && ctx_.view.data->DblClickSetting == "1" && entry.code.size() > 2)
                openCode(entry.code);
        }
    } catch (const std::exception &e) {
        WriteErrorLog("<side - ZX CellClick-01> ", e);
    }
}

// Answers only while single clicks do not open, and checks the row against the current list as
// WatchClick does.
void TFrm_Side::WatchDoubleClick(int displayRow)
{
    if (ctx_.view.data && ctx_.view.data->DblClickSetting == "1")
        return;
    if (displayRow < 0 || displayRow >= int(WatchRows.size()))
        return;
    const std::string code = WatchRows[size_t(displayRow)].code;
    if (!code.empty())
        openCode(code);
}

// Measures every line of every name, as a name cell may hold several lines: a widest line of 60
// pixels gives 68. Without rows the result is 8, which fitColumns raises to its minimum.
int TFrm_Side::NameColumnWidth(const vt::GridView *g) const
{
    const QFontMetrics fm(g->font());
    int widest = 0;
    if (const vt::GridTablePtr &table = g->gridModel()->table())
        for (const vt::GridRow &row : table->rows)
            if (!row.cells.empty())
                for (const QString &line : row.cells[ColName].text.split(QLatin1Char('\n')))
                    widest = std::max(widest, fm.horizontalAdvance(line));
    return widest + 8; // the 3-pixel insets on both sides and a pixel of air each
}

// With 220 pixels and a name needing 70, the limit is 88, so the name gets 70, the dots 36, the
// price 57 and the chart the remaining 57. In the minimal mode with 110 pixels the limit of 44 is
// lifted to 54, which also keeps the clamp's bounds in order, and the price gets 56.
void TFrm_Side::fitColumns(vt::GridView *g)
{
    // The name, price and signal columns keep their widths; the mini chart takes what is left
    // beside the scroll bar (in the minimal mode the price column does).
    const int w = g->viewport()->width();
    const bool chart = !g->isColumnHidden(ColChart), dots = !g->isColumnHidden(ColSignal);
    // The name column holds the widest name it shows (the watch lists show whole names), up to
    // two fifths of the grid; a longer name is elided when painted.
    const int name = std::clamp(NameColumnWidth(g), 54, std::max(54, w * 2 / 5));
    const int rest = w - name - (dots ? 36 : 0);
    g->setColumnWidth(ColName, name);
    g->setColumnWidth(ColSignal, 36);
    if (chart) {
        g->setColumnWidth(ColPrice, 57);
        g->setColumnWidth(ColChart, std::max(20, rest - 57));
    } else {
        g->setColumnWidth(ColPrice, std::max(40, rest));
    }
}

bool TFrm_Side::eventFilter(QObject *watched, QEvent *event)
{
    // Resizes are watched on the viewports, so a scroll bar that appears or goes also leads to new
    // column widths. The event is not consumed and goes on to its widget.
    if (event->type() == QEvent::Resize) {
        if (watched == Label_ZXNote)
            layOutNote();
        else if (watched == cxGrid_PZ->viewport())
            fitColumns(cxGrid_PZ);
        else if (watched == cxGrid_ZX->viewport())
            fitColumns(cxGrid_ZX);
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto *me = static_cast<QMouseEvent *>(event);
        // Right presses end here even beside the rows, so the view does not see them; left presses
        // pass through and come back as the grid's click signals.
        if (me->button() == Qt::RightButton) {
            if (watched == cxGrid_PZ->viewport()) {
                const QModelIndex i = cxGrid_PZ->indexAt(me->position().toPoint());
                if (i.isValid())
                    ContractClick(i.row(), Qt::RightButton);
                return true;
            }
            if (watched == cxGrid_ZX->viewport()) {
                const QModelIndex i = cxGrid_ZX->indexAt(me->position().toPoint());
                if (i.isValid())
                    WatchClick(i.row(), Qt::RightButton);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- drawing ----

void TFrm_Side::paintCell(QPainter &p, const QRect &r, const vt::GridRow &row, int columnId, int displayRow, bool contracts)
{
    const TThemeColors &t = ThemeOrBuiltIn(ctx_.view.theme);
    const QColor &form = t.form_color, &up = t.kup_color, &down = t.kdown_color;
    if (columnId == ColName || columnId == ColPrice) {
        p.fillRect(r, t.tableview_content_bg_color);
        // A row may have fewer cells than the grid has columns; the background is painted already
        // and the text is left out.
        const vt::GridCell *c = size_t(columnId) < row.cells.size() ? &row.cells[size_t(columnId)] : nullptr;
        if (!c)
            return;
        QColor colour;
        // The cell holds the price and, after a line break, the change: "3500\n-12" is coloured by
        // "-12". Without a line break the whole text is judged, and a change of zero takes the
        // rising colour.
        if (columnId == ColPrice) {
            // By the change line's sign; a change not known yet ("--") in the plain text colour.
            const QStringView change = QStringView(c->text).mid(c->text.indexOf(QLatin1Char('\n')) + 1);
            colour = change == QLatin1String("--")         ? t.tableview_content_text_color
                     : change.startsWith(QLatin1Char('-')) ? t.tableview_content_down
                                                           : t.tableview_content_up;
        } else if (contracts)
            colour = (displayRow + 1) % 2 ? t.tableview_content_text_odd_color : t.tableview_content_text_color;
        else
            colour = t.tableview_content_text_color;
        p.setPen(colour);
        // Each line fits its cell: one that would be cut is elided instead.
        const QRect box = r.adjusted(3, 0, -3, 0);
        const QFontMetrics fm(p.font());
        const QString &whole = c->text;
        // Split before eliding, because each line has to be shortened to the width by itself.
        QStringList lines = whole.split(QLatin1Char('\n'));
        for (QString &line : lines)
            line = fm.elidedText(line, Qt::ElideRight, box.width());
        const int flags = int(columnId == ColPrice ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        const QString text = lines.join(QLatin1Char('\n'));
        // A row the grid's edge cuts through shows its texts once scrolled whole into view.
        const vt::GridView *grid = contracts ? cxGrid_PZ : cxGrid_ZX;
        if (grid->viewport()->rect().contains(fm.boundingRect(box, flags, text)))
            drawChartText(&p, box, flags, text, whole);
        return;
    }
    // Filled before the lookup, so a row without data loses its earlier drawing and a group header
    // gets a plain ground.
    p.fillRect(r, form);
    const side::TSideRow *data = snapshot_ ? snapshot_->find(row.key) : nullptr;
    if (!data)
        return;
    if (columnId == ColChart) {
        const auto pts = side::MiniChartPixels(r.left(), r.top(), r.width(), r.height(), contracts ? 4 : 10,
                                               data->closes(), data->rising().size());
        p.setRenderHint(QPainter::Antialiasing, false);
        // Segment i joins points i and i + 1 and takes its colour from rising()[i], or the falling
        // colour where that is missing. The bound is written as i + 1 so that an empty list does
        // not wrap around, as size() - 1 would.
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            p.setPen(QPen(i < data->rising().size() && data->rising()[i] ? up : down, 1));
            p.drawLine(pts[i].first, pts[i].second, pts[i + 1].first, pts[i + 1].second);
        }
    } else if (columnId == ColSignal) {
        const double scale = ctx_.view.data && ctx_.view.data->ScreenScale > 0 ? ctx_.view.data->ScreenScale : 1.0;
        const int h = contracts ? side::DotHalfSize(scale) : 4;
        const auto centres = side::DotCentres(r.left(), r.top(), r.width(), r.height());
        p.setRenderHint(QPainter::Antialiasing, true);
        // One dot for each of the four periods, in the order collectAlerts names them. A state of
        // zero is drawn as a ring filled with the background; a half size of 4 makes a dot 8
        // pixels wide.
        for (size_t k = 0; k < 4; ++k) {
            const int s = data->states()[k];
            const QColor pen = s > 0 ? up : s < 0 ? down : t.chart_botaxis_label_color;
            p.setPen(pen);
            p.setBrush(s > 0 ? up : s < 0 ? down : form);
            p.drawEllipse(QRect(centres[k].first - h, centres[k].second - h, 2 * h, 2 * h));
        }
        // The painter comes from the grid, so the dot's fill is not left behind for what is drawn
        // next.
        p.setBrush(Qt::NoBrush);
    }
}

// Can be called again after a theme change. It sets colours alone, while the tab width stays with
// resizeEvent in a style sheet of the tab bar.
void TFrm_Side::ApplyTheme()
{
    const TThemeColors &t = ThemeOrBuiltIn(ctx_.view.theme);
    const QColor &form = t.form_color, &line = t.splitter_color, &label = t.label_bt;
    for (vt::GridView *g : {cxGrid_PZ, cxGrid_ZX}) {
        vt::GridPalette pal = vt::gridPaletteOf(t);
        pal.paintedBackground = form;
        if (g == cxGrid_PZ)
            pal.tints[0] = t.tableview_content_text_color;
        g->setGridPalette(pal);
    }
    QPalette pal = palette();
    pal.setColor(QPalette::Window, form);
    setPalette(pal);
    // A plain child widget does not paint its own background; without this the window colour set
    // above would have no effect.
    setAutoFillBackground(true);
    // The padding and border given to the tabs here are the 14 pixels that resizeEvent subtracts,
    // so a change in one place needs the other.
    PageControl_Side->setStyleSheet(
        QStringLiteral("QTabWidget::pane{border:1px solid %1;background:%2;}"
                       "QTabBar::tab{background:%2;color:%3;height:22px;padding:0 6px;border:1px solid %1;}"
                       "QTabBar::tab:selected{color:%4;}")
            .arg(line.name(), form.name(), label.name(), t.label_bt_yellow.name()));
    Label_ZXNote->setStyleSheet(QStringLiteral("QLabel#Label_ZXNote{background:%1;color:%2;border-top:1px solid %3;}")
                                    .arg(form.name(), t.label_bt_yellow.name(), t.chart_axis_color.name()));
    // The selector goes by the object name from the constructor, which keeps the top border off
    // the buttons inside; renaming the panel would lose its background and line.
    Panel_Bottom->setStyleSheet(QStringLiteral("QWidget#Panel_Bottom{background:%1;border-top:1px solid %2;}"
                                               "QPushButton{background:%1;color:%3;border:1px solid %2;}"
                                               "QPushButton:checked{background:%2;color:%4;}")
                                    .arg(form.name(), t.chart_axis_color.name(), label.name(), t.label_bt_yellow.name()));
}
