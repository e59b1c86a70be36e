#pragma once
// What the quote table and the money-flow table share: the grid on the left, the right panel with
// the compact intraday window above and the mini K-line window below (made through the view factory
// at the first fill, on the first row, so the table works while either class is missing), and the
// worker that builds a whole new grid table each pass and hands it over in one step.
#include "kline/Kxian.h" // TKlineContext
#include "platform/WorkerThread.h"
#include "shell/ShellView.h"
#include "viewkit/Viewloop.h"
#include "widgets/GridView.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class QFrame;

class TTableWindow : public QWidget, public ShellView {
    Q_OBJECT
public:
    // What differs between the two tables.
    struct TSettings {
        QString objectName;  // "Frm_BB", "Frm_BBZJ"
        QString childSuffix; // the embedded views are named "Frm_K_JH_" / "Frm_FS_JH_" + suffix
        int slices = 80;     // 10 ms slices between passes while shown, 100 ms while not
        int initialSortColumn = -1;
        std::string clickLogTag; // written when a row click fails
        QSize designSize;
        // The worker side of a pass: a new table from the main window's stores (no GUI access).
        std::function<vt::GridTablePtr(const TMainData &)> collect;
    };

    TTableWindow(const TKlineContext &context, TSettings settings, std::vector<vt::GridColumn> columns,
                 QWidget *parent = nullptr);
    ~TTableWindow() override;

    vt::GridView *cxGrid_BJ = nullptr;
    QFrame *Splitter_P1 = nullptr;
    QWidget *Panel_P1_R = nullptr, *Panel_P1_R_Top = nullptr, *Panel_P1_R_Bot = nullptr;
    // The embedded views; null until the first fill with rows, and again should one be closed.
    QPointer<QWidget> KLineChild, IntradayChild;

    // GUI side: publish the worker's table; the grid re-sorts and repaints once.
    void FillGrid(vt::GridTablePtr table);

    // A row click: the embedded views switch to the row's contract without waiting.
    void CellClick(int displayRow);
    void ApplyTheme() override;
    void StopViewWorkers() override { stopWorker(); }
    void StartViewWorkers() override { startWorker(); }

    bool WorkerRunning() const { return runFlag_.load(); }
    int passCount() const { return passCount_.load(); }
    const TKlineContext &Context() const { return ctx_; }

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void startWorker();
    void stopWorker();
    void showRow(int displayRow);
    void retargetChild(QPointer<QWidget> &child, const char *className, const QString &caption, QWidget *panel,
                       const std::string &code);

    TKlineContext ctx_;
    TSettings settings_;
    bool shownOnce_ = false;
    bool rowPicked_ = false; // the user chose a row: the embedded views follow only the user from then on
    std::atomic<bool> runFlag_{false};
    std::atomic<int> passCount_{0};
    std::unique_ptr<TWorkerThread> IdThread_BB;
    TWorkerCaption caption_{""};
};
