/*
 * Shows the main window's news rows in a grid and the content of the clicked row beside it.
 * Showing the dialog starts a worker thread, which asks the GUI thread again and again to copy the
 * rows into the grid's model; closing it stops the worker and waits for it. The worker touches no
 * widget itself: NewsRows and the model are read and written here on the GUI thread only.
 */
#include "account/Inf.h"

#include "platform/ErrorLog.h"
#include "platform/Gbk.h"
#include "platform/ThreadChecks.h"
#include "shell/Main.h"
#include "widgets/Titlebar.h"
#include "widgets/Toplevel.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStandardItemModel>
#include <QTableView>

TFrm_Inf::TFrm_Inf(TForm1 &form) : QWidget(nullptr), Form(&form)
{
    setObjectName(QStringLiteral("Frm_Inf"));
    SetUpTitledWindow(this, *this, QStringLiteral("资讯和通知"), QColor(206, 68, 9))->setFixedHeight(28);
    resize(868, 540);
    CentreOnScreen(this);

    auto *body = new QHBoxLayout(Panel_Form);
    body->setContentsMargins(0, 1, 0, 0);
    body->setSpacing(0);
    cxGrid_INFTableView1 = new QStandardItemModel(0, 3, this);
    cxGrid_INFTableView1->setObjectName(QStringLiteral("cxGrid_INFTableView1"));
    cxGrid_INFTableView1->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("标题"), QString()});
    cxGrid_INF = new QTableView(Panel_Form);
    cxGrid_INF->setObjectName(QStringLiteral("cxGrid_INF"));
    cxGrid_INF->setModel(cxGrid_INFTableView1);
    cxGrid_INF->setFixedWidth(416);
    cxGrid_INF->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid_INF->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid_INF->setShowGrid(false);
    // Column 2 carries each row's content for the click handler. It can be hidden only after
    // setModel, because the view has no columns before that.
    cxGrid_INF->setColumnHidden(2, true);
    cxGrid_INF->setColumnWidth(0, 148);
    cxGrid_INF->setColumnWidth(1, 240);
    cxGrid_INF->verticalHeader()->setDefaultSectionSize(28);
    cxGrid_INF->horizontalHeader()->setFixedHeight(26);
    body->addWidget(cxGrid_INF);
    GPMemo_nr = new QPlainTextEdit(Panel_Form);
    GPMemo_nr->setObjectName(QStringLiteral("GPMemo_nr"));
    GPMemo_nr->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont f(QStringLiteral("微软雅黑"));
    f.setPixelSize(15);
    GPMemo_nr->setFont(f);
    body->addWidget(GPMemo_nr, 1);

    connect(cxGrid_INF, &QTableView::clicked, this,
            [this](const QModelIndex &index) { cxGrid_INFTableView1CellClick(index.row()); });
    IdThread_1 = std::make_unique<TWorkerThread>([this](TWorkerThread &self) {
        while (InfRunning.load() && !self.Terminated()) {
            vt::logged("<inf - thread>  ", [&] {
                // Terminated is tested again inside the call, since the dialog may have been
                // closed between the request and its turn on the GUI thread.
                self.Synchronize([this, &self] {
                    if (!self.Terminated())
                        UpdateInfGrid();
                });
            });
            // The pause is cut into short waits so that closing need not sit it out: 400 slices of
            // 10 ms make 4 seconds, and a stop is noticed after about one slice.
            for (int i = 0; i < Slices && InfRunning.load(); ++i)
                if (!self.WaitSlices(SliceMs, 1))
                    break;
        }
    });
}

TFrm_Inf::~TFrm_Inf()
{
    // Covers a dialog destroyed without a close. The worker's function holds this, so it must have
    // ended before the members go.
    InfRunning = false;
    if (IdThread_1)
        IdThread_1->TerminateAndWait();
}

void TFrm_Inf::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window, and must not start the worker again.
    if (!event->spontaneous())
        FormShow();
}

void TFrm_Inf::closeEvent(QCloseEvent *event)
{
    FormClose();
    QWidget::closeEvent(event);
}

void TFrm_Inf::FormShow()
{
    // Set before Start, because the worker's loop tests it first and would end at once.
    InfRunning = true;
    IdThread_1->Start();
}

void TFrm_Inf::FormClose()
{
    // The wait keeps serving a refresh that waits for the GUI thread, so it cannot block.
    InfRunning = false;
    IdThread_1->TerminateAndWait();
}

void TFrm_Inf::Btn_Form_CloseClick()
{
    close();
}

void TFrm_Inf::UpdateInfGrid()
{
    VT_ASSERT_GUI_THREAD();
    if (!Form)
        return;
    cxGrid_INF->setUpdatesEnabled(false);
    // The count is held within the rows that exist: a NewsRowCount of 12 with 10 rows gives 10,
    // and a negative one gives 0.
    const int count = std::max(0, std::min<int>(Form->NewsRowCount, int(Form->NewsRows.size())));
    cxGrid_INFTableView1->setRowCount(count);
    vt::logged("<inf - update grid info>  ", [&] {
        for (int i = 0; i < count; ++i) {
            const auto &row = Form->NewsRows[size_t(i)];
            // Fields 0, 2 and 3 of the news row go to columns 0, 1 and 2. setItem frees the item
            // it replaces.
            cxGrid_INFTableView1->setItem(i, 0, new QStandardItem(vt::gbkToUtf16(row[0])));
            cxGrid_INFTableView1->setItem(i, 1, new QStandardItem(vt::gbkToUtf16(row[2])));
            cxGrid_INFTableView1->setItem(i, 2, new QStandardItem(vt::gbkToUtf16(row[3])));
        }
    });
    // Closed in every case, so the grid keeps repainting after a failed fill.
    cxGrid_INF->setUpdatesEnabled(true);
}

void TFrm_Inf::cxGrid_INFTableView1CellClick(int row)
{
    if (row < 0 || row >= cxGrid_INFTableView1->rowCount())
        return;
    // The text is copied into the memo, so a later grid refresh leaves what the user is reading in
    // place.
    const QStandardItem *item = cxGrid_INFTableView1->item(row, 2);
    GPMemo_nr->setPlainText(item ? item->text() : QString());
}

TFrm_Inf *OpenNewsDialog(TForm1 &form)
{
    auto *dialog = new TFrm_Inf(form);
    // Owned by the main window: a click on it leaves the list in front.
    vt::setOwnerWindow(dialog, &form);
    dialog->show();
    return dialog;
}
