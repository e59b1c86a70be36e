/*
 * Downloads the position statistics on a worker thread, builds the whole grid table there and
 * publishes it in a window on the GUI thread. The first show starts the worker; after a download
 * it parses the reply, builds the table and passes both through Synchronize to FillGrid, which
 * replaces the pass on screen. That pass also seeds the next worker, so a restart goes on from the
 * rows already shown. Worker and window share one Job, and stopping cuts the link back to the
 * window first, so a late download finds nobody to report to. A click, or the first filled table,
 * leads to the detail window embedded on the right.
 */
#include "positions/Bbcc.h"

#include "common/Codetable.h"
#include "data/Datafetcher.h"
#include "platform/ErrorLog.h"
#include "platform/Gbk.h"
#include "platform/Numbers.h"
#include "platform/ThreadChecks.h"
#include "platform/WorkerThread.h"
#include "positions/Ccmini2.h"
#include "shell/GridTheme.h"
#include "viewkit/Viewloop.h"
#include "widgets/GridView.h"

#include <QCoreApplication>
#include <QLabel>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

// What the worker shares with the window. The worker holds it, so it outlives a window that
// closes while a download is still under way; `view` is read and cleared on the GUI thread only.
struct TFrm_BBCC::Job {
    TPositionsContext ctx;
    std::string caption;
    std::string url;
    TDataFetcher fetcher{"127.0.0.1", 10070, "http", 5000};
    TReportCollector collector;
    // Cleared by the GUI thread and read by the worker, hence atomic.
    std::atomic<bool> runFlag{false};
    TFrm_BBCC *view = nullptr;
};

namespace {

// Changed on the worker threads and read through LiveReportWorkers from outside them, so a plain
// int would not do.
std::atomic<int> liveWorkers{0};

std::vector<float> chartValues(const std::vector<double> &v)
{
    return std::vector<float>(v.begin(), v.end());
}

// The looked-up exchange name is GBK while these literals are UTF-8, so each literal is converted
// before the comparison. A name outside the table, an empty one included, gets the Content tint.
vt::GridTint exchangeTint(const std::string &exchange)
{
    static const std::pair<const char *, vt::GridTint> tints[] = {{"上期所", vt::GridTint::Line1},
                                                                  {"郑商所", vt::GridTint::Line2},
                                                                  {"大商所", vt::GridTint::Line3},
                                                                  {"上能源", vt::GridTint::Line4},
                                                                  {"广期所", vt::GridTint::Line5}};
    for (const auto &[name, tint] : tints)
        if (exchange == vt::gbk(name))
            return tint;
    return vt::GridTint::Content;
}

// The order here must match TReportColumn, because BuildReportTable fills cells by those ids. Six
// fixed columns and eight figures give 14, which is rcColumnCount; figure f lands at id 6 + f, so
// "1日Top5" with f = 4 is id 10, rcTop5Day1.
std::vector<vt::GridColumn> reportColumns()
{
    using vt::GridCellKind;
    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;
    std::vector<vt::GridColumn> c = {
        {QString(), 32, GridCellKind::RowNumber, centred},
        {QStringLiteral("代码"), 69, GridCellKind::Text, centred},
        {QStringLiteral("名称"), 91, GridCellKind::Text, centred},
        {QStringLiteral("日K线迷你图"), 120, GridCellKind::MiniChart, centred},
        {QStringLiteral("Top10迷你图"), 130, GridCellKind::MiniChart, centred},
        {QStringLiteral("Top5迷你图"), 130, GridCellKind::MiniChart, centred},
    };
    const char *figures[8] = {"1日Top10", "3日Top10", "5日Top10", "10日Top10",
                              "1日Top5",  "3日Top5",  "5日Top5",  "10日Top5"};
    for (int f = 0; f < 8; ++f)
        c.push_back({QString::fromUtf8(figures[f]), 80, GridCellKind::Number,
                     // "5日Top10" keeps the grid's default top alignment
                     f == 2 ? Qt::AlignRight | Qt::AlignTop : Qt::AlignRight | Qt::AlignVCenter});
    return c;
}

// Frees a worker that is still in a download once it has ended, without waiting for it here.
void reapWhenStopped(std::unique_ptr<TWorkerThread> worker)
{
    if (!worker)
        return;
    worker->Terminate();
    if (!worker->Running() || !QCoreApplication::instance()) {
        worker.reset(); // ended (or no event loop to wait in): joins at once
        return;
    }
    // The application owns the timer, not the window, so the wait goes on after the window is
    // gone.
    auto *timer = new QTimer(QCoreApplication::instance());
    std::shared_ptr<TWorkerThread> held(std::move(worker));
    QObject::connect(timer, &QTimer::timeout, timer, [timer, held]() mutable {
        if (held->Running())
            return;
        // The body has ended, so freeing the worker here does not hold up the GUI thread. The
        // timer must stop in the same tick: deleteLater acts only on a later turn of the event
        // loop, and another tick would call Running on an empty pointer.
        held.reset();
        timer->stop();
        timer->deleteLater();
    });
    timer->start(20);
}

} // namespace

int LiveReportWorkers()
{
    return liveWorkers.load();
}

std::shared_ptr<const vt::GridTable> BuildReportTable(const TMainData &data, const TReportPass &pass)
{
    auto table = std::make_shared<vt::GridTable>();
    const TPositionReportRows &rows = *pass.Rows;
    table->rows.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        vt::GridRow row;
        const std::string &code = rows.Codes[i];
        // The key comes from the product field, so it does not depend on the code table having a
        // contract for the row.
        row.key = rows.ProductKeys[i];
        row.cells.resize(rcColumnCount);
        // An empty code goes through the same lookups as a real one; a row without a contract
        // still gets its place and its figures.
        row.cells[rcRowNumber].tint = exchangeTint(LookupText(data.ExchangeNameByCode, code));
        row.cells[rcCode] = vt::GridCell::Text(QString::fromStdString(code));
        row.cells[rcName] = vt::GridCell::Text(vt::gbkToUtf16(LookupText(data.DisplayNameByCode, code)), vt::GridTint::Accent);
        // A row beyond the end of Charts keeps empty chart cells instead of reading past the
        // vector.
        if (i < pass.Charts.size()) {
            const TReportRowCharts &charts = pass.Charts[i];
            row.cells[rcCloses].chart = chartValues(charts.Closes);
            row.cells[rcTop10Chart].chart = chartValues(charts.Top10);
            row.cells[rcTop5Chart].chart = chartValues(charts.Top5);
            row.cells[rcTop10Chart].chartBySign = row.cells[rcTop5Chart].chartBySign = true;
        }
        for (int f = 0; f < 8; ++f) {
            const double v = rows.Figure(f)[i];
            // The cell gets the figure itself beside its text, so the number is not reduced to
            // what the "0" format shows.
            row.cells[size_t(rcTop10Day1 + f)] = vt::GridCell::Number(v, QString::fromStdString(vt::formatFloat("0", v)));
        }
        table->rows.push_back(std::move(row));
    }
    return table;
}

TFrm_BBCC::TFrm_BBCC(const TPositionsContext &context, QWidget *parent) : TPositionsWindow(context, parent)
{
    setObjectName(QStringLiteral("Frm_BBCC"));
    setWindowTitle(QStringLiteral("Frm_BBCC"));
    resize(1049, 571);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 5, 0, 0);
    column->setSpacing(0);
    Splitters = new QSplitter(Qt::Horizontal, this);
    Splitters->setObjectName(QStringLiteral("Splitter_R1"));
    Splitters->setHandleWidth(1);
    Splitters->setChildrenCollapsible(false);
    column->addWidget(Splitters, 1);

    cxGrid_BJ = new vt::GridView(Splitters);
    cxGrid_BJ->setObjectName(QStringLiteral("cxGrid_BJ"));
    // Columns must exist before the sort below names one of them by id.
    cxGrid_BJ->setColumns(reportColumns());
    cxGrid_BJ->setRowHeight(36);
    cxGrid_BJ->setHeaderHeight(26);
    cxGrid_BJ->setFrameShape(QFrame::NoFrame);
    QFont font(QStringLiteral("微软雅黑"));
    font.setPixelSize(13);
    cxGrid_BJ->setFont(font);
    cxGrid_BJ->sortByColumnId(rcTop5Day5, Qt::AscendingOrder);
    Panel_R1 = new TSkinPanel("Panel_R1", Splitters);
    Panel_R2 = new TSkinPanel("Panel_R2", Splitters);
    // showDetail adds the detail window to this layout, so it has to be there before the first row
    // is shown; the layout then keeps the window at the panel's size.
    auto *r2 = new QVBoxLayout(Panel_R2);
    r2->setContentsMargins(0, 0, 0, 0);
    // These calls fix the splitter's indices: grid 0, Panel_R1 1, Panel_R2 2. The stretch factor
    // below and the size list in resizeEvent count on that order.
    Splitters->addWidget(cxGrid_BJ);
    Splitters->addWidget(Panel_R1);
    Splitters->addWidget(Panel_R2);
    Splitters->setStretchFactor(0, 1);

    Label_Status = new QLabel(this);
    Label_Status->setObjectName(QStringLiteral("Label_Status"));
    Label_Status->setFixedHeight(18);
    Label_Status->setContentsMargins(6, 0, 6, 0);
    column->addWidget(Label_Status);
    // pass_ starts as an empty pass and not as null, so the line can be drawn before any download
    // and says that one is under way.
    showStatus();

    connect(cxGrid_BJ, &vt::GridView::rowClicked, this, [this](int displayRow, int) {
        vt::logged("<bbcc - gridbj click>  ", [&] { cxGrid_BJTableView1CellClick(displayRow); });
    });
}

// Covers a window destroyed without FormClose. After a FormClose both pointers are already empty
// and this second stop does nothing.
TFrm_BBCC::~TFrm_BBCC()
{
    stopWorker();
}

void TFrm_BBCC::startWorker()
{
    // A running worker is left alone, so repeated starts do not double the downloads. After
    // stopWorker the pointer is empty, and a new worker may start while the old one still finishes
    // its download with a Job of its own.
    if (IdThread_BB && IdThread_BB->Running())
        return;
    job_ = std::make_shared<Job>();
    // Takes over the shown rows and their time, so a failed first download after a restart still
    // has rows to show.
    job_->collector = TReportCollector(*pass_);
    job_->ctx = ctx_;
    // Read here because the worker must not touch the widget; its visibility test uses this copy.
    job_->caption = windowTitle().toStdString();
    job_->url = ctx_.PositionStatsUrl();
    job_->view = this;
    job_->runFlag = true;
    IdThread_BB = std::make_unique<TWorkerThread>([job = job_](TWorkerThread &thread) {
        // The count falls when the body is left by whatever path, since the destructor does it.
        struct Live {
            Live() { ++liveWorkers; }
            ~Live() { --liveWorkers; }
        } live;
        TViewLoop loop;
        loop.shown = [job] { return job->ctx.isShown && job->ctx.isShown(job->caption); };
        loop.slices = 5000;
        loop.pass = [job, &thread](bool) {
            std::optional<std::string> reply = job->fetcher.HttpGetStream(job->url);
            // The stop may have come during the download; the reply is then dropped before any
            // work is spent on it.
            if (!job->runFlag)
                return;
            auto pass = std::make_shared<const TReportPass>(job->collector.Pass(*job->ctx.data, reply, vt::nowDateTime()));
            auto table = BuildReportTable(*job->ctx.data, *pass);
            // The view pointer is tested on the GUI thread, where stopWorker also clears it, so
            // the window cannot go away between the test and the call.
            thread.Synchronize([job, pass, table] {
                if (job->view)
                    job->view->FillGrid(pass, table);
            });
        };
        RunViewLoop(thread, job->runFlag, loop);
    });
    IdThread_BB->FollowOnScreen(this); // off screen the report does not download
    IdThread_BB->Start();
}

// Never waits for a download: the worker is told to stop and freed once it has.
void TFrm_BBCC::stopWorker()
{
    if (job_) {
        // Cleared first, so a FillGrid step already on its way to the GUI thread finds no window.
        job_->view = nullptr;
        job_->runFlag = false;
    }
    reapWhenStopped(std::move(IdThread_BB));
    // Gives up the window's share only; a worker still running keeps the Job alive through its own
    // copy.
    job_.reset();
}

void TFrm_BBCC::StopViewWorkers()
{
    stopWorker();
}

void TFrm_BBCC::StartViewWorkers()
{
    // The worker dereferences this pointer on every pass, so without data none is started.
    if (ctx_.data)
        startWorker();
}

void TFrm_BBCC::FillGrid(std::shared_ptr<const TReportPass> pass, std::shared_ptr<const vt::GridTable> table)
{
    VT_ASSERT_GUI_THREAD();
    if (!pass || !table)
        return;
    // Stored before showStatus, which reads the status from it. Null passes were turned away
    // above, so pass_ is never null.
    pass_ = std::move(pass);
    cxGrid_BJ->publish(std::move(table));
    showStatus();
    // Until the user picks a row the detail panel shows the first one rather than an empty block.
    if (!DetailChild && !rowPicked_ && cxGrid_BJ->gridModel()->rowCount() > 0)
        showDetail(0);
}

void TFrm_BBCC::showStatus()
{
    const TThemeColors &t = Theme();
    Label_Status->setText(ReportStatusText(pass_->Status));
    QPalette p = Label_Status->palette();
    p.setColor(QPalette::WindowText, ReportStatusIsFailure(pass_->Status) ? t.tableview_content_up : t.label_bt);
    Label_Status->setPalette(p);
}

void TFrm_BBCC::cxGrid_BJTableView1CellClick(int displayRow)
{
    // Set even if the row turns out to have no product, and not reset afterwards: later fills no
    // longer open the first row by themselves.
    rowPicked_ = true;
    showDetail(displayRow);
}

void TFrm_BBCC::showDetail(int displayRow)
{
    // displayRow counts rows as sorted on screen, while pass_ holds them in file order, so the
    // code must come from the grid. A missing cell counts as an empty code.
    const vt::GridCell *cell = cxGrid_BJ->gridModel()->cell(displayRow, CodeColumnIndex);
    const std::string code = cell ? vt::utf16ToGbk(cell->text) : std::string();
    const std::string product = ProductKeyOf(code);
    if (product.empty())
        return; // a product without a contract: there is nothing to show
    TFrm_CC_JH2 *detail = DetailChild;
    if (!detail) {
        detail = new TFrm_CC_JH2(ctx_);
        DetailChild = detail;
        detail->HostName = "Frm_BBCC";
        detail->setWindowTitle(QStringLiteral("Frm_CC_JH2_BBCC"));
        // The detail window's close reaches this report only while it exists.
        QPointer<TFrm_BBCC> self(this);
        // Forgetting the closed window makes the next click build a new one.
        detail->OnHostedClose = [self] {
            if (self)
                self->DetailChild.clear();
        };
        detail->Code = product;
        // Qt::Widget turns the window into an embedded child of the panel.
        detail->setParent(Panel_R2, Qt::Widget);
        detail->setGeometry(0, 0, Panel_R2->width(), Panel_R2->height());
        Panel_R2->layout()->addWidget(detail);
        detail->show();
    }
    // Needed for the reused window, which skips the block above; LoadData then reads the new
    // product.
    detail->Code = product;
    detail->LoadData();
}

void TFrm_BBCC::ApplyTheme()
{
    const TThemeColors &t = Theme();
    FillForm();
    Panel_R1->SetColors(t.form_color, QColor());
    Panel_R2->SetColors(t.form_color, QColor());
    Splitters->setStyleSheet(QStringLiteral("QSplitter::handle{background:%1}").arg(t.splitter_color.name()));
    vt::GridPalette gp = vt::gridPaletteOf(t);
    cxGrid_BJ->setGridPalette(gp);
    // The label's colour was taken from the earlier theme and has to be chosen again.
    showStatus();
}

void TFrm_BBCC::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Theme and worker are set up on the first show only; being hidden and shown again does not
    // repeat them.
    if (ShownOnce)
        return;
    RegisterOpen();
    ApplyTheme();
    StartViewWorkers();
    ShownOnce = true;
}

void TFrm_BBCC::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // Each right panel takes a fifth of the width and the grid the rest, less two 1-pixel handles:
    // 1049 gives side 209 and grid 629. Sizes dragged by the user are replaced on the next resize.
    const int side = int(width() * 0.2);
    Splitters->setSizes({std::max(0, width() - 2 * side - 2), side, side});
}

void TFrm_BBCC::FormClose()
{
    if (ctx_.removeShown) {
        ctx_.removeShown("Frm_CC_JH2_BBCC");
        ctx_.removeShown("Frm_XW_JH2_BBCC");
    }
    // Closing may clear DetailChild through OnHostedClose, so the pointer is not used after this
    // call.
    if (DetailChild)
        DetailChild->close();
    stopWorker();
}
