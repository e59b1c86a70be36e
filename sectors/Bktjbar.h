#pragma once
// TFrm_BKTJBar: the sector statistics bars. For every sector, the change of the super-large
// (main force, 主力) and of the retail (散户) money over the last 30 and 60 minutes of three-
// minute sector bars, as four horizontal bars per row. Its worker recomputes every 4 seconds
// while the view is on screen; a click on a bar hands the sector id to the host.
#include "chart/Chart.h"
#include "chart/SeriesKinds.h"
#include "platform/WorkerThread.h"
#include "sectors/Sectorcontext.h"
#include "sectors/Sectordata.h"
#include "shell/ShellView.h"
#include "shell/ThemeColors.h"

#include <QRect>
#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;

class TFrm_BKTJBar : public QWidget, public ShellView {
    Q_OBJECT
public:
    explicit TFrm_BKTJBar(const TSectorContext &context, QWidget *parent = nullptr);
    ~TFrm_BKTJBar() override;

    std::string InstanceName;
    bool ShownOnce = false;
    std::atomic<bool> RunFlag{false};

    // The host's handler of a clicked sector (the hot-topics page lists the sector's products,
    // the sector page picks it). Set by the host; the view knows no host class.
    std::function<void(const std::string &sectorId)> onSectorPicked;
    void SetHostForm(std::function<void(const std::string &)> handler) { onSectorPicked = std::move(handler); }

    // ---- controls ----------------------------------------------------------------------------
    TChart *Chart_M = nullptr;
    THorizBarSeries *Series_ZL1 = nullptr, *Series_SH1 = nullptr, *Series_ZL2 = nullptr, *Series_SH2 = nullptr;
    TGridBandTool *ChartTool_Band = nullptr;
    TColorLineTool *ChartTool_Middle = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *N_Mark = nullptr;

    // ---- data (rows of the chart, as last filled) ---------------------------------------------
    const std::vector<sectors::TSectorBarRow> &Rows() const { return rows_; }

    // Worker steps (public for tests and the benchmark).
    std::vector<sectors::TSectorBarRow> CollectData() const;  // worker thread: copy under lock 3, compute
    void FillChart(std::vector<sectors::TSectorBarRow> rows); // GUI thread
    void ClearSeries();
    void N_MarkClick();
    void ClickRow(int row);
    // Where no value mark may stand: a strip of air beside each column of sector names and the
    // gap between the 30- and the 60-minute halves (chart pixels, valid after a layout).
    std::vector<QRect> MarkKeepOuts() const;
    // The main-force bar's share of its row and its shift (percent of its own width) upwards,
    // away from the retail bar's lower half.
    static constexpr int kMainBarWidth = 38, kMainBarOffset = -82;
    static constexpr int kNameAir = 6;
    void ApplyTheme() override;
    void SetInstanceName(const std::string &name) override { InstanceName = name; }

    int passCount() const { return passes_.load(); }

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void run(TWorkerThread &t);
    void fitMarkRoom();
    void stopWorker();
    const TThemeColors &theme() const;

    TSectorContext ctx_;
    std::vector<sectors::TSectorBarRow> rows_;
    std::atomic<bool> onScreen_{false};
    std::atomic<int> passes_{0};
    std::unique_ptr<TWorkerThread> IdThread_BKBar;
};
