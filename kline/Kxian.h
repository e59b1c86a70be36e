#pragma once
// TFrm_KX: the contract K-line window. One contract and period as candles with up to five
// indicator panes (the K-line core), period and group buttons, the right-hand quote panel, and
// two workers: the bar worker IdThread_K and the tick worker IdThread_FB.
#include "data/Datafetcher.h"
#include "data/Datatypes.h"
#include "kline/Divergencechart.h"
#include "kline/Klinecontrols.h"
#include "kline/Klinecore.h"
#include "kline/Klinequote.h"
#include "kline/Klineticks.h"
#include "kline/Klinetip.h"
#include "platform/WorkerThread.h"
#include "shell/ShellView.h"
#include "viewkit/Viewloop.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;
struct TMainData;

// What the window reads and calls of the main window; KlineContextFromMainWindow (Kxianhost.cpp)
// fills it from Form1, tests fill it themselves.
struct TKlineContext {
    TMainData *data = nullptr;                        // server address, code table, bar store (global lock 0), icons
    const TThemeColors *theme = nullptr;              // read at drawing time
    std::function<bool(const std::string &)> isShown; // ShownForms, safe on a worker thread
    std::function<void(const std::string &)> removeShown;
    std::function<void(QWidget *)> registerOpen, unregisterOpen;
    // Code-table look-ups (never insert); empty text or 0 when the code is unknown.
    std::function<std::string(const std::string &)> contractName, priceFormat;
    std::function<std::string(const std::string &)> contractMonthName; // the name followed by the month
    std::function<double(const std::string &)> contractNumber;
    std::string defaultCode; // the contract of product "rb"
    QString groupsFile = QStringLiteral("cfg//zhibiao.ini");
    // Main-window services of the chart menu: downloading one bulk kind again and reloading it
    // into the stores (in the background; done runs on the GUI thread afterwards), the article
    // viewer (id, width, height: fractions of the screen below 2), a web page under the product's
    // web site, and the side panel (shown or hidden; true when it is shown afterwards).
    std::function<void(const std::string &kind, std::function<void(bool ok)> done)> reloadBulk;
    std::function<void(const std::string &id, double width, double height)> openArticle;
    std::function<void(const std::string &pathUnderSite)> openSitePage;
    std::function<bool()> toggleSidePanel;
};

// The controls it names alike with the sector window, and its core, are kline::TKlineWindowParts.
class TFrm_KX : public QWidget, public ShellView, public kline::TKlineWindowParts {
    Q_OBJECT
public:
    explicit TFrm_KX(const TKlineContext &context, QWidget *parent = nullptr);
    ~TFrm_KX() override;

    // ---- state (GUI thread; code and period change only while the bar worker is stopped) ---
    std::string code;
    std::string period = "min3";
    std::string &groupKey() { return core->groupKey; }
    TIndicatorGroupMap &indicatorGroups() { return core->indicatorGroups; }
    std::vector<std::string> groupSections, groupNames;
    bool seriesRebuildPending = true;
    bool shownOnce = false;
    std::string &priceFormat() { return core->priceFormat; }
    int &visibleBars() { return core->visibleBars; }
    int &blVisibleBars() { return Divergence->visibleBars; }

    std::atomic<bool> kRunning{false};
    std::atomic<bool> fbRunning{false};

    // ---- controls -------------------------------------------------------------------------
    std::array<QPushButton *, 8> periodButtons{};
    std::array<QPushButton *, 8> groupButtons{};
    QWidget *Panel_Title = nullptr;
    QLabel *Label_Form_Title = nullptr, *Label_Code = nullptr, *Label_FullName = nullptr;
    QLabel *Label_X = nullptr, *Label_Y = nullptr, *Label_M_Title_BL = nullptr;
    TChart *Chart_BL = nullptr;
    TKlineTickList *TreeList1 = nullptr;
    QAction *N_HJFG = nullptr, *N_YLZC = nullptr, *N_Reload = nullptr, *N7 = nullptr;

    // ---- bars -------------------------------------------------------------------------------
    void GetBars(TKSeries &out) const;
    void SetBars(const TKSeries &in);

    // ---- workers ----------------------------------------------------------------------------
    void ThreadKTerminate();
    void ThreadKStart();
    void ClearChartData();
    // Stops and restarts only the bar worker (period buttons).
    void RestartBarWorker();

    // Steps of the bar worker (public for tests that drive a pass by hand).
    void IniChart();                                                   // GUI thread
    void LoadData(const std::string &code, const std::string &period); // worker
    // A copy of the main window's stored base-period bars of a contract (empty when it holds none).
    TKSeries storedBars(const std::string &code, const std::string &period) const;
    TKlinePassPtr CalcIndicators(); // worker: a new pass, published by the drawing step; null when nothing changed

    // ---- handlers -----------------------------------------------------------------------------
    void FormShow();
    void PeriodButtonClick(int index); // Button_Type1Click .. Button_Type8Click
    void GroupButtonClick(int index);  // Button_ZBZ1Click .. Button_ZBZ8Click
    void ReadIndicatorGroups(const QString &path);
    void btn_HideRightClick();
    // N_HJFG: the gold lines at once, from the pass on screen with its signal marks added.
    void ShowGoldLines(bool on);
    // The window, its core's panes and series and its hosted parts in the record's colours.
    void ApplyTheme() override;
    void ApplySignalIcons() override;

    // ---- group, menu and pane commands (Kxiancommands.cpp) ----------------------------------
    void ResetPaneAxes();
    void N_ReloadClick();
    void N1Click(); // "保存当前指标组"
    // Writes group key into the file in one load and one atomic save; false when nothing was
    // written (no such group, a file that cannot be read, a failed save).
    bool SaveIndicatorGroup(const QString &path, const std::string &key);
    // "管理组" / "管理指标组": a new indicator-group manager over this window's file.
    QWidget *OpenGroupManager();
    QWidget *N8Click(); // "设置主图修饰符"
    void N7Click();     // re-fetch the period's bulk data and restart
    void PaneHelpClick(int pane);
    void TogglePaneMaximised(int pane);
    void SidePanelButtonClick();

    // ---- ShellView ------------------------------------------------------------------------------
    void SetViewCode(const std::string &c) override { code = c; }
    std::string ViewCode() const override { return code; }
    void StopViewWorkers() override { ThreadKTerminate(); }
    void StartViewWorkers() override { ThreadKStart(); }
    void SetInstanceName(const std::string &name) override { InstanceName = name; }
    void SetInitialBarCount(int bars) override { visibleBars() = bars; }
    void SetRightPanelVisible(bool visible) override;
    std::string InstanceName; // written by the composite pages beside the caption; kept only

    // ---- tick pane: steps of the tick worker (public for tests) ----------------------------------
    kline::TQuotePoll quotePoll;    // quote, prevQuote, newTickRow, quoteStamp (tick worker; read in its hand-overs)
    std::vector<TTickRow> tickRows; // the full load of the last start
    void ResetTickPane();           // GUI thread: code, name, no values, empty list, the price format
    void LoadTickList();            // worker: "TICK__" into tickRows
    void DrawIniFBAll();            // GUI thread: the whole list
    void LoadDataFb();              // worker: one "FB__" step
    void UpdateQuoteBlock();        // GUI thread
    void DrawFbList();              // GUI thread: trims the list and appends newTickRow

    // Test hook: one pass of the tick worker (on its thread) in place of the quote and list steps.
    std::function<void(TWorkerThread &)> onTickPass;

    // Passes the bar worker has completed since construction (tests wait on it).
    int passCount() const { return passCount_.load(); }
    // Hand-overs of the tick worker's quote and deal steps to the GUI thread (tests count them).
    int tickHandOverCount() const { return tickHandOvers_.load(); }
    const TKlineContext &Context() const { return ctx_; }

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void buildControls();
    void wireCommands(); // the menu items and buttons of Kxiancommands.cpp
    void runBarWorker(TWorkerThread &t);
    void runTickWorker(TWorkerThread &t);
    std::string captionForWorker() const;
    void startBarWorker();
    void startTickWorker();
    void stopBarWorker(bool drain);
    void stopTickWorker(bool drain);

    TKlineContext ctx_;
    mutable std::mutex barsLock_;
    TKSeries bars_;
    std::uint64_t barsVersion_ = 0;         // counts the changes of bars_ (under barsLock_)
    std::uint64_t computedVersion_ = ~0ull; // bars_'s version the last pass was computed from (bar worker only)
    bool barsLoaded_ = false;               // bar worker only
    bool emptyStoreLogged_ = false;         // bar worker only
    std::unique_ptr<TDataFetcher> kFetcher, tickFetcher;
    std::unique_ptr<TWorkerThread> IdThread_K, IdThread_FB;
    TKlinePassRecycler passes_; // the bar worker's last pass and the one it writes next (worker thread only)
    std::atomic<bool> signalMarksOn_{false};
    std::atomic<bool> rightShown_{true}; // Panel_Right's visibility, read by the tick worker
    std::string tickFormat_;             // the price format the tick worker formats with (its hand-overs)
    // The deals of a tick list read in the pass, after what the list holds, or the whole list in
    // place of it (tick worker; read in its hand-over).
    struct {
        bool replace = false;
        std::vector<TTickRow> rows;
    } tickListDeals_;
    std::atomic<int> passCount_{0};
    std::atomic<int> tickHandOvers_{0};
    // The newest close drawn (bar worker) and the quote block's last price (tick worker): each worker
    // wakes the other when it shows a price the other does not, so the newest candle, the marker on
    // it and the quote block come to one price without waiting out the other's pass.
    std::atomic<double> drawnClose_{0}, shownQuote_{0};
    double wokeForQuote_ = 0, wokeForClose_ = 0; // tick worker only: the prices it last woke the bar worker for
    void quoteShown(double last);                // tick worker, after the quote block shows last
    TWorkerCaption caption_{"Frm_KX"};
};
