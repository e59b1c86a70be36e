#pragma once
// TFrm_QJT: the panorama "全景图". One of eight saved pages of up to 28 small charts, one per
// contract: the close in the upper half and the money lines of three trader classes below, for
// one horizon period. A worker (IdThread_QJT) copies the page's bars, merges the per-period
// incremental bar file, computes every shown cell into an immutable pass and hands it over whole.
#include "panorama/Qjtdata.h"
#include "panorama/Qjtpage.h"
#include "platform/Heartbeat.h"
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
class QCheckBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTabBar;
class QTimer;
class TChart;
class TChartAxis;
class TChartSeries;
class TCursorTool;
class TDataFetcher;
class TZoomBackdrop;
struct TMainData;
struct TThemeColors;

// What the panorama reads and calls of the main window; QjtContextFromMainWindow (Qjthost.cpp)
// fills it from Form1, tests fill it themselves.
struct TQjtContext {
    TMainData *data = nullptr;           // code table, sectors, bar store (lock 0), quotes (lock 2), AI paragraphs
    const TThemeColors *theme = nullptr; // read at drawing time
    std::function<bool(const std::string &)> isShown; // safe on a worker thread
    std::function<void(const std::string &)> addShown, removeShown;
    std::function<void(QWidget *)> registerOpen, unregisterOpen;
    // A view window of another folder by class name ("TFrm_KX", "TFrm_CC_JH2").
    std::function<QWidget *(const QString &className)> createView;
    std::function<void(const QString &text)> message; // unset: a message box
    std::function<void(const std::string &id, double w, double h)> openArticle;
    std::function<void(const std::string &url)> openUrl; // unset: the desktop's browser
    std::string webSiteBase;
    // The three-button rename dialog (1 rename, 2 keep the name, 0 cancel); unset: InputBox3Btn.
    std::function<int(const QString &caption, const QString &prompt, QString &text, QWidget *owner)> renameDialog;
    // One-line text input (custom note); false on cancel. Unset: QInputDialog.
    std::function<bool(const QString &caption, const QString &prompt, QString &text)> inputText;
    // Puts text on the clipboard; true only when the clipboard holds it afterwards. Unset: QClipboard.
    std::function<bool(const QString &text)> copyText;
    // The HTTP time-out of the download client (ms); the watchdog waits longer than this.
    int httpTimeoutMs = 5000;
};

class TFrm_QJT : public QWidget, public ShellView {
    Q_OBJECT
public:
    explicit TFrm_QJT(const TQjtContext &context, QWidget *parent = nullptr);
    ~TFrm_QJT() override;

    // ---- state (GUI thread; the page, layout, codes and period change only while the worker is stopped)
    bool FormShown = false;
    std::string Period = "min3";
    std::string PageSection = "page_qjt_001";
    std::vector<std::string> CellCodes; // 28 contracts, "" for an empty cell
    std::vector<std::string> CellNotes; // 28 notes
    int NumRows = qjt::kDefaultRows, NumCols = qjt::kDefaultCols;
    int CellCount = qjt::kDefaultRows * qjt::kDefaultCols;
    std::string SelectedCode;
    TChart *HoverChart = nullptr, *PrevHoverChart = nullptr;
    bool Zoomed = false;
    int ZoomedIndex = -1;
    int VisibleBars = 120;
    std::atomic<bool> RunFlag{false};
    THeartbeat Heartbeat;

    // ---- controls -----------------------------------------------------------------------------
    QFrame *Panel_Top = nullptr, *Panel_M = nullptr, *Panel_Tool = nullptr;
    std::array<QPushButton *, 4> HorizonButtons{}; // Button_1 .. Button_4
    QPushButton *Button_FD = nullptr, *Button_SX = nullptr, *btn_Config = nullptr;
    QPushButton *btn_AI = nullptr, *btn_BKAI = nullptr;
    QCheckBox *CheckBox_YP = nullptr;
    std::array<QPushButton *, 5> ToolButtons{}; // "仓", "背", "K", "席", "AI"
    QTabBar *VertTab1 = nullptr;
    QLabel *Label_X = nullptr, *Label_Y = nullptr;
    std::array<TChart *, qjt::kMaxCells> CellCharts{};
    TCursorTool *ChartTool_Cross = nullptr;
    TZoomBackdrop *ZoomBackdrop = nullptr; // keeps an enlarged cell's picture in its place
    QMenu *PopupMenu_QJT_XT = nullptr, *PopupMenu_Config = nullptr, *PopupMenu_BK = nullptr;
    QMenu *N_AllPZ = nullptr;
    QAction *N_Show_LeftLabel = nullptr, *N_W2_SPJ = nullptr, *N_W2_ZJX = nullptr, *Menu_DH = nullptr;
    QTimer *Timer_JK = nullptr;

    // ---- first show, layout, pages (Qjt.cpp) ---------------------------------------------------
    void FormShow();
    void LayoutCells();
    void ReadPageCodes();
    void WritePageCodes();
    void LoadPage(int page);
    void ApplyLayout(int rows, int cols);
    void VertTab1ChangeTab(int tab);
    void StyleTabs();
    void ApplyTheme() override;

    // ---- worker (Qjt.cpp) -----------------------------------------------------------------------
    void StartWorker();
    void StopWorker();
    void RestartWorker()
    {
        StopWorker();
        StartWorker();
    }
    void HorizonClick(int index); // Button_1Click .. Button_4Click
    void Timer_JKTimer();
    // Age past which the watchdog restarts the worker: above the download time-out.
    int WatchdogMs() const { return ctx_.httpTimeoutMs + 5000; }
    int passCount() const { return passCount_.load(); }
    int shownPassCount() const { return shownPasses_.load(); } // passes handed over to the cells
    int restartCount() const { return restarts_; }
    const qjt::TQjtPass *Pass() const { return pass_.get(); }

    // ---- cells (Qjtcells.cpp) --------------------------------------------------------------------
    void CreateCellCharts();
    // Takes a pass over (the worker's hand-over), refills the cells it changed and fits their axes.
    void ShowPass(qjt::TQjtPassPtr pass);
    void ClearCells();
    // Fill the cell charts from the pass and fit their axes: every shown cell, or with changedOnly
    // only those whose cell, size mode, period or bars in view differ from what they show.
    void DrawCells(bool changedOnly = false);
    void AdaptCellAxes(bool changedOnly = false);
    int CellIndexOf(const TChart *chart) const;
    void ChartAfterDraw(TChart *chart);
    void ChartGetAxisLabel(TChartAxis *axis, int valueIndex, QString &text);
    void ChartDblClick(TChart *chart);
    void Panel_TopClick(); // a click on the top bar outside its buttons shows or hides the tool strip
    void ChartMouseMove(TChart *chart, int x, int y);
    void UpdateCursorLabels(TChart *chart, int x, int y, const std::string &code);

    // ---- commands (Qjtcommands.cpp) -------------------------------------------------------------
    void BuildContractMenu();
    void BuildSectorMenu();
    void ChangeCellContract(const QString &caption);
    void SetCellNote(const std::string &note);
    void N_SetBZ_ZDYClick();
    void N_SetBZ_ClearClick();
    void N13Click();
    void N_RefreshPageClick();
    void Button_FDClick();
    void Button_SXClick();
    void ToggleLeftLabels();
    // Shows or hides a cell's price labels, with their margin left of the plot.
    void ShowLeftLabels(TChart *c, bool on);
    void ApplyLineWidths();
    void OpenDrillDown(int kind); // 0 "仓", 1 "背", 2 "K"
    void btnButton_Tool_5Click();
    // The window the last click of a kind opened (each click opens a new one).
    QWidget *DrillDownWindow(int kind) const { return drillDown_[size_t(kind)]; }

    // ---- ShellView ---------------------------------------------------------------------------------
    void StopViewWorkers() override { StopWorker(); }
    void StartViewWorkers() override { StartWorker(); }

    const TQjtContext &Context() const { return ctx_; }

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void buildControls();
    void dropZoomBackdrop();
    void buildMenus();
    void runWorker(TWorkerThread &t);
    std::string captionForWorker() const;
    const TThemeColors &theme() const;
    void showMessage(const QString &text);
    double scale() const;

    TQjtContext ctx_;
    std::shared_ptr<TDataFetcher> HttpFetcher;
    std::unique_ptr<TWorkerThread> IdThread_QJT;
    std::atomic<int> formHeight_{0};
    std::atomic<int> passCount_{0};
    std::atomic<int> shownPasses_{0};
    int restarts_ = 0;
    qjt::TQjtPassPtr pass_; // the last pass handed over (GUI thread)
    // What each cell chart shows (GUI thread): the cell its series hold and what they were filled
    // and fitted for. A pass leaves a chart alone while all of it stays the same.
    struct TDrawnCell {
        qjt::TQjtCellPtr cell; // the cell the series hold (null: empty)
        bool filled = false;   // the series hold `cell` as the settings below show it
        bool fitted = false;   // the axes are fitted to those series
        bool large = false;    // Menu_DH
        int visibleBars = 0;
        std::string period;
    };
    std::array<TDrawnCell, qjt::kMaxCells> drawn_;
    // The session starts the bottom axis of each cell labels (GUI thread), with the cell and period
    // they were found for.
    struct TShownStarts {
        qjt::TQjtCellWatch cell;
        std::string period;
        qjt::TQjtSessionStartsPtr starts;
    };
    std::array<TShownStarts, qjt::kMaxCells> labelTimes_;
    // What the texts over a cell are made of, kept from one paint of the cell to the next while the
    // pass's cell and the chart's points stay (GUI thread). The cells are watched, not kept: a cell
    // is freed with its pass on the worker, never by a paint.
    struct TCellOverlay {
        qjt::TQjtCellWatch cell; // the pass's cell the texts below were made for
        QString number, title, centre;
        int tag = -1; // index of the exchange tag; -1: none
        std::string pricePattern;
        std::string note; // the note the shown note text was made from
        QString noteText;
        bool noteShown = false;
        qjt::TQjtCellWatch marksOf; // the cell the chart's points are, for the session marks below
        int marksFirst = -1, marksLast = -1;
        std::vector<std::pair<int, bool>> sessionMarks; // point index, night start
    };
    std::array<TCellOverlay, qjt::kMaxCells> overlay_;
    std::array<double, qjt::kMaxCells> refPrice_{}; // reference prices copied under lock 2
    std::array<QPointer<QWidget>, 3> drillDown_;    // the window each kind opened last
    TWorkerCaption caption_{"Frm_QJT"};
    // The page a worker run shows, taken on the GUI thread before the run starts: the layout and
    // its cells change only while the worker is stopped, but a resize lays the cells out again
    // (CellCount) while it runs.
    struct TWorkerPage {
        std::string period;
        std::vector<std::string> codes;
        int cellCount = 0;
    };
    TWorkerPage workerPage_;
    // Worker-only state: the bars of the page's contracts and the download switch.
    qjt::TQjtBarMap workerBars_;
    bool downloadReady_ = false;
    // The new-bar file last merged, and whether the pass after it reached the cells: the server
    // writes that file far less often than a pass asks for it.
    std::string mergedBody_;
    uint64_t storeSeen_ = 0; // the main store's count when the worker's bars last followed it
    bool passShown_ = false;
    // The worker's previous pass: the cells a new one keeps when equal.
    qjt::TQjtPassPtr lastPass_;
    // The bars in view the cells were last drawn with: the worker finds session starts for them.
    std::atomic<int> visibleBarsShown_{-1};
};
