#pragma once
// TFrm_BBCC: the position report. One row per product of the position statistics file with the
// top-ten and top-five figures over 1, 3, 5 and 10 trading days, and three mini charts per row
// (daily closes, top-ten and top-five totals). The right panel shows the top-ten detail window of
// the first row's product from the first fill on, and of the clicked row's after a click. One worker downloads the file and builds the whole table;
// the GUI thread publishes it. A status line says when the shown rows were downloaded and
// whether the last download failed.
#include "positions/Bbccrows.h"
#include "positions/Positionswindow.h"

#include <QPointer>

#include <atomic>
#include <memory>

class QLabel;
class QSplitter;
class TFrm_CC_JH2;
class TWorkerThread;
namespace vt {
class GridView;
struct GridTable;
}

// Column ids of the report's grid, in their initial order.
enum TReportColumn {
    rcRowNumber,
    rcCode,
    rcName,
    rcCloses,
    rcTop10Chart,
    rcTop5Chart,
    rcTop10Day1,
    rcTop10Day3,
    rcTop10Day5,
    rcTop10Day10,
    rcTop5Day1,
    rcTop5Day3,
    rcTop5Day5,
    rcTop5Day10,
    rcColumnCount
};

// The grid's table of one pass: texts, numbers, tints and mini-chart values of every row
// (worker thread; reads the code table without inserting).
std::shared_ptr<const vt::GridTable> BuildReportTable(const TMainData &data, const TReportPass &pass);

// Report workers whose body is still running (a closed report's worker ends after its download).
int LiveReportWorkers();

class TFrm_BBCC : public TPositionsWindow {
    Q_OBJECT
public:
    explicit TFrm_BBCC(const TPositionsContext &context, QWidget *parent = nullptr);
    ~TFrm_BBCC() override;

    // The code column's id: the grid addresses columns by identity, so a moved column keeps it.
    int CodeColumnIndex = rcCode;
    bool ShownOnce = false;
    bool DetailChildCreated() const { return !DetailChild.isNull(); }
    QPointer<TFrm_CC_JH2> DetailChild;

    // The pass on screen (GUI thread).
    std::shared_ptr<const TReportPass> Pass() const { return pass_; }

    // GUI-thread step of a worker pass: publish the rows, charts and status.
    void FillGrid(std::shared_ptr<const TReportPass> pass, std::shared_ptr<const vt::GridTable> table);
    void ApplyTheme() override;
    void StopViewWorkers() override;
    void StartViewWorkers() override;

    // A click on a display row: opens or retargets the detail window on that row's product; from
    // then on the detail window follows the user's clicks only.
    void cxGrid_BJTableView1CellClick(int displayRow);

    vt::GridView *cxGrid_BJ = nullptr;
    QSplitter *Splitters = nullptr; // the grid, Splitter_R1, Panel_R1, Splitter_R2, Panel_R2
    TSkinPanel *Panel_R1 = nullptr, *Panel_R2 = nullptr;
    QLabel *Label_Status = nullptr;

    struct Job; // what the worker shares with the window

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void FormClose() override;

private:
    void startWorker();
    void stopWorker();
    void showStatus();
    void showDetail(int displayRow); // opens or retargets the detail window on that row's product

    bool rowPicked_ = false;

    std::shared_ptr<Job> job_;
    std::unique_ptr<TWorkerThread> IdThread_BB;
    std::shared_ptr<const TReportPass> pass_ = std::make_shared<const TReportPass>();
};
