#include "platform/ErrorLog.h"
#include "tables/Tablewindow.h"

#include "common/Commfun.h"
#include "platform/ThreadChecks.h"
#include "data/MainData.h"
#include "shell/GridTheme.h"
#include "shell/ViewFactory.h"
#include "shell/ViewLife.h"
#include "viewkit/Viewloop.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <array>

TTableWindow::TTableWindow(const TKlineContext &context, TSettings settings, std::vector<vt::GridColumn> columns,
                           QWidget *parent)
    : QWidget(parent), ctx_(context), settings_(std::move(settings))
{
    setObjectName(settings_.objectName);
    setWindowTitle(settings_.objectName);
    resize(settings_.designSize);

    cxGrid_BJ = new vt::GridView(this);
    cxGrid_BJ->setObjectName(QStringLiteral("cxGrid_BJ"));
    cxGrid_BJ->setColumns(std::move(columns));
    cxGrid_BJ->setRowHeight(36);
    cxGrid_BJ->setHeaderHeight(26);
    QFont f(QStringLiteral("微软雅黑"));
    f.setPixelSize(13);
    cxGrid_BJ->setFont(f);
    cxGrid_BJ->horizontalHeader()->setFont(f);
    if (settings_.initialSortColumn >= 0)
        cxGrid_BJ->sortByColumnId(settings_.initialSortColumn, Qt::AscendingOrder);

    Splitter_P1 = new QFrame(this);
    Splitter_P1->setObjectName(QStringLiteral("Splitter_P1"));
    Splitter_P1->setFixedWidth(1);
    Panel_P1_R = new QWidget(this);
    Panel_P1_R->setObjectName(QStringLiteral("Panel_P1_R"));
    Panel_P1_R_Top = new QWidget(Panel_P1_R);
    Panel_P1_R_Top->setObjectName(QStringLiteral("Panel_P1_R_Top"));
    Panel_P1_R_Bot = new QWidget(Panel_P1_R);
    Panel_P1_R_Bot->setObjectName(QStringLiteral("Panel_P1_R_Bot"));
    for (QWidget *p : {Panel_P1_R_Top, Panel_P1_R_Bot}) {
        auto *l = new QVBoxLayout(p);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        // The frame line along the bottom edge only; the docked view goes above it.
        auto *frame = new QFrame(p);
        frame->setObjectName(p->objectName() + QStringLiteral("_Frame"));
        frame->setFixedHeight(1);
        l->addStretch(1);
        l->addWidget(frame);
    }
    auto *right = new QVBoxLayout(Panel_P1_R);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addWidget(Panel_P1_R_Top);
    right->addWidget(Panel_P1_R_Bot, 1);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 5, 0, 0);
    row->setSpacing(0);
    row->addWidget(cxGrid_BJ, 1);
    row->addWidget(Splitter_P1);
    row->addWidget(Panel_P1_R);

    connect(cxGrid_BJ, &vt::GridView::rowClicked, this, [this](int r, int) { CellClick(r); });
    connect(cxGrid_BJ, &vt::GridView::rowActivated, this, [this](int r) { CellClick(r); });

    IdThread_BB = std::make_unique<TWorkerThread>([this](TWorkerThread &t) {
        TViewLoop loop;
        loop.slices = settings_.slices;
        loop.shown = [this] { return ctx_.isShown ? ctx_.isShown(caption_.Get()) : true; };
        // The tables are built from the bar and quote stores alone: while neither has moved
        // since the last pass, a pass would hand over the same table.
        std::array<uint64_t, 2> seen{~uint64_t(0), ~uint64_t(0)};
        // The table handed over last: the stores move with every contract and index, a table's rows
        // only with their own contracts, and the same table again would only cost the GUI thread
        // its comparison, cell by cell, and the old table's release.
        vt::GridTablePtr handed;
        loop.pass = [this, &t, &seen, &handed](bool) {
            if (ctx_.data) {
                const std::array<uint64_t, 2> now{ctx_.data->BarStoreVersion.load(std::memory_order_acquire),
                                                  ctx_.data->TickStoreVersion.load(std::memory_order_acquire)};
                if (now == seen) {
                    ++passCount_; // a pass that found its table current
                    return;
                }
                seen = now;
            }
            vt::GridTablePtr table = ctx_.data && settings_.collect ? settings_.collect(*ctx_.data)
                                                                    : std::make_shared<vt::GridTable>();
            if (table != handed && (!handed || !vt::SameGridTable(*handed, *table))) {
                t.Synchronize([this, table] { FillGrid(table); });
                // The GUI thread has let go of the table it replaced; this last hold goes here, off the GUI
                // thread (the collect step may keep that table to rebuild it in place).
                handed = std::move(table);
            }
            ++passCount_;
        };
        RunViewLoop(t, runFlag_, loop);
    });
    IdThread_BB->FollowOnScreen(this); // a table not on screen does no passes
}

TTableWindow::~TTableWindow()
{
    stopWorker();
}

void TTableWindow::startWorker()
{
    runFlag_ = true;
    IdThread_BB->Start();
}

void TTableWindow::stopWorker()
{
    if (!runFlag_.load() && !IdThread_BB->Running())
        return;
    runFlag_ = false;
    IdThread_BB->TerminateAndWait();
}

void TTableWindow::FillGrid(vt::GridTablePtr table)
{
    VT_ASSERT_GUI_THREAD();
    cxGrid_BJ->publish(std::move(table));
    // Until the user picks a row the embedded views show the first one, so the right panel is
    // never an empty block.
    if (!KLineChild && !IntradayChild && !rowPicked_ && cxGrid_BJ->gridModel()->rowCount() > 0)
        showRow(0);
}


void TTableWindow::retargetChild(QPointer<QWidget> &child, const char *className, const QString &caption,
                                 QWidget *panel, const std::string &code)
{
    if (child) {
        if (auto *v = dynamic_cast<ShellView *>(child.data()))
            v->RetargetView(code);
        return;
    }
    QWidget *w = vt::createView(QString::fromLatin1(className));
    if (!w)
        return; // that view class is not built into this terminal
    child = w;
    w->setWindowTitle(caption);
    if (auto *v = dynamic_cast<ShellView *>(w))
        v->SetViewCode(code);
    w->setParent(panel);
    auto *l = static_cast<QVBoxLayout *>(panel->layout());
    delete l->takeAt(0); // the stretch that held the place
    l->insertWidget(0, w, 1);
    w->show();
}

void TTableWindow::showRow(int displayRow)
{
    const std::string code = cxGrid_BJ->rowKey(displayRow);
    if (code.empty())
        return;
    // The contract the table has selected (its embedded views show it), for the scripted tour.
    setProperty("vtSelectedCode", QString::fromStdString(code));
    retargetChild(KLineChild, "TFrm_K_JH", QStringLiteral("Frm_K_JH_") + settings_.childSuffix, Panel_P1_R_Bot, code);
    retargetChild(IntradayChild, "TFrm_FS_JH", QStringLiteral("Frm_FS_JH_") + settings_.childSuffix, Panel_P1_R_Top, code);
}

void TTableWindow::CellClick(int displayRow)
{
    vt::logged(settings_.clickLogTag, [&] {
        rowPicked_ = true;
        showRow(displayRow);
    });
}

void TTableWindow::ApplyTheme()
{
    const TThemeColors &t = ThemeOrBuiltIn(ctx_.theme);
    cxGrid_BJ->setGridPalette(vt::gridPaletteOf(t));
    const QColor &form = t.form_color, &line = t.splitter_color;
    auto fill = [](QWidget *w, const QColor &c) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, c);
        w->setPalette(p);
        w->setAutoFillBackground(true);
    };
    fill(this, form);
    for (QWidget *w : {Panel_P1_R, Panel_P1_R_Top, Panel_P1_R_Bot})
        fill(w, form);
    fill(Splitter_P1, line);
    for (QWidget *p : {Panel_P1_R_Top, Panel_P1_R_Bot})
        if (auto *frame = p->findChild<QFrame *>(p->objectName() + QStringLiteral("_Frame")))
            fill(frame, line);
}

void TTableWindow::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (!RegisterOnFirstShow(ctx_, this, shownOnce_))
        return;
    ApplyTheme();
    startWorker();
}

void TTableWindow::closeEvent(QCloseEvent *e)
{
    const std::string suffix = settings_.childSuffix.toStdString();
    UnregisterOnClose(ctx_, this, {caption_.Get(), "Frm_K_JH_" + suffix, "Frm_FS_JH_" + suffix});
    stopWorker();
    setAttribute(Qt::WA_DeleteOnClose);
    e->accept();
}

void TTableWindow::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    Panel_P1_R->setFixedWidth(int(width() * 0.35));
    Panel_P1_R_Top->setFixedHeight(height() / 2);
}

void TTableWindow::changeEvent(QEvent *e)
{
    caption_.Follow(*this, *e);
    // The form is known by its instance name, the caption its host gives it ("Frm_BB_M").
    if (e->type() == QEvent::WindowTitleChange && !windowTitle().isEmpty())
        setObjectName(windowTitle());
    QWidget::changeEvent(e);
}
