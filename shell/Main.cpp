/*
 * Builds the main window TForm1 out of plain widgets: menus, title bar, toolbar, stacked pages,
 * status bar, progress panel and timers, each made by its own build step. The constructor runs
 * those steps in a fixed order, because later ones use what earlier ones made: the title bar takes
 * in the menu bar, and bindToolbar needs the buttons and popup menus. Menu entries and toolbar
 * buttons lead to the same click handlers, while some actions go through Hooks, which are looked
 * up at the moment of use. The destructor undoes it in the reverse sense, cutting off events and
 * workers before views and members go. The small functions at the end work out sizes and positions
 * and find pages or buttons.
 */
#include "shell/Main.h"
#include "widgets/ThemePaint.h"

#include "platform/Gbk.h"
#include "shell/Jpjl.h"
#include "shell/KeyRelay.h"
#include "shell/SupplementCaption.h"
#include "widgets/CircledProgress.h"
#include "widgets/DockLayout.h"
#include "widgets/ScControls.h"
#include "widgets/Titlebar.h"
#include "widgets/Toplevel.h"

#include <QAction>
#include <QActionGroup>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSizeGrip>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// Set at the start of the constructor and cleared by the destructor, so it is null before the
// first main window exists and after it is gone.
TForm1 *Form1 = nullptr;

namespace {

constexpr int kFrameMargin = 3; // the band around Panel_Form that resizes the window

// Hands back the widget with its own type, so creating, naming and storing fit in one expression.
// The object names matter at run time: ToolButton finds buttons by them.
template <class W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A flat button of fixed width that takes no focus, so a click on it leaves the keyboard focus
// where it was, for instance in a search edit. The height is left to the layout it is put in.
QPushButton *titleButton(QWidget *parent, const char *name, int width, const QString &text, const QString &hint = {})
{
    auto *b = named(new QPushButton(text, parent), name);
    b->setFixedWidth(width);
    b->setFlat(true);
    b->setFocusPolicy(Qt::NoFocus);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

// A width of 0 leaves the label free to size itself, as Label_ZX and Label_Feed need; a positive
// width fixes it.
QLabel *statusLabel(QWidget *parent, const char *name, int width, const QString &text = {})
{
    auto *l = named(new QLabel(text, parent), name);
    if (width > 0)
        l->setFixedWidth(width);
    return l;
}

// Makes an empty page with no parent; the stack or tab widget it is added to becomes its owner.
// The page gets its layout at once, because buildPages later adds a tab widget through
// page->layout().
QWidget *hostPage(const char *name)
{
    auto *page = named(new QWidget, name);
    new vt::DockLayout(page);
    return page;
}

// One kind of data to supplement: the object name of its menu entry, its UTF-8 caption, and the
// key that LoadDate_HTTP_Once receives and SupplementCaption looks up.
struct SupplementKind {
    const char *name, *caption, *kind;
};
// The order here is the order of the entries in PopupMenu_BC. The bound is written out, so taking
// a row away without lowering it would leave an entry of null pointers, which the string
// comparison and the menu builder cannot take.
const SupplementKind kSupplementKinds[8] = {{"N14", "补充主力图/Ostrel", "osr"}, {"N11", "补充1分钟", "min1"},
                                            {"N31", "补充3分钟", "min3"},        {"N51", "补充5分钟", "min5"},
                                            {"N151", "补充15分钟", "min15"},     {"N3", "补充日线", "day"},
                                            {"N4", "补充Quenmar数据", "fullsx"}, {"N5", "补充持仓数据", "cc10"}};

} // namespace

// Turns a kind into its caption: first by exact match in the table, then by the form "min" plus
// digits, so "min30" gives "补充30分钟". A bare "min" fails the length test and "min5x" the digit
// test. The digits are passed with their length because a string_view need not end in a zero byte.
QString SupplementCaption(std::string_view kind)
{
    for (const SupplementKind &k : kSupplementKinds)
        if (kind == k.kind)
            return QString::fromUtf8(k.caption);
    // The K-line window's "重新获取数据" asks for bar periods the menu does not list.
    if (kind.size() > 3 && kind.substr(0, 3) == "min" && kind.find_first_not_of("0123456789", 3) == std::string_view::npos)
        return QStringLiteral("补充%1分钟").arg(QString::fromLatin1(kind.substr(3).data(), qsizetype(kind.size() - 3)));
    // Whatever matches neither way, an empty kind included, gets the general caption.
    return QStringLiteral("补充数据");
}

// The window has no system frame, so the title bar, its minimise, maximise and close buttons and
// the resizing band are made by hand; the window flags still ask for the system menu and the
// minimise and maximise abilities.
TForm1::TForm1(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint)
{
    Form1 = this;
    vt::setDefaultOwner(this);
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(vt::gbkToUtf16(ProductTitle));
    // 1173 by 631 is the room for Panel_Form; with the band of 3 on both sides the window opens at
    // 1179 by 637.
    resize(1173 + 2 * kFrameMargin, 631 + 2 * kFrameMargin);
    FitMinimumToScreen(QGuiApplication::primaryScreen());
    // Without tracking, Qt reports mouse moves only while a button is held down, so hovering over
    // the bare band would go unnoticed.
    setMouseTracking(true);
    NewsRows.resize(kNewsRows);

    auto *outer = new QVBoxLayout(this);
    // These margins keep Panel_Form off the window's edge, so the mouse over the band meets the
    // window itself and not a child.
    outer->setContentsMargins(kFrameMargin, kFrameMargin, kFrameMargin, kFrameMargin);
    outer->setSpacing(0);
    Panel_Form = named(new QFrame(this), "Panel_Form");
    Panel_Form->setFrameShape(QFrame::Box);
    Panel_Form->setLineWidth(1);
    outer->addWidget(Panel_Form);

    auto *formLayout = new QVBoxLayout(Panel_Form);
    formLayout->setContentsMargins(1, 1, 1, 1);
    formLayout->setSpacing(0);

    // The menus come first because buildTitleBar puts BarManagerBar1 into its dock. The builders
    // only create the bars; their place from top to bottom is settled below.
    buildMenus();
    buildTitleBar();
    buildToolbar();
    buildPages();
    buildStatusBar();

    formLayout->addWidget(Panel_Title);
    formLayout->addWidget(Panel_Tool);
    auto *middle = named(new QWidget(Panel_Form), "Panel_Client");
    auto *middleLayout = new QHBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    middleLayout->setSpacing(0);
    middleLayout->addWidget(Panel_Size);
    // Panel_Size keeps its fixed width, and the stretch of 1 gives the pages the rest of the row.
    middleLayout->addWidget(PageViewer_Main, 1);
    // Here the stretch gives the middle the height left over by the three bars, which are fixed in
    // height.
    formLayout->addWidget(middle, 1);
    formLayout->addWidget(Panel_Status);

    buildProgressPanel();
    buildTimers();
    // Has to follow buildToolbar, which fills ToolButtons, and buildMenus, which makes the two
    // menus hung on buttons.
    bindToolbar();

    // Activation of the application (a click on its task-bar entry) restores and raises the window.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { WMActivateApp(state == Qt::ApplicationActive); });

    // Installed on the application rather than on this window, so keys typed into the program's
    // other windows pass through it too.
    keyRelay_ = new TKeyRelay(this);
    qApp->installEventFilter(keyRelay_);
}

// The order matters: the key filter goes first, then the workers, then the views, and last the
// global pointer, so that whatever still runs during one step finds the things it uses alive.
TForm1::~TForm1()
{
    // The relay holds a pointer to this window, and deleting the views below can still send events
    // through the application.
    if (keyRelay_)
        qApp->removeEventFilter(keyRelay_);
    // The worker threads end first, while the members they read are still there.
    BcRunning = KeepNewRunning = GxRunning = ZxRunning = false;
    // The four flags are lowered together before the first reset, so the other workers can already
    // see their stop while one is being ended.
    for (auto *thread : {&IdThread_BC, &IdThread_KeepNew, &IdThread_GX, &IdThread_ZX})
        thread->reset();
    // Then the views, docked or floating, whose workers and close handlers reach this window;
    // left to the widget destructor they would outlive the members.
    delete Frm_JPJL.data();
    // A QPointer turns null when its widget is deleted elsewhere, for instance along with a parent
    // deleted earlier in this loop, and deleting null does nothing.
    for (QPointer<QWidget> *view : {&Frm_PopZH, &Frm_MN, &Frm_KX_M, &Frm_KX_BK_M, &Frm_QJT_M, &Frm_TC_M, &Frm_BB_M,
                                    &Frm_BBZJ_M, &Frm_FS_M, &Frm_YM_M, &SidePanelForm})
        delete view->data();
    // The list is fetched again after each delete, since destroying one form may take others with
    // it and leave dead pointers in an old copy. The loop ends when the list is empty, so a form
    // has to leave OpenForms when it is destroyed.
    for (std::vector<QWidget *> open = OpenForms.Forms(); !open.empty(); open = OpenForms.Forms())
        delete open.front();
    // The comparison keeps a later window's pointer intact if another TForm1 has taken over Form1
    // in the meantime.
    if (Form1 == this)
        Form1 = nullptr;
}

// Fills the title bar from left to right and connects its buttons. BarManagerBar1 must exist by
// now; the skin and supplement menus are read through the window when a button is clicked.
void TForm1::buildTitleBar()
{
    Panel_Title = named(new QFrame(Panel_Form), "Panel_Title");
    Panel_Title->setFixedHeight(28);
    Panel_Title->installEventFilter(this);
    titleDragger_ = new TWindowDragger(this);
    // The band round Panel_Form resizes the window, except while it fills the work area.
    (new TWindowEdges(this, kFrameMargin))->Allowed = [this] { return !FormMaximized; };
    auto *row = new QHBoxLayout(Panel_Title);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    Btn_Form_Logo = titleButton(Panel_Title, "Btn_Form_Logo", 164, vt::gbkToUtf16(ProductTitle));
    GPPanel_Menu = named(new QFrame(Panel_Title), "GPPanel_Menu");
    // 500 pixels wide, giving way on a screen too narrow for the whole title bar.
    GPPanel_Menu->setMinimumWidth(1); // an explicit minimum, below what the menu bar would ask
    GPPanel_Menu->setMaximumWidth(500);
    GPPanel_Menu->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    dxBarDock_Menu = named(new QWidget(GPPanel_Menu), "dxBarDock_Menu");
    auto *menuLayout = new QHBoxLayout(GPPanel_Menu);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    menuLayout->addWidget(dxBarDock_Menu);
    auto *dockLayout = new QHBoxLayout(dxBarDock_Menu);
    dockLayout->setContentsMargins(0, 0, 0, 0);
    // buildMenus made the menu bar a child of the window, as this dock did not exist yet; here it
    // moves to its place.
    BarManagerBar1->setParent(dxBarDock_Menu);
    dockLayout->addWidget(BarManagerBar1);
    // To a Qt layout a minimum of 0 counts as unset, so it is the minimum of 1 on GPPanel_Menu
    // that lets the menu area shrink.
    BarManagerBar1->setMinimumWidth(0);
    dxBarDock_Menu->setMinimumWidth(0);

    btn_sp = titleButton(Panel_Title, "btn_sp", 72, QStringLiteral("视频教程"));
    scGPButton_Formula = titleButton(Panel_Title, "scGPButton_Formula", 58, QStringLiteral("说明书"));
    Label_Form_Title = statusLabel(Panel_Title, "Label_Form_Title", 73);
    // It stays in the row while hidden; a layout gives a hidden widget no room, so its neighbours
    // close up until it is shown.
    Label_Form_Title->hide();
    Label_Form_Title->installEventFilter(this);

    scGPButton_BC = titleButton(Panel_Title, "scGPButton_BC", 73, QStringLiteral("补充数据"));
    Label_Titile_User = statusLabel(Panel_Title, "Label_Titile_User", 99);
    // A QLabel has no clicked signal, so mouse events on it reach the window through the event
    // filter.
    Label_Titile_User->installEventFilter(this);
    scButton_R3 = titleButton(Panel_Title, "scButton_R3", 20, QString(), QStringLiteral("盯盘助手"));
    scButton_R2 = titleButton(Panel_Title, "scButton_R2", 20, QString(), QStringLiteral("账户信息"));
    scButton_R1 = titleButton(Panel_Title, "scButton_R1", 20, QString(), QStringLiteral("更换皮肤"));
    Btn_Form_Min = titleButton(Panel_Title, "Btn_Form_Min", 30, QString());
    Btn_Form_Max = titleButton(Panel_Title, "Btn_Form_Max", 30, QString());
    Btn_Form_Close = titleButton(Panel_Title, "Btn_Form_Close", 36, QString());
    vt::setGlyph(Btn_Form_Min, QStyle::SP_TitleBarMinButton);
    vt::setGlyph(Btn_Form_Max, QStyle::SP_TitleBarMaxButton);
    vt::setGlyph(Btn_Form_Close, QStyle::SP_TitleBarCloseButton);
    scButton_R1->setIcon(style()->standardIcon(QStyle::SP_DesktopIcon));
    scButton_R2->setIcon(style()->standardIcon(QStyle::SP_FileDialogInfoView));
    scButton_R3->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));

    // The casts give the braced list one element type, which the loop needs to deduce it. The
    // order of the list is the order on screen.
    for (QWidget *w :
         {static_cast<QWidget *>(Btn_Form_Logo), static_cast<QWidget *>(GPPanel_Menu), static_cast<QWidget *>(btn_sp),
          static_cast<QWidget *>(scGPButton_Formula), static_cast<QWidget *>(Label_Form_Title)})
        row->addWidget(w);
    // The stretch takes up the slack, holding the group above at the left edge and the group below
    // at the right.
    row->addStretch(1);
    for (QWidget *w : {static_cast<QWidget *>(scGPButton_BC), static_cast<QWidget *>(Label_Titile_User),
                       static_cast<QWidget *>(scButton_R3), static_cast<QWidget *>(scButton_R2),
                       static_cast<QWidget *>(scButton_R1), static_cast<QWidget *>(Btn_Form_Min),
                       static_cast<QWidget *>(Btn_Form_Max), static_cast<QWidget *>(Btn_Form_Close)})
        row->addWidget(w);

    connect(Btn_Form_Close, &QPushButton::clicked, this, &TForm1::Btn_Form_CloseClick);
    connect(Btn_Form_Min, &QPushButton::clicked, this, &TForm1::Btn_Form_MinClick);
    connect(Btn_Form_Max, &QPushButton::clicked, this, &TForm1::ToggleMaximized);
    connect(btn_sp, &QPushButton::clicked, this, &TForm1::btn_spClick);
    connect(scGPButton_Formula, &QPushButton::clicked, this, &TForm1::scGPButton_FormulaClick);
    connect(scButton_R2, &QPushButton::clicked, this, &TForm1::LarButton_AboutClick);
    connect(scButton_R3, &QPushButton::clicked, this, &TForm1::scButton_R3Click);
    // A left click hangs the menu from the button's lower left corner: the point (0, height) in
    // the button's coordinates, mapped to the screen.
    connect(scButton_R1, &QPushButton::clicked, this,
            [this] { PopupMenu_Skin->popup(scButton_R1->mapToGlobal(QPoint(0, scButton_R1->height()))); });
    // Any mouse button opens the theme menu, the right one included.
    scButton_R1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The request comes in the button's own coordinates, so it is mapped before the menu opens
    // under the mouse.
    connect(scButton_R1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu_Skin->popup(scButton_R1->mapToGlobal(p)); });
    connect(scGPButton_BC, &QPushButton::clicked, this, [this] { PopupMenu_BC->popup(QCursor::pos()); });
}

// Creates the menu bar and the popup menus that the title bar and toolbar open later. The helper
// action() adds a named entry to a menu, and sub() adds a named menu to the bar. Both give
// ownership to Qt parents, so nothing here needs deleting by hand.
void TForm1::buildMenus()
{
    auto action = [this](QMenu *menu, const char *name, const QString &caption) {
        auto *a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    BarManagerBar1 = named(new TMainMenuBar(this), "BarManagerBar1");
    // On platforms with a shared system menu bar Qt would move the menus out of the window; this
    // keeps them in the title bar.
    BarManagerBar1->setNativeMenuBar(false);
    auto sub = [this](const char *name, const QString &caption) {
        auto *m = named(new QMenu(caption, BarManagerBar1), name);
        BarManagerBar1->addMenu(m);
        return m;
    };
    // These entries share their handlers with the toolbar: "mButton_HQ1" and the button
    // "Button_Tool_HQ_2" both end in Button_Tool_HQ_2Click, so a change to a handler shows in both
    // places.
    QMenu *hq = sub("dxBar_1", QStringLiteral("行情 "));
    connect(action(hq, "mButton_HQ1", QStringLiteral("行情报表")), &QAction::triggered, this, &TForm1::Button_Tool_HQ_2Click);
    connect(action(hq, "mButton_HQ2", QStringLiteral("资金统计")), &QAction::triggered, this, &TForm1::Button_Tool_HQ_3Click);
    QMenu *js = sub("dxBar_2", QStringLiteral(" 分析 "));
    connect(action(js, "mButton_JS1", QStringLiteral("技术分析")), &QAction::triggered, this, &TForm1::Button_Tool_JS_1Click);
    connect(action(js, "mButton_JS4", QStringLiteral("分时图")), &QAction::triggered, this, &TForm1::Button_Tool_JS_4Click);
    QMenu *rd = sub("dxBar_3", QStringLiteral(" 热点 "));
    connect(action(rd, "mButton_RD1", QStringLiteral("热点题材")), &QAction::triggered, this, &TForm1::Button_Tool_RD_1Click);
    connect(action(rd, "mButton_RD2", QStringLiteral("全景图")), &QAction::triggered, this, &TForm1::Button_Tool_RD_2Click);
    static const char *const ymCaptions[4] = {"全景跟庄", "顺势看盘", "综合跟庄", "标准看盘"};
    // Runs parallel to ymCaptions by index, so the two must be reordered together. The numbers are
    // shifted: index 0 is "全景跟庄", named "mButton_YM1", and opens through Button_Tool_YM_2Click.
    void (TForm1::*ymOpeners[4])() = {&TForm1::Button_Tool_YM_2Click, &TForm1::Button_Tool_YM_3Click,
                                      &TForm1::Button_Tool_YM_4Click, &TForm1::Button_Tool_YM_5Click};
    QMenu *ym = sub("dxBar_4", QStringLiteral(" 组合 "));
    PopupMenu_YM = named(new QMenu(this), "PopupMenu_YM");
    // Each caption goes into two menus, the bar's own and PopupMenu_YM, which bindToolbar hangs on
    // a toolbar button.
    for (int i = 0; i < 4; ++i) {
        // The byte arrays are kept in variables so that constData() stays valid during the call;
        // the entry keeps its own copy of the name.
        const QByteArray mName = "mButton_YM" + QByteArray::number(i + 1);
        const QByteArray pName = "MenuItem_YM" + QByteArray::number(i + 1);
        connect(action(ym, mName.constData(), QString::fromUtf8(ymCaptions[i])), &QAction::triggered, this, ymOpeners[i]);
        connect(action(PopupMenu_YM, pName.constData(), QString::fromUtf8(ymCaptions[i])), &QAction::triggered, this,
                ymOpeners[i]);
    }
    QMenu *sys = sub("dxBar_5", QStringLiteral(" 系统 "));
    connect(action(sys, "dxButton_Set", QStringLiteral("设置")), &QAction::triggered, this, &TForm1::dxButton_SetClick);
    connect(action(sys, "dxBarLargeButton9", QStringLiteral("自定义工具栏")), &QAction::triggered, this,
            &TForm1::dxBarLargeButton9Click);
    connect(action(sys, "dxBarLargeButton10", QStringLiteral("显示工具栏")), &QAction::triggered, this,
            &TForm1::dxBarLargeButton10Click);
    connect(action(sys, "dxBarLargeButton8", QStringLiteral("隐藏工具栏")), &QAction::triggered, this,
            &TForm1::dxBarLargeButton8Click);
    connect(action(sys, "mButton_PW", QStringLiteral("修改密码")), &QAction::triggered, this, [this] {
        // The hook is tested when the entry is chosen, not when the menu is built, so it may be
        // set after the window is constructed; while it is unset the entry does nothing.
        if (Hooks.ChangePassword)
            Hooks.ChangePassword(*this);
    });
    QMenu *zx = sub("dxBar_6", QStringLiteral(" 资讯 "));
    connect(action(zx, "dxLarButton_71", QStringLiteral("消息")), &QAction::triggered, this, [this] {
        if (Hooks.NewsClick)
            Hooks.NewsClick(*this);
    });
    QMenu *help = sub("dxBar_7", QStringLiteral(" 帮助 "));
    connect(action(help, "LarButton_About", QStringLiteral("关于软件")), &QAction::triggered, this,
            &TForm1::LarButton_AboutClick);
    connect(action(help, "mButton_Update", QStringLiteral("升级软件")), &QAction::triggered, this,
            &TForm1::mButton_UpdateClick);
    connect(action(help, "dxLarButton_91", QStringLiteral("官网")), &QAction::triggered, this, &TForm1::dxLarButton_91Click);

    PopupMenu_BB = named(new QMenu(this), "PopupMenu_BB");
    connect(action(PopupMenu_BB, "MenuItem_BB1", QStringLiteral("行情报价")), &QAction::triggered, this,
            &TForm1::Button_Tool_HQ_2Click);
    connect(action(PopupMenu_BB, "MenuItem_BB2", QStringLiteral("资金统计表")), &QAction::triggered, this,
            &TForm1::Button_Tool_HQ_3Click);

    PopupMenu_Skin = named(new QMenu(this), "PopupMenu_Skin");
    // The field item is the address of the window's member that receives the new action, and theme
    // is the key handed to Hooks.SwitchTheme.
    struct Theme {
        QAction **item;
        const char *name;
        const char *caption;
        const char *theme;
    };
    const Theme themes[4] = {{&N_BlackTheme, "N_BlackTheme", "黑色主题", "dark_theme"},
                             {&N_WhiteTheme, "N_WhiteTheme", "白色主题", "light_theme"},
                             {&N_MordenTheme, "N_MordenTheme", "时尚主题", "morden_theme"},
                             {&N_ClassicTheme, "N_ClassicTheme", "经典主题", "classic_theme"}};
    // One mark at most: the item of the theme on show (none before a theme is known).
    auto *themeGroup = new QActionGroup(PopupMenu_Skin);
    themeGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const Theme &t : themes) {
        *t.item = action(PopupMenu_Skin, t.name, QString::fromUtf8(t.caption));
        themeGroup->addAction(*t.item);
        (*t.item)->setCheckable(true);
        (*t.item)->setChecked(false);
        // The handler outlives this local table and the loop's reference, so it holds its own copy
        // of the key.
        const std::string theme = t.theme;
        connect(*t.item, &QAction::triggered, this, [this, theme] {
            if (Hooks.SwitchTheme)
                Hooks.SwitchTheme(*this, theme);
        });
    }

    PopupMenu_BC = named(new QMenu(this), "PopupMenu_BC");
    // The menu is made from the same table that SupplementCaption searches, so an entry and the
    // caption for its kind cannot drift apart.
    for (const SupplementKind &k : kSupplementKinds) {
        const std::string kind = k.kind;
        connect(action(PopupMenu_BC, k.name, QString::fromUtf8(k.caption)), &QAction::triggered, this,
                [this, kind] { LoadDate_HTTP_Once(kind); });
    }
    PopupMenu_BC->addSeparator()->setObjectName(QStringLiteral("N1"));
    // Created empty here; its entries are not part of this build step.
    PopupMenu_MultiWin = named(new QMenu(this), "PopupMenu_MultiWin");
}

// The table behind the toolbar: object name, caption and whether the button shows at first, in
// strip order. It is static, so the returned span stays valid after the call. bindToolbar finds
// buttons by these names, so renaming one here means renaming it there.
std::span<const TForm1::ToolButtonSpec> TForm1::ToolButtonSpecs()
{
    // clang-format off
    static const ToolButtonSpec specs[] = {
        {"Button_Tool_HQ_1", "统计表", true},
        {"Button_Tool_HQ_2", "报价表", true},
        {"Button_Tool_HQ_3", "资金表", true},
        {"Button_Tool_JS_1", "技术", false},
        {"Button_Tool_JS_4", "分时", false},
        {"Button_Tool_JS_5", "板块", true},
        {"Button_Tool_GD_3", "持仓全景", true},
        {"Button_Tool_GD_4", "席位全景", false},
        {"Button_Tool_RD_1", "题材", false},
        {"Button_Tool_RD_2", "全景图", true},
        {"Button_Tool_YM_1", "页面组合", true},
        {"Button_Tool_YM_2", "全景跟庄", true},
        {"Button_Tool_YM_3", "顺势看盘", true},
        {"Button_Tool_YM_4", "综合跟庄", true},
        {"Button_Tool_YM_5", "标准看盘", true},
        {"Button_Tool_ZX_1", "消息", false},
        {"Button_Tool_ZX_2", "研究", false},
    };
    // clang-format on
    return specs;
}

// Puts the buttons on a strip inside a scroll area, so a window too narrow for the whole row can
// still reach the last ones by scrolling sideways.
void TForm1::buildToolbar()
{
    Panel_Tool = named(new QWidget(Panel_Form), "Panel_Tool");
    Panel_Tool->setFixedHeight(24);
    auto *toolLayout = new QHBoxLayout(Panel_Tool);
    toolLayout->setContentsMargins(0, 0, 0, 0);
    Panel_ToolScroll = named(new QScrollArea(Panel_Tool), "Panel_ToolScroll");
    Panel_ToolScroll->setFrameShape(QFrame::NoFrame);
    Panel_ToolScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Panel_ToolScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The strip widens with the area, and the stretch after the last button takes the extra width
    // instead of the buttons.
    Panel_ToolScroll->setWidgetResizable(true);
    toolLayout->addWidget(Panel_ToolScroll);
    auto *strip = named(new QWidget, "Panel_ToolStrip");
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);

    for (const ToolButtonSpec &s : ToolButtonSpecs()) {
        auto *b = named(new QToolButton(strip), s.name);
        b->setText(QString::fromUtf8(s.caption));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        // Keeps the table's default on the button itself, so it can still be read after the button
        // has been shown or hidden.
        b->setProperty("defaultVisible", s.visible);
        // A button hidden explicitly stays hidden when the window and its children are shown.
        b->setVisible(s.visible);
        row->addWidget(b);
        ToolButtons.push_back(b);
    }
    row->addStretch(1);
    // The scroll area takes ownership of the strip. Qt wants the strip's layout in place before
    // this call, hence its position at the end.
    Panel_ToolScroll->setWidget(strip);
}

// Connects buttons to handlers by object name. A name missing from ToolButtonSpecs makes
// ToolButton return null, which the menu calls further down would dereference, so both lists have
// to agree.
void TForm1::bindToolbar()
{
    auto bind = [this](const char *name, void (TForm1::*handler)()) {
        connect(ToolButton(QString::fromLatin1(name)), &QToolButton::clicked, this, handler);
    };
    bind("Button_Tool_HQ_2", &TForm1::Button_Tool_HQ_2Click);
    bind("Button_Tool_HQ_3", &TForm1::Button_Tool_HQ_3Click);
    bind("Button_Tool_GD_3", &TForm1::Button_Tool_GD_3Click);
    bind("Button_Tool_JS_1", &TForm1::Button_Tool_JS_1Click);
    bind("Button_Tool_JS_4", &TForm1::Button_Tool_JS_4Click);
    bind("Button_Tool_JS_5", &TForm1::Button_Tool_JS_5Click);
    bind("Button_Tool_RD_1", &TForm1::Button_Tool_RD_1Click);
    bind("Button_Tool_RD_2", &TForm1::Button_Tool_RD_2Click);
    bind("Button_Tool_YM_2", &TForm1::Button_Tool_YM_2Click);
    bind("Button_Tool_YM_3", &TForm1::Button_Tool_YM_3Click);
    bind("Button_Tool_YM_4", &TForm1::Button_Tool_YM_4Click);
    bind("Button_Tool_YM_5", &TForm1::Button_Tool_YM_5Click);
    QToolButton *hq1 = ToolButton(QStringLiteral("Button_Tool_HQ_1"));
    hq1->setMenu(PopupMenu_BB);
    // With an instant popup, pressing the button opens its menu and does not trigger an action of
    // its own, so no click handler is bound to it.
    hq1->setPopupMode(QToolButton::InstantPopup);
    QToolButton *ym1 = ToolButton(QStringLiteral("Button_Tool_YM_1"));
    ym1->setMenu(PopupMenu_YM);
    ym1->setPopupMode(QToolButton::InstantPopup);
}

// Makes the stack of seven pages and puts a tab widget on the first five; pages 6 and 7 remain
// bare hosts. Every page and tab starts empty with a layout, ready to take a view.
void TForm1::buildPages()
{
    Panel_Size = named(new QWidget(Panel_Form), "Panel_Size");
    Panel_Size->setFixedWidth(229);
    auto *sizeLayout = new QVBoxLayout(Panel_Size);
    sizeLayout->setContentsMargins(0, 0, 0, 0);
    sizeLayout->setSpacing(0);

    PageViewer_Main = named(new QStackedWidget(Panel_Form), "PageViewer_Main");
    static const char *const pageCaptions[7] = {"行情", "分析", "大数据", "热点", "智能", "组合", "资讯"};
    for (int i = 0; i < 7; ++i) {
        const QByteArray name = "PageViewerPage_" + QByteArray::number(i + 1);
        QWidget *page = hostPage(name.constData());
        // A page inside a stack has no title bar to show this; the title simply keeps the caption
        // with the page.
        page->setWindowTitle(QString::fromUtf8(pageCaptions[i]));
        // Names count from 1 and the array from 0: "PageViewerPage_1" is stored at index 0.
        PageViewerPages[size_t(i)] = page;
        PageViewer_Main->addWidget(page);
    }

    // Describes one tab widget: the member to fill, its object name, the page it goes on, the
    // prefix of its tab pages' names and the captions. The vector lets the rows differ in length,
    // from two tabs to five.
    struct Control {
        QTabWidget **control;
        const char *name;
        int page;
        const char *prefix;
        std::vector<const char *> tabs;
    };
    const Control controls[] = {
        {&PageControl_HQ, "PageControl_HQ", 1, "PageControlPage_HQ", {"行情报价", "资金统计", "持仓统计", "席位统计"}},
        {&PageControl_PZ, "PageControl_PZ", 2, "PageControlPage_PZ", {"技术分析", "主力图", "Ostrel", "分时图", "板块分析"}},
        {&PageControl_DSJ, "PageControl_DSJ", 3, "PageControlPage_DSJ", {"超级持仓", "Quenmar数据", "持仓全景", "Quenmar全景"}},
        {&PageControl_RD, "PageControl_RD", 4, "PageControlPage_RD", {"热点题材", "资金全景", "短线王", "中线王", "主力图全景"}},
        {&PageControl_ZN, "PageControl_ZN", 5, "PageControlPage_ZN", {"策略", "AI"}},
    };
    for (const Control &c : controls) {
        auto *tabs = named(new QTabWidget, c.name);
        tabs->setTabPosition(QTabWidget::West);
        for (size_t i = 0; i < c.tabs.size(); ++i) {
            // The names count from 1 while tab indexes count from 0: the tab "资金统计" has index 1
            // and the name "PageControlPage_HQ2".
            const QByteArray pageName = QByteArray(c.prefix) + QByteArray::number(int(i) + 1);
            tabs->addTab(hostPage(pageName.constData()), QString::fromUtf8(c.tabs[i]));
        }
        PageViewerPage(c.page)->layout()->addWidget(tabs);
        *c.control = tabs;
    }
    // The two panorama tabs are hidden, not left out, so their pages exist and their indexes 2 and
    // 3 stay valid.
    PageControl_DSJ->setTabVisible(2, false);
    PageControl_DSJ->setTabVisible(3, false);
    PageControl_ZN->setCurrentIndex(1);
    PageViewer_Main->setCurrentIndex(1); // "分析" first

    // Connected last on purpose: adding the first tab and setting a current index both emit
    // currentChanged, which would run these handlers while the window is still being built.
    connect(PageControl_HQ, &QTabWidget::currentChanged, this, &TForm1::PageControl_HQChangePage);
    connect(PageControl_PZ, &QTabWidget::currentChanged, this, &TForm1::PageControl_PZChangePage);
    connect(PageControl_DSJ, &QTabWidget::currentChanged, this, &TForm1::PageControl_DSJChangePage);
    connect(PageControl_RD, &QTabWidget::currentChanged, this, &TForm1::PageControl_RDChangePage);
    connect(PageControl_ZN, &QTabWidget::currentChanged, this, &TForm1::PageControl_ZNChangePage);
}

// Creates the bar's parts first and adds them to the row afterwards, so the order on screen is
// that of the addWidget calls and not of creation: Label_Feed, for example, stands before
// GPLabel_Server.
void TForm1::buildStatusBar()
{
    Panel_Status = named(new QFrame(Panel_Form), "Panel_Status");
    Panel_Status->setFixedHeight(22);
    auto *row = new QHBoxLayout(Panel_Status);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    Button_Status_qyb = titleButton(Panel_Status, "Button_Status_qyb", 26, QString(), QStringLiteral("显示/隐藏晴雨表"));
    vt::setGlyph(Button_Status_qyb, QStyle::SP_MediaSkipBackward);
    Label_DP_bt = statusLabel(Panel_Status, "Label_DP_bt", 43, QStringLiteral("大盘"));
    Label_DP_new = statusLabel(Panel_Status, "Label_DP_new", 66);
    Label_DP_zd = statusLabel(Panel_Status, "Label_DP_zd", 155);
    Label_ZX = statusLabel(Panel_Status, "Label_ZX", 0);
    Label_ZX->installEventFilter(this);
    Label_JK2 = statusLabel(Panel_Status, "Label_JK2", 163);
    Label_JK2->hide();
    GPLabel_Server = statusLabel(Panel_Status, "GPLabel_Server", 141);
    Label_Feed = statusLabel(Panel_Status, "Label_Feed", 0);
    Label_Feed->setContentsMargins(6, 0, 6, 0);
    Label_NewTime = statusLabel(Panel_Status, "Label_NewTime", 104);
    Edit_JPJL = named(new TscGPEdit(Panel_Status), "Edit_JPJL");
    Edit_JPJL->setFixedWidth(116);
    Edit_JPJL->setProperty("Tag", 0);
    Edit_JPJL->installEventFilter(this);
    btn_restart = titleButton(Panel_Status, "btn_restart", 30, QString(), QStringLiteral("重启软件"));
    vt::setGlyph(btn_restart, QStyle::SP_BrowserReload);
    scGPGlyphButton_task = titleButton(Panel_Status, "scGPGlyphButton_task", 22, QString(), QStringLiteral("打开任务管理器"));
    scGPGlyphButton_task->setIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
    SizeBox_Form = named(new QSizeGrip(Panel_Status), "SizeBox_Form");
    SizeBox_Form->setFixedWidth(19);

    row->addWidget(Button_Status_qyb);
    row->addWidget(Label_DP_bt);
    row->addWidget(Label_DP_new);
    row->addWidget(Label_DP_zd);
    // The news line scrolls inside its own width and never paints over the labels after it.
    Label_ZX->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Label_ZX->setMinimumWidth(0);
    // The one item in the row with a stretch factor, so the news line takes up the change when the
    // window grows or shrinks.
    row->addWidget(Label_ZX, 1);
    row->addSpacing(8);
    for (QWidget *w :
         {static_cast<QWidget *>(Label_Feed), static_cast<QWidget *>(Label_JK2), static_cast<QWidget *>(GPLabel_Server),
          static_cast<QWidget *>(Label_NewTime), static_cast<QWidget *>(Edit_JPJL), static_cast<QWidget *>(btn_restart),
          static_cast<QWidget *>(scGPGlyphButton_task), static_cast<QWidget *>(SizeBox_Form)})
        row->addWidget(w);
    // The labels are as high as the bar: a label of fixed width and height takes a new text without
    // laying out the status bar and the window again (the clock and the feed time change every
    // second). The feed label is sized to its text when that text's width changes.
    // They fill their own background (the theme colours it), so a new text repaints the label
    // alone, never the bar under it.
    for (QLabel *l :
         {Label_DP_bt, Label_DP_new, Label_DP_zd, Label_ZX, Label_JK2, GPLabel_Server, Label_Feed, Label_NewTime}) {
        // The bar's height is already 22 here, although nothing has been laid out yet, because
        // setFixedHeight resizes the widget at once.
        l->setFixedHeight(Panel_Status->height());
        l->setAutoFillBackground(true);
    }

    connect(Button_Status_qyb, &QPushButton::clicked, this, &TForm1::Button_Status_qybClick);
    connect(btn_restart, &QPushButton::clicked, this, &TForm1::btn_restartClick);
    connect(scGPGlyphButton_task, &QPushButton::clicked, this, &TForm1::scGPGlyphButton_taskClick);
    connect(Edit_JPJL, &QLineEdit::textChanged, this, &TForm1::Edit_JPJLChange);
}

void TForm1::buildProgressPanel()
{
    // A direct child of the window and in no layout, so it floats over the pages; made after
    // Panel_Form, it is stacked above it. ProgressPanelPos counts on its size of 400 by 400.
    Panel_Progress = named(new QFrame(this), "Panel_Progress");
    Panel_Progress->setFixedSize(400, 400);
    // Filled with the theme's form colour (the theme sets it), so it reads as part of the window.
    Panel_Progress->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(Panel_Progress);
    scGPCircledProgressBar1 = named(new TCircledProgressBar(Panel_Progress), "scGPCircledProgressBar1");
    scGPCircledProgressBar1->setRange(0, 100);
    scGPCircledProgressBar1->setFormat(QStringLiteral("数据处理中..."));
    scGPCircledProgressBar1->setTextVisible(true);
    layout->addWidget(scGPCircledProgressBar1);
    Panel_Progress->hide();
}

// Sets up four timers but starts two: Timer_NewTime and Timer_JK run from the beginning, while
// Timer_CS and Timer_ZX are left stopped until something starts them.
void TForm1::buildTimers()
{
    Timer_NewTime = named(new QTimer(this), "Timer_NewTime");
    // Twice a second, so a new second is noticed about half a second late at worst while the event
    // loop is free.
    Timer_NewTime->setInterval(500);
    connect(Timer_NewTime, &QTimer::timeout, this, &TForm1::Timer_NewTimeTimer);
    Timer_NewTime->start();

    Timer_JK = named(new QTimer(this), "Timer_JK");
    Timer_JK->setInterval(3000);
    connect(Timer_JK, &QTimer::timeout, this, [this] {
        if (Hooks.TimerJK)
            Hooks.TimerJK(*this);
    });
    Timer_JK->start();

    Timer_CS = named(new QTimer(this), "Timer_CS");
    Timer_CS->setInterval(1000);
    connect(Timer_CS, &QTimer::timeout, this, &TForm1::Timer_CSTimer);

    Timer_ZX = named(new QTimer(this), "Timer_ZX");
    Timer_ZX->setInterval(200);
    connect(Timer_ZX, &QTimer::timeout, this, [this] {
        // The news line's step repaints at once. A new second of the clock or of the feed's time,
        // when this step sees it before the clock's own timer does, is painted in that same
        // repaint rather than in one of its own a moment later.
        Timer_NewTimeTimer();
        if (Hooks.TimerZX)
            Hooks.TimerZX(*this);
    });
}

// Width and height are limited separately, so a screen that is too low but wide enough lowers the
// minimum height alone. The available area excludes task bars and the like. With a null screen the
// full MinimumWindowSize applies.
void TForm1::FitMinimumToScreen(const QScreen *screen)
{
    // A screen smaller than the window's minimum: the window can still fill it.
    const QSize room = screen ? screen->availableGeometry().size() : MinimumWindowSize;
    const QSize minimum = MinimumWindowSize.boundedTo(room);
    // Setting a minimum can cause a new layout, so an unchanged value is not set again.
    if (minimumSize() != minimum)
        setMinimumSize(minimum);
}

// Can be called once buildPages has made the stack, which is dereferenced without a test.
QWidget *TForm1::ActivePage() const
{
    return PageViewer_Main->currentWidget();
}

// Tabs count from 0. A null control gives null, and so does an index out of range, since
// QTabWidget::widget returns null for it.
QWidget *TForm1::TabPage(QTabWidget *control, int tab) const
{
    return control ? control->widget(tab) : nullptr;
}

// Compares the full object name, letter case included, and returns null when no button has it; the
// list is empty until buildToolbar has run.
QToolButton *TForm1::ToolButton(const QString &name) const
{
    for (QToolButton *b : ToolButtons)
        if (b->objectName() == name)
            return b;
    return nullptr;
}

// A centred rectangle of 78 percent of each side, fractions cut off. On 1920 by 1080 it is 1497 by
// 842 at (211, 119). Only a size comes in, so the position is relative to the screen's own corner.
QRect TForm1::PopupGeometry(const QSize &screen)
{
    const int w = int(screen.width() * 0.78);
    const int h = int(screen.height() * 0.78);
    return QRect((screen.width() - w) / 2, (screen.height() - h) / 2, w, h);
}

// Takes 90 percent of each side, centred across but 15 pixels above the middle, as 30 is taken off
// the free height before halving. On 1920 by 1080 it is 1728 by 972 at (96, 39), where plain
// centring would give 54.
QRect TForm1::SignInGeometry(const QSize &screen)
{
    const int w = int(screen.width() * 0.9);
    const int h = int(screen.height() * 0.9);
    return QRect((screen.width() - w) / 2, (screen.height() - h - 30) / 2, w, h);
}

// Puts the middle of the 400 by 400 panel at 46 percent of the window's width and height, a little
// up and left of centre; 200 is half the panel. A window of 1179 by 637 gives (342, 93). A side
// well under 435 pixels gives a negative coordinate.
QPoint TForm1::ProgressPanelPos(const QSize &window)
{
    return QPoint(int(window.width() * 0.46 - 200), int(window.height() * 0.46 - 200));
}
