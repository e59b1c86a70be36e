#pragma once
// The hot-topics page ("Frm_TC_M"): the composite index on the left (trend, live K-line), the
// sectors in the middle (the sector grid with the contracts of the clicked sector, the sector
// trend, the sector statistics bars, the sector K-line) and one contract on the right (its
// top-ten position detail and its K-line). A worker copies the quotes every 2.6 seconds and hands
// the new tables over in one step; the contract grids refresh with it.
#include "platform/WorkerThread.h"
#include "shell/ShellView.h"
#include "side/Sidecontext.h"
#include "side/Tcrows.h"
#include "side/Viewhost.h"
#include "widgets/GridView.h"

#include <QWidget>

#include <atomic>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;

class TFrm_TC : public QWidget, public ShellView {
    Q_OBJECT
public:
    explicit TFrm_TC(const TSideContext &context, QWidget *parent = nullptr);
    ~TFrm_TC() override;

    std::string ContractCode;
    std::string SectorCode = "dp";    // the sector K-line's sector
    std::string BarSectorCode = "dp"; // picked on the sector statistics bars
    std::string ListSectorCode;       // the sector whose contracts the list shows
    bool FormShown = false;

    QTabWidget *PageControl_DP = nullptr, *PageControl_BK = nullptr, *PageControl_PZ = nullptr;
    QWidget *PageControlPage_DPQS = nullptr, *PageControlPage_DPSS = nullptr, *PageControlPage_List = nullptr,
            *PageControlPage_BKQS = nullptr, *PageControlPage_BKBar = nullptr, *PageControlPage_BKSS = nullptr,
            *PageControlPage_PZQSCC = nullptr, *PageControlPage_PZQSXW = nullptr, *PageControlPage_PZK = nullptr;
    QWidget *Panel_BKBar_Top = nullptr, *Panel_BKBar_Bot = nullptr;
    QLabel *Label_List_BK = nullptr, *lbl_BKBar_selbk = nullptr;
    vt::GridView *cxGrid_BK = nullptr, *cxGrid_PZ = nullptr, *cxGrid_PZ2 = nullptr;
    QMenu *PopupMenu_TC = nullptr; // the index column's menu
    QAction *N1 = nullptr;         // "查看本功能文字版教程"

    // "Frm_DP_QS_TC", "Frm_BK_QS_TC", "Frm_KX_DP_TC", "Frm_KX_BK_TC", "Frm_BKTJBar_TC",
    // "Frm_CC_JH2_TC", "Frm_KX_TC".
    THostedView IndexTrend, SectorTrend, IndexKLine, SectorKLine, SectorBars, PositionDetail, ContractKLine;

    void FormShow();
    void PageControl_DPChangePage();
    void PageControl_BKChangePage();
    void LoadContractPage();
    void SectorClick(int displayRow);
    void SectorDoubleClick(int displayRow);
    void ContractClick(vt::GridView *grid, int displayRow);
    // The bars' pick: the contracts of BarSectorCode on the bar page.
    void N_BKBar_PZClick();
    // The page's written tutorial in the desktop's browser.
    void N1Click();

    // The bars' click: the sector whose contracts the bar page lists.
    void pickBarSector(const std::string &sectorId);

    bool WorkerRunning() const;
    int passCount() const { return passCount_.load(); }
    const tc::TQuotesPtr &Quotes() const { return quotes_; }

    void StopViewWorkers() override;
    void StartViewWorkers() override;
    void ApplyTheme() override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void publish(tc::TQuotesPtr quotes, vt::GridTablePtr sectors);
    void fillContractGrids();
    // The height of a grid that shows whole rows only, at most wanted (at least one row).
    static int WholeRowsHeight(const vt::GridView *g, int wanted);

    TSideContext ctx_;
    tc::TQuotesPtr quotes_;
    std::unique_ptr<TWorkerThread> IdThread_TC;
    std::atomic<bool> runFlag_{false};
    std::atomic<int> passCount_{0};
    TLiveDayKeeper::Token liveDaysWake_ = 0;
};
