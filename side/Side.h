#pragma once
// The side panel ("晴雨表"): every contract and the five watch lists, each row with a name, a
// price, a mini chart of the newest 3-minute closes and four signal dots (1, 3, 5 and 15 minutes).
// Docked into the main window's Panel_Size for as long as the terminal runs.
//
// Threads: the worker builds an immutable TSideSnapshot (and the contract grid's table) from the
// stores and hands it over in one step; the grids, the painter and the clicks read only what was
// handed over. What the worker needs of the widgets (the selected tab, whether the host panel is
// visible, which columns show, the point count, the signal model) it reads from atomics that the
// GUI thread sets.
#include "platform/Heartbeat.h"
#include "platform/WorkerThread.h"
#include "shell/ShellView.h"
#include "side/Sidecontext.h"
#include "side/Siderows.h"
#include "widgets/GridView.h"

#include <QWidget>

#include <atomic>
#include <set>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QTimer;

class TFrm_Side : public QWidget, public ShellView {
    Q_OBJECT
public:
    explicit TFrm_Side(const TSideContext &context, QWidget *parent = nullptr);
    ~TFrm_Side() override;

    // ---- controls ----
    QTabWidget *PageControl_Side = nullptr;
    vt::GridView *cxGrid_PZ = nullptr, *cxGrid_ZX = nullptr;
    QWidget *Panel_Bottom = nullptr;
    // Above the list buttons, shown while the list shown could not be read (it lies past what was
    // read of an oversized watch-list file): says so and names the file.
    QLabel *Label_ZXNote = nullptr;
    std::array<QPushButton *, 5> Button_ZX{};
    QMenu *PopupMenu1 = nullptr;
    QAction *N_Reload = nullptr, *N_FULL = nullptr, *N_JH = nullptr, *N_JJ = nullptr, *N_ZX_Del = nullptr,
            *N1 = nullptr, *N6 = nullptr, *N7 = nullptr;
    std::array<QAction *, 5> N_ZX_Add{};
    QTimer *Timer_JK = nullptr;

    // ---- state (GUI thread) ----
    bool FormShown = false;
    std::string CurrentWatchList = "zx_01";
    side::TWatchRows WatchRows; // the list shown, as stored keys and their contracts
    std::string SelectedCode;   // what the add and delete commands act on (the last right click)
    std::string SelectedKey;    // its stored product key (a watch-list row keeps an unknown key)
    THeartbeat Heartbeat;
    enum class TMode { Full = 0, Simplified = 1, Minimal = 2 };
    TMode Mode = TMode::Full;

    // ---- operations ----
    void FormShow();
    void StartRefreshThread();
    void StopRefreshThread();
    void RestartRefreshThread();
    bool WorkerRunning() const;
    void Timer_JKTimer();
    // The menu's display modes: width of the host, qyb_size, the columns, a restart.
    void SetMode(TMode mode);
    void PageControl_SideChangePage();
    // A point count typed into the mini-chart dialog: accepted (and the worker restarted) or not.
    enum class TPointInput { Accepted, Empty, NotNumber, OutOfRange };
    TPointInput SetPointCountText(const std::string &text);
    int MiniPointCount() const { return points_.load(); }
    void N6Click();

    // Watch lists.
    void ShowWatchList(int n); // 1..5: the buttons
    void LoadCurrentWatchList();
    void DeleteSelectedFromWatchList();
    // False and a message when the list already holds the contract's product.
    bool AddSelectedToWatchList(const std::string &listName);

    // Clicks by display row (the grids' signals); right: the context menu at the cursor.
    void ContractClick(int displayRow, Qt::MouseButton button);
    void ContractDoubleClick(int displayRow);
    void WatchClick(int displayRow, Qt::MouseButton button);
    void WatchDoubleClick(int displayRow);

    // The GUI step of a pass: the new snapshot and, on the contract tab, the contract grid's table.
    void HandOver(side::TSideSnapshotPtr snap, vt::GridTablePtr contracts, int tab);

    // The handed-over data (the painter and the tests read it).
    const side::TSideSnapshotPtr &Snapshot() const { return snapshot_; }
    int passCount() const { return passCount_.load(); }
    // Column of the contract grid: the code of a display row ("" for a group row).
    std::string ContractCodeAt(int displayRow) const;

    void ApplyTheme() override;
    // The message boxes go through here so the tests can answer them.
    std::function<void(const QString &text)> showMessage;
    // Where the context menu pops up (the tests record instead of opening it).
    std::function<void(QMenu *menu)> popupMenu;

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void workerBody(TWorkerThread &thread);
    void UpdateZXGrid();
    void applyModeColumns();
    void fitColumns(vt::GridView *g);
    int NameColumnWidth(const vt::GridView *g) const;
    void setHostWidth(int base);
    void paintCell(QPainter &p, const QRect &r, const vt::GridRow &row, int columnId, int displayRow, bool contracts);
    void openCode(const std::string &code);
    void message(const QString &text);
    void popup(bool withDelete);
    void toggleGroup(int displayRow);
    void readWatchLists();
    void layOutNote();
    void collectAlerts(const side::TSideSnapshot &before, const side::TSideSnapshot &now);

    TSideContext ctx_;
    std::unique_ptr<TWorkerThread> IdThread_Side;
    side::TSideSnapshotPtr snapshot_;
    int watchGeneration_ = -1;           // WatchListGeneration() when the lists were last read
    QString noteHead_, notePath_;        // Label_ZXNote's words and the file it names, while shown
    std::set<std::string> watchedCodes_; // the contracts of the five lists (alerts are raised for them)
    std::atomic<bool> runFlag_{false};
    std::atomic<int> selectedTab_{0};
    std::atomic<bool> hostVisible_{true};
    std::atomic<bool> miniVisible_{true}, signalVisible_{true};
    std::atomic<int> points_{60};
    std::atomic<int> model_{0};
    std::atomic<int> passCount_{0};
    std::atomic<bool> PzUpdating{false};
};
