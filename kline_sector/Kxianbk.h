#pragma once
// TFrm_KX_BK: the K-line window of a sector index ("block_" + number) or of the market index "dp".
// It hosts the shared K-line core with the sector window's settings, the tip panel, and a right-hand
// column with the quote block, the divergence chart and the embedded trader-class chart. It fetches
// nothing: the bar worker IdThread_K copies the bars from the main window's index store, the quote
// worker IdThread_FB the quote record from its product quote store.
#include "analytics/EngineData.h"
#include "kline/Divergencechart.h"
#include "kline/Klinecontrols.h"
#include "kline/Klinecore.h"
#include "kline/Klinequote.h"
#include "kline/Klinetip.h"
#include "platform/WorkerThread.h"
#include "shell/ShellView.h"
#include "viewkit/Viewloop.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QPushButton;

// What the window reads and calls of the main window; SectorKlineContextFromMainWindow fills it from
// Form1, tests fill it themselves.
struct TSectorKlineContext {
    TEngineData *data = nullptr;         // IndexBarStore (lock 3), ProductTickStore (lock 2), sector names, icons
    const TThemeColors *theme = nullptr; // read at drawing time
    std::function<bool(const std::string &)> isShown; // ShownForms, safe on a worker thread
    std::function<void(QWidget *)> registerOpen, unregisterOpen;
    std::function<void(const std::string &id, int width, int height)> openArticle;
    QString groupsFile = QStringLiteral("cfg//zhibiao_bk.ini");
};

namespace klinebk {
// The core's settings of the sector window.
TKlineSettings CoreSettings();
// Pane title of an indicator id with its parameter text.
QString PaneTitle(int id, const QString &paramText);
// The periods of the window's buttons, left to right: button name, caption, period key.
struct TPeriodButton {
    const char *name, *caption, *key;
};
inline constexpr std::array<TPeriodButton, 5> kPeriodButtons{{{"Button_Type1", "1分", "min1"},
                                                              {"Button_Type3", "3分", "min3"},
                                                              {"Button_Type4", "5分", "min5"},
                                                              {"Button_Type6", "15分", "min15"},
                                                              {"Button_Type5", "日线", "day"}}};
// The newest bar closes at the index's live quote `last`, its high and low widened to take it;
// nothing changes while the quote is unknown (0) or the newest bar is not whole.
void CloseAtLiveQuote(TKSeries &bars, double last);
} // namespace klinebk

// The controls it names alike with the contract window, and its core, are kline::TKlineWindowParts.
class TFrm_KX_BK : public QWidget, public ShellView, public kline::TKlineWindowParts {
    Q_OBJECT
public:
    explicit TFrm_KX_BK(const TSectorKlineContext &context, QWidget *parent = nullptr);
    ~TFrm_KX_BK() override;

    // ---- state (GUI thread; Code and Period change only while the bar worker is stopped) ---
    std::string Code = "dp";
    std::string Period = "min3";
    std::string &GroupKey() { return core->groupKey; }
    TIndicatorGroupMap &GroupMap() { return core->indicatorGroups; }
    std::vector<std::string> GroupKeys, GroupNames;
    bool RebuildSeries = true;
    bool Shown = false;
    int &VisibleBars() { return core->visibleBars; }
    int &BlVisiblePoints() { return Divergence->visibleBars; }

    std::atomic<bool> RunK{false};
    std::atomic<bool> RunFB{false};

    // ---- controls -------------------------------------------------------------------------
    std::array<QPushButton *, klinebk::kPeriodButtons.size()> PeriodButtons{};
    std::array<QPushButton *, 8> GroupButtons{};
    QWidget *Panel_Right_Top6 = nullptr;     // host of the embedded trader-class chart
    QPushButton *scGPGlyphButton5 = nullptr; // "隐藏"
    QAction *N1 = nullptr, *N_Reload = nullptr, *N_BK_ZBZ = nullptr;
    QPointer<QWidget> PositionMini; // TFrm_XW_JH when that class is registered

    // ---- bars ---------------------------------------------------------------------------------
    TKSeries GetBars() const;
    void SetBars(TKSeries bars);
    const TTickRecord &Tick() const { return tick_; } // quote worker, or while it waits in a hand-over

    // ---- lifecycle ------------------------------------------------------------------------------
    void FormShow();
    void ThreadKStart();
    void ThreadKTerminate();
    void EmbedPositionMini();

    // ---- steps of the workers (public for tests that drive a pass by hand) ----------------------
    void IniChart();                // GUI thread, at every start of the bar worker
    void LoadData();                // bar worker: the bars of Code and Period from the store
    TKlinePassPtr CalcIndicators(); // bar worker: a new pass, null when nothing changed
    void LoadNewDataFB();           // quote worker: the quote record of Code
    void ShowQuoteBlock();          // GUI thread
    QString DisplayName() const;    // "商品大盘" or the sector's name

    // ---- groups and layout ------------------------------------------------------------------------
    void ReadIndicatorGroups(const QString &path);
    void ResetPanesAndGroups();
    void TogglePaneMaximise(int pane);
    void GroupButtonClick(int index);  // Button_ZBZ1Click .. Button_ZBZ8Click
    void PeriodButtonClick(int index); // Button_Type1Click ..
    void N_ReloadClick();
    QWidget *N_BK_ZBZClick();     // the group manager over zhibiao_bk
    QWidget *N1Click();           // the signal-icon dialog (one at a time)
    void scGPGlyphButton5Click(); // hides or shows Panel_Right

    // ---- theme ------------------------------------------------------------------------------------
    // The window, its core's panes and series and its hosted parts in the record's colours.
    void ApplyTheme() override;
    void ApplySignalIcons() override;

    // ---- ShellView --------------------------------------------------------------------------------
    void SetViewCode(const std::string &c) override { Code = c; }
    std::string ViewCode() const override { return Code; }
    void StopViewWorkers() override { ThreadKTerminate(); }
    void StartViewWorkers() override { ThreadKStart(); }
    // What a composite page writes when it hosts the window.
    void SetInstanceName(const std::string &name) override { InstanceName = name; }
    void SetInitialBarCount(int bars) override { VisibleBars() = bars; }
    void SetRightPanelVisible(bool visible) override;
    std::string InstanceName; // kept beside the caption; nothing reads it

    // Passes each worker has completed since construction (tests wait on them).
    int passCount() const { return passCount_.load(); }
    int quotePassCount() const { return quotePassCount_.load(); }
    // Test hook: runs on the bar worker at the start of every pass.
    std::function<void()> onBarPass;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void runBarWorker(TWorkerThread &t);
    void runQuoteWorker(TWorkerThread &t);
    void startBarWorker();
    void startQuoteWorker();
    void stopWorkers(bool bar, bool quote);
    void layoutMaximised(int pane, bool on);

    TSectorKlineContext ctx_;
    TWorkerCaption caption_{"Frm_KX_BK"};
    mutable std::mutex barsLock_;
    TKSeries bars_;
    TTickRecord tick_;                   // quote worker (read in its hand-over)
    TKlinePassRecycler passes_;          // the bar worker's last pass and the one it writes next (bar worker only)
    std::atomic<bool> rightShown_{true}; // Panel_Right's visibility, read by the quote worker
    std::unique_ptr<TWorkerThread> IdThread_K, IdThread_FB;
    QPointer<QWidget> iconDialog_;
    std::atomic<int> passCount_{0}, quotePassCount_{0};
};
