#pragma once
// TFrm_Inf: the news-and-notices dialog. A grid of the main window's news rows (time, title)
// and the clicked row's content; a thread of its own hands a grid refresh to the GUI thread
// every 4 seconds while the dialog is open.
#include "platform/WorkerThread.h"
#include "widgets/Titlebar.h"

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <memory>

class QPlainTextEdit;
class QStandardItemModel;
class QTableView;
class TForm1;

class TFrm_Inf : public QWidget, public TTitledParts {
    Q_OBJECT
public:
    explicit TFrm_Inf(TForm1 &form);
    ~TFrm_Inf() override;

    void FormShow();
    void FormClose();
    void Btn_Form_CloseClick();
    void UpdateInfGrid();
    void cxGrid_INFTableView1CellClick(int row);

    std::unique_ptr<TWorkerThread> IdThread_1;
    std::atomic<bool> InfRunning{false};
    int SliceMs = 10;
    int Slices = 400;

    QTableView *cxGrid_INF = nullptr;
    QStandardItemModel *cxGrid_INFTableView1 = nullptr;
    QPlainTextEdit *GPMemo_nr = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QPointer<TForm1> Form;
};

// Label_ZXClick and dxLarButton_71Click: a new dialog each time, shown at once.
TFrm_Inf *OpenNewsDialog(TForm1 &form);
