#pragma once
// TFrm_K_JH: the mini K-line window that the quote and money-flow tables embed below their compact
// intraday window ("Frm_K_JH_BB", "Frm_K_JH_BBZJ"). The K-line core with two panes: 3-minute candles
// with six moving averages, and the three money-class lines with their bar-to-bar change marks.
// Its worker starts from the stored bars, then asks the data server for the newest ones every pass.
//
// Hosting: create it with vt::createView("TFrm_K_JH"), name it with setWindowTitle, SetViewCode,
// dock and show it (the first show starts the worker). To switch contracts call RetargetView(code):
// it only sets the pending code and wakes the worker, so a row click never waits on the network.
#include "kline/Klinecore.h"
#include "kline/Kxian.h" // TKlineContext
#include "platform/WorkerThread.h"
#include "shell/ShellView.h"
#include "viewkit/Viewloop.h"

#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class TDataFetcher;

class TFrm_K_JH : public QWidget, public ShellView {
    Q_OBJECT
public:
    static constexpr int kSlices = 100;

    explicit TFrm_K_JH(const TKlineContext &context, QWidget *parent = nullptr);
    ~TFrm_K_JH() override;

    std::string Code;                  // GUI thread: the contract the host asked for
    const std::string Period = "min3"; // no host changes it
    TKlineCore *core = nullptr;        // Chart_M (pane 0) and Chart_F (pane 1)

    // Stops the worker and waits for it (nothing when it does not run).
    void StopRefreshThread();
    // Starts the worker on Code; it begins with a fresh copy from the bar store.
    void StartRefreshThread();
    bool Running() const { return runFlag_.load(); }

    // ---- ShellView ----
    void SetViewCode(const std::string &code) override { Code = code; }
    std::string ViewCode() const override { return Code; }
    void StopViewWorkers() override { StopRefreshThread(); }
    void StartViewWorkers() override { StartRefreshThread(); }
    void RetargetView(const std::string &code) override;
    void ApplyTheme() override;

    // Passes drawn since construction, and the contract of the pass on screen (tests wait on them).
    int drawCount() const { return drawCount_.load(); } // passes handed over to be drawn
    int passCount() const { return passCount_.load(); }
    std::string ShownCode() const;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void runWorker(TWorkerThread &t);
    void beginTarget(); // worker: takes the pending code and copies its bars from the store
    void refreshBars(); // worker: the "K_MIN__" request and the merge of its reply
    void hideCustomAxes();
    void axisLabel(TChartAxis *axis, int index, QString &text, const char *tag) const;

    TKlineContext ctx_;
    bool shownOnce_ = false;
    std::unique_ptr<TDataFetcher> fetcher_;
    std::unique_ptr<TWorkerThread> worker_;
    std::atomic<bool> runFlag_{false};

    // The target a host set: read by the worker at the start of a pass.
    mutable std::mutex targetLock_;
    std::string pendingCode_;
    std::atomic<bool> retarget_{false};

    // Worker thread only.
    std::string activeCode_;
    TKSeries bars_;
    bool barsLoaded_ = false;
    TKlinePassRecycler passes_; // the worker's last pass and the one it writes next (worker thread only)
    // What the last pass handed over was drawn from: the bar count and the newest bar (a reply
    // changes only the newest bar and appends after it).
    bool drawnAny_ = false;
    size_t drawnBars_ = 0;
    TKSeries drawnNewest_;
    std::atomic<int> drawCount_{0};

    std::atomic<int> passCount_{0};
    std::string shownCode_; // GUI thread
    TWorkerCaption caption_{"Frm_K_JH"};
};
