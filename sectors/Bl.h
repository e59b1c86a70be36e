#pragma once
// TFrm_BL: the money-divergence window ("背离图") of one contract, sector or "dp" and one period.
// Its worker keeps its own bars: a contract starts from the main window's bar store and then
// extends itself with "K_MIN__" requests over its own UDP client; a sector or "dp" copies the
// main window's index bars on every pass. Each pass computes a new pass of lines and hands it to
// the divergence chart. Docked in a page or floating (PopupMode) for the panorama.
#include "data/Datafetcher.h"
#include "data/Datatypes.h"
#include "kline/Klinepass.h"
#include "platform/WorkerThread.h"
#include "kline/Divergencechart.h"
#include "kline/Klinecore.h"
#include "sectors/Sectorcontext.h"
#include "shell/ShellView.h"

#include <QWidget>

#include <atomic>
#include <memory>
#include <string>

class QLabel;
class QPushButton;

class TFrm_BL : public QWidget, public ShellView {
    Q_OBJECT
public:
    explicit TFrm_BL(const TSectorContext &context, QWidget *parent = nullptr);
    ~TFrm_BL() override;

    // ---- set by an opener (code and period only while the worker is stopped) ----------------
    std::string Code;
    std::string Period = "min3";
    bool PopupMode = false;
    int &VisibleBars() { return chart->visibleBars; }

    bool ShownOnce = false;
    std::atomic<bool> RunFlag{false};

    // ---- controls ----------------------------------------------------------------------------
    QWidget *Panel_Title = nullptr;
    QLabel *Label_Form_Title = nullptr;
    QPushButton *Btn_Form_Close = nullptr;
    TDivergenceChart *chart = nullptr; // Chart_BL with its header strip, series and tools

    // ---- worker steps (public for tests that drive a pass by hand) --------------------------
    void LoadTitleAndBars();            // GUI thread, at each start of the worker
    bool RefreshBars();                 // worker thread; false when the held bars stand as they were
    TKlinePassPtr ComputeLines() const; // worker thread
    void ShowPass(TKlinePassPtr pass);  // GUI thread: fill and fit
    // The bars the worker holds (worker thread, or while the worker is stopped).
    const TKSeries &Bars() const { return bars_; }
    bool BarsLoaded() const { return barsLoaded_; }
    int passCount() const { return passes_.load(); }
    int shownPassCount() const { return shownPasses_.load(); } // passes handed over to be drawn

    void StartWorker();
    void StopWorker();
    void ApplyTheme() override;

    // ---- ShellView: retargeting stops the worker, sets the code and starts it again --------
    void SetViewCode(const std::string &code) override { Code = code; }
    std::string ViewCode() const override { return Code; }
    void StopViewWorkers() override { StopWorker(); }
    void StartViewWorkers() override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void run(TWorkerThread &t);
    bool indexCode() const;

    TSectorContext ctx_;
    std::unique_ptr<TDataFetcher> Fetcher;
    std::unique_ptr<TWorkerThread> IdThread_BL;
    TKSeries bars_;           // worker only (the GUI writes it only inside the start hand-over)
    bool barsLoaded_ = false; // worker only
    std::atomic<int> passes_{0};
    std::atomic<int> shownPasses_{0};
    bool drawnBars_ = false; // worker only: the held bars' pass was handed over
};
