#pragma once
// The main window TForm1: the one permanent window, holder of the program's shared state
// (its data members are grouped by the layer that fills them, see TEngineData), host of every
// view as a docked page, and the registries that the view workers read.
#include "analytics/EngineData.h"
#include "platform/Heartbeat.h"
#include "platform/WorkerThread.h"
#include "shell/ShellHooks.h"
#include "shell/ThemeColors.h"
#include "shell/ViewRegistry.h"

#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QPalette>
#include <QWidget>
#include <array>
#include <span>
#include <atomic>
#include <memory>
#include <optional>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QScreen;
class QScrollArea;
class QSizeGrip;
class QStackedWidget;
class QTabWidget;
class QTimer;
class QToolButton;
class TFrm_JPJL;
class TKeyRelay;
class TWindowDragger;

// The edit kind of the status-bar search edit and the wizard's search edit. The key relay
// treats every other line edit as a text box that keeps its keys.
class TscGPEdit;

class TForm1 : public QWidget, public TEngineData {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // ---- Program entry and error handling -------------------------------------------------
    // Hides the window and runs the login step (Hooks.Login); false when it ended without a
    // sign-in. Without a login step it returns true and leaves showing the window to the caller.
    bool FormCreate();

    // ---- Members (declaration order of the main window's member table) --------------------
    bool FormMaximized = false;
    QRect RestoreBounds{0, 0, 0, 0};
    int CarouselIndex = 0;

    // View pointers: null until the opener first creates the view; guarded, so a view freed
    // behind the window's back reads as null instead of dangling.
    QPointer<QWidget> Frm_KX_M;
    QPointer<QWidget> Frm_KX_BK_M;
    QPointer<QWidget> Frm_QJT_M;
    QPointer<QWidget> Frm_TC_M;
    QPointer<QWidget> Frm_BB_M;
    QPointer<QWidget> Frm_BBZJ_M;
    QPointer<QWidget> Frm_BBCC_M;
    QPointer<QWidget> Frm_FS_M;
    QPointer<QWidget> Frm_YM_M;
    QPointer<QWidget> Frm_BKFX_M; // the "板块分析" page of sector views

    // Key relay in place of the desktop-wide hook: an application-wide event filter.
    uint32_t LastKeyTick = 0;
    int KeyRepeatGap = 300;

    double NewsLatestStamp = 0;
    double NewsShownStamp = 0;
    std::string NewsLatestDate, NewsLatestTitle, NewsLatestBody;
    std::string SessionToken;
    std::string UserName;
    std::string Password;
    std::string ProductCode = "vtr8";
    std::string IpStr;
    std::string ProductTitle = "Veltrane8";
    // The product's maker and web site (the About box, the help and tutorial links); the base ends with "/".
    std::string CompanyLine = "Veltrane Software Co., Ltd.";
    std::string WebSiteBase = "https://www.veltrane.com/";
    std::string ThemeName = "light_theme";

    QPointer<TFrm_JPJL> Frm_JPJL;
    QPointer<QWidget> Frm_PopZH;
    QPointer<QWidget> Frm_MN;
    QPointer<QWidget> PopZHHandle; // the pop-up's top-level window
    QPointer<QWidget> MNHandle;    // the watch assistant's top-level window

    TThemeColors ThemeColors;
    TOpenFormList OpenForms;
    TShownFormList ShownForms;

    THeartbeat KeepNewHeartbeat;
    THeartbeat BcHeartbeat;

    std::atomic<bool> BcRunning{false};
    std::atomic<bool> KeepNewRunning{false};
    std::atomic<bool> GxRunning{false};
    std::atomic<bool> ZxRunning{false};

    // The four worker threads; the layers that own their run handlers create them.
    std::unique_ptr<TWorkerThread> IdThread_BC;
    std::unique_ptr<TWorkerThread> IdThread_KeepNew;
    std::unique_ptr<TWorkerThread> IdThread_GX;
    std::unique_ptr<TWorkerThread> IdThread_ZX;

    std::string WatchListText;
    static constexpr int kNewsRows = 1000;
    static constexpr int kNewsCols = 10;
    std::vector<std::array<std::string, kNewsCols>> NewsRows;
    int NewsRowCount = 0;
    bool YmFirstPageOnShow = false;

    // What the layers above the shell plug in (login, threads, theme, windows).
    TShellHooks Hooks;

    // ---- Registries ------------------------------------------------------------------------
    void AddShownForm(std::string_view name) { ShownForms.Add(name); }
    void RemoveShownForm(std::string_view name) { ShownForms.Remove(name); }
    bool IsFormShown(std::string_view name) const { return ShownForms.Contains(name); }
    bool IsFormShown(const QString &name) const { return ShownForms.Contains(name.toStdString()); }
    void RegisterOpenForm(QWidget *form) { OpenForms.Register(form); }
    void UnregisterOpenForm(QWidget *form) { OpenForms.Unregister(form); }
    // The theme broadcast: ApplyTheme of every open view, in registration order.
    void ApplyThemeToAllForms();

    // ---- Openers ---------------------------------------------------------------------------
    void Button_Tool_JS_1Click();
    void Button_Tool_JS_4Click();
    void Button_Tool_JS_5Click();
    void Button_Tool_RD_1Click();
    void Button_Tool_RD_2Click();
    void Button_Tool_HQ_2Click();
    void Button_Tool_HQ_3Click();
    void Button_Tool_GD_3Click();
    void Button_Tool_YM_2Click();
    void Button_Tool_YM_3Click();
    void Button_Tool_YM_4Click();
    void Button_Tool_YM_5Click();

    void PageControl_HQChangePage();
    void PageControl_PZChangePage();
    void PageControl_DSJChangePage();
    void PageControl_RDChangePage();
    void PageControl_ZNChangePage();

    // ---- Contract and sector selection ----------------------------------------------------
    void dblclick_Grid(const std::string &code);
    void dblclick_Grid_BK(const std::string &code);
    void OpenPopZH(const std::string &code);
    // The contract the main window last put on its views (a choice that reached a view, or the
    // first contract chart's own); the dynamic property "vtCurrentCode" (text) carries it.
    void SetCurrentCode(const std::string &code);
    QString CurrentCode() const;

    // ---- Toolbar ---------------------------------------------------------------------------
    void ApplyToolbarVisibility();
    void dxBarLargeButton9Click();
    void dxBarLargeButton10Click();
    void dxBarLargeButton8Click();

    // ---- Show, clock, close ----------------------------------------------------------------
    void FormShow();
    void Timer_NewTimeTimer();
    void FormClose();

    // ---- Chrome and status bar -------------------------------------------------------------
    void Btn_Form_CloseClick();
    void Btn_Form_MinClick();
    void ToggleMaximized();
    void Button_Status_qybClick();
    void FormResize();
    void btn_restartClick();
    void Timer_CSTimer();
    void WMActivateApp(bool active);

    // ---- Keyboard wizard -------------------------------------------------------------------
    void Edit_JPJLChange();
    void Edit_JPJLClick();
    void ShowKeyboardWizard();
    // The relay's trigger; returns true when it moved the key to Edit_JPJL.
    bool HandleGlobalKeyDown(QObject *receiver, int qtKey, Qt::KeyboardModifiers mods, const QString &text);
    TKeyRelay *KeyRelay() const { return keyRelay_; }

    // ---- Small windows and links -----------------------------------------------------------
    void LarButton_AboutClick();
    void ShowUpdateLog();
    void mButton_UpdateClick();
    void ApplyLeftLogoSetting();
    void dxButton_SetClick();
    void OpenArticle(const std::string &id, double width, double height);
    // Downloads one bulk data kind again and merges it into the stores, in the background with
    // the progress panel showing; a second call while one runs does nothing. `done` runs on the
    // GUI thread afterwards (true when the stores were updated), also when nothing could start.
    void LoadDate_HTTP_Once(const std::string &kind, std::function<void(bool ok)> done = {});
    void dxLarButton_91Click();
    void scGPButton_FormulaClick();
    void btn_spClick();
    void scGPGlyphButton_taskClick();
    void scButton_R3Click();

    // ---- Display settings (the common layer's functions on this window's members) ---------
    void LoadLayoutSettings();
    void CreateIconSettings();
    void LoadIconSettings();
    void LoadArrowIcons();

    // ---- Controls (objectName = member name) -----------------------------------------------
    QFrame *Panel_Form = nullptr;
    QFrame *Panel_Title = nullptr;
    QPushButton *Btn_Form_Close = nullptr;
    QPushButton *Btn_Form_Min = nullptr;
    QPushButton *Btn_Form_Max = nullptr;
    QPushButton *Btn_Form_Logo = nullptr;
    QLabel *Label_Form_Title = nullptr;
    QLabel *Label_Titile_User = nullptr;
    QSizeGrip *SizeBox_Form = nullptr;
    QFrame *GPPanel_Menu = nullptr;
    QWidget *dxBarDock_Menu = nullptr;
    QMenuBar *BarManagerBar1 = nullptr;
    QPushButton *scButton_R1 = nullptr;
    QPushButton *scButton_R2 = nullptr;
    QPushButton *scButton_R3 = nullptr;
    QPushButton *scGPButton_Formula = nullptr;
    QPushButton *scGPButton_BC = nullptr;
    QPushButton *btn_sp = nullptr;

    QMenu *PopupMenu_Skin = nullptr;
    QAction *N_BlackTheme = nullptr;
    QAction *N_WhiteTheme = nullptr;
    QAction *N_MordenTheme = nullptr;
    QAction *N_ClassicTheme = nullptr;
    QMenu *PopupMenu_BC = nullptr;
    QMenu *PopupMenu_YM = nullptr;
    QMenu *PopupMenu_BB = nullptr;
    QMenu *PopupMenu_MultiWin = nullptr;

    QWidget *Panel_Tool = nullptr;
    QScrollArea *Panel_ToolScroll = nullptr;
    std::vector<QToolButton *> ToolButtons; // left to right
    // The toolbar's buttons left to right: name, caption (UTF-8) and the visibility the strip has
    // before the settings are applied.
    struct ToolButtonSpec {
        const char *name;
        const char *caption;
        bool visible;
    };
    static std::span<const ToolButtonSpec> ToolButtonSpecs();

    QStackedWidget *PageViewer_Main = nullptr;
    std::array<QWidget *, 7> PageViewerPages{}; // PageViewerPage_1 .. PageViewerPage_7
    QTabWidget *PageControl_HQ = nullptr;
    QTabWidget *PageControl_PZ = nullptr;
    QTabWidget *PageControl_DSJ = nullptr;
    QTabWidget *PageControl_RD = nullptr;
    QTabWidget *PageControl_ZN = nullptr;
    QWidget *Panel_Size = nullptr;

    QFrame *Panel_Status = nullptr;
    QLabel *Label_NewTime = nullptr;
    QTimer *Timer_NewTime = nullptr;
    TscGPEdit *Edit_JPJL = nullptr;
    QLabel *Label_DP_bt = nullptr;
    QLabel *Label_DP_new = nullptr;
    QLabel *Label_DP_zd = nullptr;
    QLabel *Label_ZX = nullptr;
    QLabel *Label_JK2 = nullptr;
    QLabel *GPLabel_Server = nullptr;
    QLabel *Label_Feed = nullptr; // the data server's state: last good reply, or a warning
    QPushButton *Button_Status_qyb = nullptr;
    QPushButton *scGPGlyphButton_task = nullptr;
    QPushButton *btn_restart = nullptr;

    QFrame *Panel_Progress = nullptr;
    QProgressBar *scGPCircledProgressBar1 = nullptr;

    QTimer *Timer_JK = nullptr;
    QTimer *Timer_CS = nullptr;
    QTimer *Timer_ZX = nullptr;

    // Page and tab helpers (tabs count from 0).
    QWidget *PageViewerPage(int number) const { return PageViewerPages[size_t(number - 1)]; }
    QWidget *ActivePage() const;
    QWidget *TabPage(QTabWidget *control, int tab) const;
    QToolButton *ToolButton(const QString &name) const;

    // The smallest the window can be made: every page and the window's own bars stay usable at it
    // (the views hold their controls at the page size it leaves).
    static constexpr QSize MinimumWindowSize{1024, 600};
    // That minimum, bounded to the available area of the screen the window is on.
    void FitMinimumToScreen(const QScreen *screen);

    // Geometry rules, pure so that they can be checked for any screen size.
    static QRect PopupGeometry(const QSize &screen);
    static QRect SignInGeometry(const QSize &screen);
    static QPoint ProgressPanelPos(const QSize &window);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildTitleBar();
    void buildMenus();
    void buildToolbar();
    void buildPages();
    void buildStatusBar();
    void ShowFeedStatus();
    // The feed label's last good second, interruption, refused kinds and missing tick files.
    using TFeedShown = std::tuple<int64_t, bool, uint64_t, unsigned>;
    std::optional<TFeedShown> feedShown_;
    int64_t clockSecond_ = -1;    // the epoch second the clock shows
    QString feedShape_;           // the feed label's text last measured, its digits as the widest
    QFont feedShapeFont_;         // and the font it was measured in
    int feedWidth_ = 0;           // what it measured
    QChar feedWidestDigit_{u'0'}; // the font's widest digit
    QPalette feedPalette_;        // the feed label's colours outside a warning
    void buildProgressPanel();
    void buildTimers();

    // The shared open-and-dock steps of the openers.
    struct OpenerSpec {
        int page;            // 1..7
        QTabWidget *control; // vertical control of the page, or null
        int tab;             // tab to select on that control
        bool sidePanel;      // Panel_Size shown or hidden
        std::vector<const char *> names;
        QPointer<QWidget> *view; // view pointer member
        const char *className;
        QWidget *host;    // tab page or page that hosts the view
        bool keepCaption; // TFrm_YM keeps the caption it is created with
    };
    void openAndDock(const OpenerSpec &spec);
    void openCombination(int combinationTab);
    void registerNames(std::initializer_list<const char *> names);
    void registerTabNames(QTabWidget *control);
    QWidget *createDocked(const QString &className, const QString &caption, const std::string *code, QWidget *host);
    void selectTab(QTabWidget *control, int tab);
    void retarget(QPointer<QWidget> &view, const char *name, const char *className, QWidget *host,
                  const std::string &code, const char *tagPrefix, int tagBase);
    void bindToolbar();

    TKeyRelay *keyRelay_ = nullptr;
    // Dragging the window by the title bar (its edges resize it, TWindowEdges).
    TWindowDragger *titleDragger_ = nullptr;
    bool dragMoveAllowed_ = true;
};

// The one main window, set while the constructor runs.
extern TForm1 *Form1;

// The key relay's key test on the platform's virtual-key numbering (digits 48-57, letters
// 65-90 and the range 97-122 of keypad digits 1-9, keypad operators and F1-F11).
bool IsWizardKey(int virtualKey);
// The virtual-key number of a Qt key event (0 when it has none).
int VirtualKeyOf(int qtKey, Qt::KeyboardModifiers mods);

// A configured command line split into program and arguments, the program resolved to an
// absolute path: an absolute path must name an executable file, a bare name is looked up in
// PATH only (never in the working folder). Empty when it resolves to nothing.
QStringList ResolveCommand(const QString &commandLine);
// The task manager's command: config2 [main_win] task_manager, else the first system monitor
// found in PATH.
QStringList TaskManagerCommand();
