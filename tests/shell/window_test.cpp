// The main window's controls and defaults, the openers, the tab changes and the routing of a
// chosen contract or sector.
#include "ShellTestSupport.h"
#include "tests/support/ShrunkMainWindow.h"
#include "widgets/Toplevel.h"

#include <QApplication>
#include <QWindow>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

using Names = std::vector<std::string>;

// Drives a main window built by the fixture through its openers, menu actions, tab changes and
// contract choices, then reads back what they left behind. The evidence comes from the form's
// members, from the ordered view names that shown() returns, and from the fixture's views record
// with its event log and creation count. Many tests walk a table of rows; where a row needs an
// untouched form, the loop calls TearDown and SetUp itself. The later tests cover where windows
// are placed, which window owns the watch assistant, and that views end before the form does.
TEST_F(ShellFixture, EveryNamedControlExists)
{
    // clang-format off
    static const char *const names[] = {
        "Panel_Form", "Panel_Title", "Btn_Form_Close", "Btn_Form_Min", "Btn_Form_Max", "Btn_Form_Logo",
        "Label_Form_Title", "Label_Titile_User", "SizeBox_Form", "GPPanel_Menu", "dxBarDock_Menu", "BarManagerBar1",
        "scButton_R1", "scButton_R2", "scButton_R3", "scGPButton_Formula", "scGPButton_BC", "btn_sp", "Panel_Tool",
        "PageViewer_Main", "PageViewerPage_1", "PageViewerPage_7", "PageControl_HQ", "PageControl_PZ",
        "PageControl_DSJ", "PageControl_RD", "PageControl_ZN", "PageControlPage_HQ4", "PageControlPage_PZ5",
        "PageControlPage_DSJ4", "PageControlPage_RD5", "PageControlPage_ZN2", "Panel_Size", "Panel_Status",
        "Label_NewTime", "Edit_JPJL", "Label_DP_bt", "Label_DP_new", "Label_DP_zd", "Label_ZX", "Label_JK2",
        "GPLabel_Server", "Button_Status_qyb", "scGPGlyphButton_task", "btn_restart", "Panel_Progress",
        "scGPCircledProgressBar1", "PopupMenu_Skin", "PopupMenu_BC", "PopupMenu_YM", "PopupMenu_BB",
        "PopupMenu_MultiWin", "Button_Tool_HQ_1", "Button_Tool_ZX_2", "Timer_NewTime", "Timer_JK", "Timer_CS",
        "Timer_ZX", "N_BlackTheme", "N_ClassicTheme", "N14", "N5", "MenuItem_BB2", "MenuItem_YM4", "mButton_HQ1",
        "mButton_JS4", "mButton_RD2", "mButton_YM4", "dxButton_Set", "LarButton_About", "mButton_Update",
        "dxLarButton_91", "dxBarLargeButton8", "dxBarLargeButton9", "dxBarLargeButton10"};
    // clang-format on
    for (const char *name : names)
        EXPECT_NE(form->findChild<QObject *>(QString::fromLatin1(name)), nullptr) << name;
}

// Pins the state of a form on which nothing has been opened or chosen yet. Other tests build on
// some of these values, such as the tab each control starts on.
TEST_F(ShellFixture, ConstructionDefaults)
{
    EXPECT_EQ(form->ThemeName, "light_theme");
    EXPECT_EQ(form->ProductCode, "vtr8");
    EXPECT_EQ(form->ProductTitle, "Veltrane8");
    EXPECT_EQ(form->KeyRepeatGap, 300);
    EXPECT_EQ(form->LastKeyTick, 0u);
    // The flags are joined with ||, so a single one that starts out set fails the line.
    EXPECT_FALSE(form->BcRunning || form->KeepNewRunning || form->GxRunning || form->ZxRunning);
    // Construction builds no view: these pointers stay null until an opener or a choice fills
    // them.
    EXPECT_FALSE(form->Frm_KX_M || form->Frm_KX_BK_M || form->Frm_QJT_M || form->Frm_TC_M || form->Frm_BB_M ||
                 form->Frm_BBZJ_M || form->Frm_FS_M || form->Frm_YM_M || form->Frm_JPJL || form->Frm_PopZH || form->Frm_MN);
    // The news table has its full 1000 rows of 10 cells from the start, before any news has
    // arrived.
    EXPECT_EQ(form->NewsRows.size(), 1000u);
    EXPECT_EQ(form->NewsRows[0].size(), 10u);
    EXPECT_EQ(form->ScreenScale, 0);
    // Page 2 and its first tab are already selected at this point, yet no name is registered:
    // names come from openers, choices and tab changes.
    EXPECT_EQ(form->ShownForms.Size(), 0u);
    EXPECT_FALSE(form->FormMaximized);
    EXPECT_FALSE(form->YmFirstPageOnShow);

    EXPECT_EQ(form->Panel_Title->height(), 28);
    EXPECT_EQ(form->Panel_Tool->height(), 24);
    EXPECT_EQ(form->Panel_Status->height(), 22);
    EXPECT_EQ(form->Panel_Size->width(), 229);
    EXPECT_EQ(form->Panel_Progress->size(), QSize(400, 400));
    // isHidden reads the widget's own hide flag, so the check holds whether or not the form is on
    // screen.
    EXPECT_TRUE(form->Panel_Progress->isHidden());
    EXPECT_EQ(form->scGPCircledProgressBar1->format(), QStringLiteral("数据处理中..."));
    EXPECT_TRUE(form->Label_Form_Title->isHidden());
    EXPECT_TRUE(form->Label_JK2->isHidden());
    EXPECT_EQ(form->Label_DP_bt->text(), QStringLiteral("大盘"));
    EXPECT_EQ(form->Btn_Form_Logo->width(), 164);
    EXPECT_EQ(form->Edit_JPJL->width(), 116);
    EXPECT_EQ(form->btn_restart->toolTip(), QStringLiteral("重启软件"));
    EXPECT_EQ(form->scGPGlyphButton_task->toolTip(), QStringLiteral("打开任务管理器"));
    EXPECT_EQ(form->Button_Status_qyb->toolTip(), QStringLiteral("显示/隐藏晴雨表"));

    EXPECT_TRUE(form->Timer_NewTime->isActive());
    EXPECT_EQ(form->Timer_NewTime->interval(), 500);
    EXPECT_TRUE(form->Timer_JK->isActive());
    EXPECT_EQ(form->Timer_JK->interval(), 3000);
    // This timer and Timer_ZX have their intervals set but wait to be started, unlike the two
    // above, which run from construction.
    EXPECT_FALSE(form->Timer_CS->isActive());
    EXPECT_EQ(form->Timer_CS->interval(), 1000);
    EXPECT_FALSE(form->Timer_ZX->isActive());
    EXPECT_EQ(form->Timer_ZX->interval(), 200);

    // Pages are looked up by the number in their object name, while tab indexes count from 0:
    // PageControlPage_PZ1 is tab 0 of PageControl_PZ.
    EXPECT_EQ(form->ActivePage(), form->PageViewerPage(2));
    EXPECT_EQ(form->PageControl_HQ->currentIndex(), 0);
    EXPECT_EQ(form->PageControl_PZ->currentIndex(), 0);
    // This control starts on its second tab, unlike PageControl_HQ and PageControl_PZ, which start
    // on their first.
    EXPECT_EQ(form->PageControl_ZN->currentIndex(), 1);
    // Tabs 2 and 3 exist but are hidden from the user; their indexes remain in use, so the tabs
    // are not renumbered.
    EXPECT_FALSE(form->PageControl_DSJ->isTabVisible(2));
    EXPECT_FALSE(form->PageControl_DSJ->isTabVisible(3));
    EXPECT_EQ(form->PageControl_PZ->tabPosition(), QTabWidget::West);
    EXPECT_EQ(form->PageControl_PZ->tabText(4), QStringLiteral("板块分析"));
    EXPECT_EQ(form->PageControl_DSJ->tabText(1), QStringLiteral("Quenmar数据"));
}

TEST_F(ShellFixture, ToolbarButtonsAndTheirConstructionVisibility)
{
    // The strip is built from its table: each button in the table's place, with its caption and the
    // visibility it has before the settings are applied.
    const std::span<const TForm1::ToolButtonSpec> rows = TForm1::ToolButtonSpecs();
    // An assertion rather than an expectation, because the loop indexes both sequences with the
    // same i and would run past the shorter one.
    ASSERT_EQ(form->ToolButtons.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        QToolButton *b = form->ToolButtons[i];
        EXPECT_EQ(b->objectName(), QString::fromLatin1(rows[i].name)) << i;
        EXPECT_EQ(b->text(), QString::fromUtf8(rows[i].caption)) << rows[i].name;
        // Compares the button's own hide flag, which does not depend on the form being shown.
        EXPECT_EQ(!b->isHidden(), rows[i].visible) << rows[i].name;
    }
}

// ---- Openers -------------------------------------------------------------------------------

struct OpenerRow {
    const char *label;
    // The opener as a pointer to member, so that one loop can call them all on the fixture's form.
    void (TForm1::*open)();
    // Number handed to PageViewerPage, the page that must be active after the opening.
    int page;
    const char *control; // vertical control, or nullptr
    // Index in the control above, or the combination view's own tab when control is nullptr.
    int tab;
    // Whether Panel_Size must be visible afterwards: the rows for pages 2 and 6 show it, those for
    // pages 1 and 4 hide it.
    bool sidePanel;
    // Names expected in the list after the opening, compared as a whole and in this order.
    Names names;
    // The form's member that holds the view. The four YM rows name the same member, as they share
    // one combination view.
    QPointer<QWidget> TForm1::*view;
    // Object name of the widget the view must have as its parent.
    const char *host;
    // Expected window title; an empty string skips the check, as the combination view's title is
    // not set by its opener.
    const char *caption;
};

// clang-format off
static const OpenerRow openerRows[] = {
    {"JS_1", &TForm1::Button_Tool_JS_1Click, 2, "PageControl_PZ", 0, true, {"Frm_KX_M"}, &TForm1::Frm_KX_M, "PageControlPage_PZ1", "Frm_KX_M"},
    {"JS_4", &TForm1::Button_Tool_JS_4Click, 2, "PageControl_PZ", 3, true, {"Frm_FS_M"}, &TForm1::Frm_FS_M, "PageControlPage_PZ4", "Frm_FS_M"},
    {"JS_5", &TForm1::Button_Tool_JS_5Click, 2, "PageControl_PZ", 4, true,
     {"Frm_BKFX_M", "Frm_BK_QS_M", "Frm_DP_QS_M", "Frm_BL_M", "Frm_BKTJBar_M"}, &TForm1::Frm_BKFX_M, "PageControlPage_PZ5", "Frm_BKFX_M"},
    {"RD_1", &TForm1::Button_Tool_RD_1Click, 4, "PageControl_RD", 0, false,
     {"Frm_TC_M", "Frm_KX_DP_TC", "Frm_KX_BK_TC", "Frm_KX_TC"}, &TForm1::Frm_TC_M, "PageControlPage_RD1", "Frm_TC_M"},
    {"RD_2", &TForm1::Button_Tool_RD_2Click, 4, "PageControl_RD", 1, false, {"Frm_QJT_M"}, &TForm1::Frm_QJT_M, "PageControlPage_RD2", "Frm_QJT_M"},
    {"HQ_2", &TForm1::Button_Tool_HQ_2Click, 1, "PageControl_HQ", 0, false,
     {"Frm_BB_M", "Frm_K_JH_BB", "Frm_FS_JH_BB"}, &TForm1::Frm_BB_M, "PageControlPage_HQ1", "Frm_BB_M"},
    {"HQ_3", &TForm1::Button_Tool_HQ_3Click, 1, "PageControl_HQ", 1, false,
     {"Frm_BBZJ_M", "Frm_K_JH_BBZJ", "Frm_FS_JH_BBZJ"}, &TForm1::Frm_BBZJ_M, "PageControlPage_HQ2", "Frm_BBZJ_M"},
    {"YM_2", &TForm1::Button_Tool_YM_2Click, 6, nullptr, 0, true,
     {"Frm_YM_M", "Frm_ZLT_YM1", "Frm_OSR_YM1", "Frm_KX_YM1"}, &TForm1::Frm_YM_M, "PageViewerPage_6", ""},
    {"YM_3", &TForm1::Button_Tool_YM_3Click, 6, nullptr, 1, true,
     {"Frm_YM_M", "Frm_DP_QS_YM2", "Frm_KX_BK_YM2", "Frm_KX_YM2"}, &TForm1::Frm_YM_M, "PageViewerPage_6", ""},
    {"YM_4", &TForm1::Button_Tool_YM_4Click, 6, nullptr, 2, true,
     {"Frm_YM_M", "Frm_KX_YM3", "Frm_XW_JH_YM3", "Frm_CC_JH_YM3"}, &TForm1::Frm_YM_M, "PageViewerPage_6", ""},
    {"YM_5", &TForm1::Button_Tool_YM_5Click, 6, nullptr, 3, true,
     {"Frm_YM_M", "Frm_KX_YM4", "Frm_FS_YM4"}, &TForm1::Frm_YM_M, "PageViewerPage_6", ""},
};
// clang-format on

TEST_F(ShellFixture, EveryOpenerCreatesOnceDocksNamesAndRegisters)
{
    // The rows run on one form without a reset, so names left by the previous row must be
    // replaced, and YM_3 to YM_5 find the view that YM_2 created.
    for (const OpenerRow &row : openerRows) {
        SCOPED_TRACE(row.label);
        // Start from the other side-panel state, so the opener's choice shows.
        form->Panel_Size->setVisible(!row.sidePanel);
        // Taken before the opening, so that the row counts only its own creations.
        const int before = views.created;
        (form.get()->*row.open)();
        // A reference to the form's member, not a copy, so the checks below follow whatever the
        // form holds there.
        QPointer<QWidget> &view = form.get()->*row.view;
        ASSERT_TRUE(view);
        // At most one rather than exactly one: YM_3 to YM_5 reuse the existing combination view
        // and create none.
        EXPECT_LE(views.created, before + 1);
        EXPECT_EQ(view->parentWidget()->objectName(), QString::fromLatin1(row.host));
        // Asks for visibility relative to the parent, which is true even while the form itself is
        // not on screen.
        EXPECT_TRUE(view->isVisibleTo(view->parentWidget()));
        if (*row.caption) {
            EXPECT_EQ(view->windowTitle(), QString::fromLatin1(row.caption));
        }
        EXPECT_EQ(form->ActivePage(), form->PageViewerPage(row.page));
        if (row.control) {
            EXPECT_EQ(form->findChild<QTabWidget *>(QString::fromLatin1(row.control))->currentIndex(), row.tab);
        } else {
            // The combination view has its tab inside itself, so it is asked through the ShellView
            // interface, which a plain QWidget pointer does not offer.
            EXPECT_EQ(dynamic_cast<ShellView *>(view.data())->CombinationTab(), row.tab);
        }
        EXPECT_EQ(form->Panel_Size->isVisibleTo(form.get()), row.sidePanel);
        EXPECT_EQ(shown(), row.names);

        // A second opening creates nothing and leaves the view's contract alone.
        const int created = views.created;
        // A contract the opener did not choose. If the second opening reset or rebuilt the view,
        // cu2406 would be gone below.
        dynamic_cast<ShellView *>(view.data())->SetViewCode("cu2406");
        (form.get()->*row.open)();
        EXPECT_EQ(views.created, created);
        EXPECT_EQ(dynamic_cast<ShellView *>(view.data())->ViewCode(), "cu2406");
        EXPECT_EQ(shown(), row.names);
    }
    // False after construction, and set by the time the openers have run.
    EXPECT_TRUE(form->YmFirstPageOnShow);
}

// Triggers the actions by object name and expects the results of the toolbar openers. The numbers
// in the names do not line up: mButton_HQ2 does what Button_Tool_HQ_3Click does, and MenuItem_YM3
// selects combination tab 2 as Button_Tool_YM_4Click does.
TEST_F(ShellFixture, MenuEntriesBehaveAsTheirOpeners)
{
    form->findChild<QAction *>(QStringLiteral("mButton_HQ2"))->trigger();
    EXPECT_EQ(shown(), (Names{"Frm_BBZJ_M", "Frm_K_JH_BBZJ", "Frm_FS_JH_BBZJ"}));
    // A second way to the same view: the names stay as they were and the creation count below is
    // still 1.
    form->findChild<QAction *>(QStringLiteral("MenuItem_BB2"))->trigger();
    EXPECT_EQ(shown(), (Names{"Frm_BBZJ_M", "Frm_K_JH_BBZJ", "Frm_FS_JH_BBZJ"}));
    EXPECT_EQ(views.created, 1);
    form->findChild<QAction *>(QStringLiteral("MenuItem_YM3"))->trigger();
    EXPECT_EQ(dynamic_cast<ShellView *>(form->Frm_YM_M.data())->CombinationTab(), 2);
    EXPECT_TRUE(form->Frm_YM_M->windowTitle().isEmpty()) << "the combination view keeps its own caption";
}

// The help menu holds the about box, the update check and the web site; the knowledge-base
// browser is a window that no menu, button or routine of the terminal opens.
TEST_F(ShellFixture, TheHelpMenuHoldsItsThreeItemsAndNoKnowledgeBase)
{
    auto *help = form->findChild<QMenu *>(QStringLiteral("dxBar_7"));
    ASSERT_TRUE(help);
    Names items;
    // Object name and caption are joined into one string per action, so the comparison covers both
    // as well as the order of the menu.
    for (QAction *a : help->actions())
        items.push_back(a->objectName().toStdString() + " " + a->text().toStdString());
    EXPECT_EQ(items, (Names{"LarButton_About 关于软件", "mButton_Update 升级软件", "dxLarButton_91 官网"}));
    // Searches the actions of the whole form, not just the help menu, so an entry in another menu
    // would be caught too.
    for (QAction *a : form->findChildren<QAction *>())
        EXPECT_NE(a->text(), QStringLiteral("AI知识库")) << a->objectName().toStdString();
}

// An opener must cope with a class the factory cannot build. The member stays null, but the page
// still changes and the name is still registered, so neither step depends on getting a view.
TEST_F(ShellFixture, AnUnregisteredViewLeavesItsPageEmpty)
{
    vt::unregisterView(QStringLiteral("TFrm_QJT"));
    form->Button_Tool_RD_2Click();
    EXPECT_FALSE(form->Frm_QJT_M);
    EXPECT_EQ(shown(), Names{"Frm_QJT_M"});
    EXPECT_EQ(form->ActivePage(), form->PageViewerPage(4));
}

// ---- Tab changes ---------------------------------------------------------------------------

TEST_F(ShellFixture, TabChangesRegisterTheNamesOfTheNewTab)
{
    struct Row {
        const char *control;
        int tab;
        Names names;
    };
    // The order of the rows matters. QTabWidget signals a change only when the index differs, so
    // each row must select a tab other than its control's present one: PageControl_HQ starts on 0
    // and goes 2, 3, 0, and PageControl_ZN starts on 1 and goes 0, 1.
    const Row rows[] = {
        {"PageControl_HQ", 2, {"Frm_BBCC_M", "Frm_CC_JH2_BBCC", "Frm_XW_JH2_BBCC"}},
        {"PageControl_HQ", 3, {"Frm_BBXW_M", "Frm_CC_JH2_BBXW", "Frm_XW_JH2_BBXW"}},
        {"PageControl_HQ", 0, {"Frm_BB_M", "Frm_K_JH_BB", "Frm_FS_JH_BB"}},
        {"PageControl_PZ", 1, {"Frm_ZLT_M"}},
        {"PageControl_PZ", 2, {"Frm_OSR_M"}},
        {"PageControl_PZ", 4, {}},
        {"PageControl_PZ", 3, {"Frm_FS_M"}},
        {"PageControl_DSJ", 1, {"Frm_XW_M"}},
        {"PageControl_DSJ", 2, {}},
        {"PageControl_DSJ", 0, {"Frm_CC_M"}},
        {"PageControl_RD", 2, {"Frm_DXW_M"}},
        {"PageControl_RD", 3, {"Frm_BDW_M"}},
        {"PageControl_RD", 4, {}},
        {"PageControl_RD", 0, {"Frm_TC_M", "Frm_KX_DP_TC", "Frm_KX_BK_TC", "Frm_KX_TC"}},
        {"PageControl_ZN", 0, {"Frm_CL_M"}},
        {"PageControl_ZN", 1, {"Frm_AI_M"}},
    };
    for (const Row &row : rows) {
        // A leftover name that must vanish. Without it, a change that merely added names, or a tab
        // with an empty row that did nothing, could pass unnoticed.
        form->ShownForms.Add("Frm_Stale");
        form->findChild<QTabWidget *>(QString::fromLatin1(row.control))->setCurrentIndex(row.tab);
        EXPECT_EQ(shown(), row.names) << row.control << " tab " << row.tab;
    }
    EXPECT_EQ(views.created, 0) << "a tab change creates nothing";
}

// ---- Selection -----------------------------------------------------------------------------

namespace {
// What the user has in front of him before a choice. The defaults allow short rows: {2, 3} is page
// 2 with analysis tab 3, and {6, 0, 1, 2} has to spell out the two middle values to reach
// combination tab 2.
struct Screen {
    int page;
    int pzTab = 0;
    int znTab = 1;
    int ymTab = -1; // combination view's tab; -1: no combination view
};
// Puts the form on a given screen with a known name list. The order matters: the combination
// opener changes page and names, and tab changes register names of their own, so the page is set
// after the opener and the list is reset last.
void bringUp(TForm1 &f, const Screen &s)
{
    if (s.ymTab >= 0) {
        f.Button_Tool_YM_2Click();
        // Needed after the opener, which by itself selects tab 0.
        dynamic_cast<ShellView *>(f.Frm_YM_M.data())->SetCombinationTab(s.ymTab);
    }
    // Switches the page directly instead of through an opener, so that no view is created on the
    // way.
    f.PageViewer_Main->setCurrentWidget(f.PageViewerPage(s.page));
    f.PageControl_PZ->setCurrentIndex(s.pzTab);
    f.PageControl_ZN->setCurrentIndex(s.znTab);
    f.ShownForms.Clear();
    // A marker for an untouched list: a choice that does nothing leaves exactly this name, and one
    // that acts replaces it or adds to it.
    f.ShownForms.Add("Frm_Page");
}
} // namespace

// A chosen contract goes to the view that suits the visible page and tab, and is dropped
// elsewhere. On the K-line and intraday tabs the view is created if needed; on the combination
// page an existing view is used and told its contract first, then its page.
TEST_F(ShellFixture, ContractChoiceIsRoutedByThePageOnScreen)
{
    struct Row {
        const char *label;
        Screen screen;
        Names names;
        // The log expected from the choice alone, in order; an empty list means no view was
        // touched.
        std::vector<std::string> events;
    };
    const Row rows[] = {
        {"analysis K-line tab creates the K-line view", {2, 0}, {"Frm_KX_M"}, {"create TFrm_KX", "TFrm_KX code rb2405"}},
        {"analysis intraday tab creates the intraday view", {2, 3}, {"Frm_FS_M"}, {"create TFrm_FS", "TFrm_FS code rb2405"}},
        {"analysis main-force tab: nothing", {2, 1}, {"Frm_Page"}, {}},
        {"analysis Ostrel tab: nothing", {2, 2}, {"Frm_Page"}, {}},
        {"analysis sector tab: nothing", {2, 4}, {"Frm_Page"}, {}},
        {"quotes page: nothing", {1}, {"Frm_Page"}, {}},
        {"big data page: nothing", {3}, {"Frm_Page"}, {}},
        {"hot page: nothing", {4}, {"Frm_Page"}, {}},
        {"smart page: nothing", {5, 0, 0}, {"Frm_Page"}, {}},
        {"news page: nothing", {7}, {"Frm_Page"}, {}},
        {"combination page before any combination: nothing", {6}, {"Frm_Page"}, {}},
        {"combination tab 0: nothing", {6, 0, 1, 0}, {"Frm_Page"}, {}},
        {"combination tab 1",
         {6, 0, 1, 1},
         {"Frm_YM_M", "Frm_DP_QS_YM2", "Frm_KX_BK_YM2", "Frm_KX_YM2"},
         {"TFrm_YM code rb2405", "TFrm_YM page 1"}},
        {"combination tab 2",
         {6, 0, 1, 2},
         {"Frm_YM_M", "Frm_KX_YM3", "Frm_XW_JH_YM3", "Frm_CC_JH_YM3"},
         {"TFrm_YM code rb2405", "TFrm_YM page 2"}},
        {"combination tab 3", {6, 0, 1, 3}, {"Frm_YM_M", "Frm_KX_YM4", "Frm_FS_YM4"}, {"TFrm_YM code rb2405", "TFrm_YM page 3"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        // Starts the row on a new form. Otherwise a view left by an earlier row would be
        // retargeted and its create event would be missing.
        TearDown();
        SetUp();
        bringUp(*form, row.screen);
        // Bringing up a combination screen writes events too, so the log is emptied just before
        // the choice.
        views.events.clear();
        form->dblclick_Grid("rb2405");
        EXPECT_EQ(shown(), row.names);
        EXPECT_EQ(views.events, row.events);
        EXPECT_FALSE(form->Frm_PopZH) << "dblclick_Grid never opens the pop-up";
    }
}

// The first choice creates the view; the second finds it and still goes through stop, code and
// start although the contract is the same. The view is therefore stopped while its contract is
// set, and an equal contract is no shortcut.
TEST_F(ShellFixture, AChosenContractRetargetsTheExistingViewEvenWhenItIsTheSame)
{
    form->dblclick_Grid("rb2405");
    ASSERT_TRUE(form->Frm_KX_M);
    EXPECT_EQ(form->Frm_KX_M->parentWidget(), form->TabPage(form->PageControl_PZ, 0));
    EXPECT_EQ(form->Frm_KX_M->windowTitle(), QStringLiteral("Frm_KX_M"));
    views.events.clear();
    form->dblclick_Grid("rb2405");
    EXPECT_EQ(views.events, (std::vector<std::string>{"TFrm_KX stop", "TFrm_KX code rb2405", "TFrm_KX start"}));
    EXPECT_EQ(views.created, 1);
}

// The tour reads the main window's contract off its property "vtCurrentCode".
TEST_F(ShellFixture, TheCurrentContractFollowsTheChoicesThatReachAView)
{
    struct Row {
        const char *label;
        Screen screen;
        // A plain function pointer suffices, since the lambdas in the rows capture nothing and get
        // the form as an argument.
        void (*choose)(TForm1 &);
        // An empty string means that the choice must leave the property as it was cleared.
        const char *expected;
    };
    const Row rows[] = {
        {"K-line tab", {2, 0}, [](TForm1 &f) { f.dblclick_Grid("rb2405"); }, "rb2405"},
        {"intraday tab", {2, 3}, [](TForm1 &f) { f.dblclick_Grid("cu2406"); }, "cu2406"},
        {"combination tab 2", {6, 0, 1, 2}, [](TForm1 &f) { f.dblclick_Grid("ag2406"); }, "ag2406"},
        {"a tab no choice reaches", {2, 1}, [](TForm1 &f) { f.dblclick_Grid("rb2405"); }, ""},
        {"pop-up from the quote page", {1}, [](TForm1 &f) { f.OpenPopZH("au2406"); }, "au2406"},
        {"pop-up refused on the analysis page", {2, 1}, [](TForm1 &f) { f.OpenPopZH("au2406"); }, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        TearDown();
        SetUp();
        bringUp(*form, row.screen);
        // Cleared after bringUp, which may open a view, so that a value found later can only come
        // from the choice.
        form->setProperty("vtCurrentCode", QString());
        row.choose(*form);
        EXPECT_EQ(form->property("vtCurrentCode").toString(), QString::fromLatin1(row.expected));
    }
    // The first contract chart brings its own contract until a choice is made.
    TearDown();
    SetUp();
    // This maker hands over a view that already has rb2410, so the form can only have learned that
    // contract from the view.
    vt::registerView(QStringLiteral("TFrm_KX"), [this] {
        auto *v = new TestView(QStringLiteral("TFrm_KX"), &views);
        v->SetViewCode("rb2410");
        return v;
    });
    form->Button_Tool_JS_1Click();
    EXPECT_EQ(form->CurrentCode(), QStringLiteral("rb2410"));
    // An explicit choice replaces the contract the view brought along: rb2410 becomes cu2406.
    form->dblclick_Grid("cu2406");
    EXPECT_EQ(form->CurrentCode(), QStringLiteral("cu2406"));
    form->Button_Tool_JS_1Click();
    EXPECT_EQ(form->CurrentCode(), QStringLiteral("cu2406")) << "an opener changes no contract";
}

// Makes the combination view fail on the page the choice will ask for. The failure must end up in
// the log and not escape from dblclick_Grid.
TEST_F(ShellFixture, AFailingCombinationPageIsLoggedAndTheNamesStay)
{
    bringUp(*form, {6, 0, 1, 2});
    // The cast relies on the fixture's factory entries building TestView objects, which carry the
    // failPage switch.
    static_cast<TestView *>(form->Frm_YM_M.data())->failPage = 2;
    form->dblclick_Grid("cu2406");
    EXPECT_NE(logText().find("<main - dblclick_Grid > -27"), std::string::npos);
    // bringUp left only Frm_Page in the list, so these are names the choice itself registered,
    // despite the failing page.
    EXPECT_EQ(shown(), (Names{"Frm_YM_M", "Frm_KX_YM3", "Frm_XW_JH_YM3", "Frm_CC_JH_YM3"}));
}

// Follows one form through four states: another analysis tab, where the choice is ignored; the
// sector tab without a view, where the chart is created; the same tab with the chart, which is
// retargeted; and the tab with the sector page open as well.
TEST_F(ShellFixture, SectorChoiceActsOnlyOnTheSectorTab)
{
    bringUp(*form, {2, 0});
    form->dblclick_Grid_BK("block_3");
    EXPECT_FALSE(form->Frm_KX_BK_M);
    EXPECT_EQ(shown(), Names{"Frm_Page"});

    // Selecting the tab also removes the Frm_Page marker, so the names checked below come from the
    // choice.
    form->PageControl_PZ->setCurrentIndex(4);
    EXPECT_TRUE(shown().empty()) << "the sector tab registers nothing by itself";
    form->dblclick_Grid_BK("block_3");
    ASSERT_TRUE(form->Frm_KX_BK_M);
    EXPECT_EQ(form->Frm_KX_BK_M->parentWidget(), form->TabPage(form->PageControl_PZ, 4));
    EXPECT_EQ(form->Frm_KX_BK_M->windowTitle(), QStringLiteral("Frm_KX_BK_M"));
    EXPECT_EQ(dynamic_cast<ShellView *>(form->Frm_KX_BK_M.data())->ViewCode(), "block_3");
    EXPECT_EQ(shown(), Names{"Frm_KX_BK_M"});
    views.events.clear();
    form->dblclick_Grid_BK("dp");
    // The same stop, code, start sequence as for a contract chart, and no create event, as the
    // chart from the first choice is reused.
    EXPECT_EQ(views.events, (std::vector<std::string>{"TFrm_KX_BK stop", "TFrm_KX_BK code dp", "TFrm_KX_BK start"}));

    // With the sector page open on the tab, it follows the chosen sector as well.
    form->Button_Tool_JS_5Click();
    // The sector page now shares tab 4 with the chart created earlier, so the next choice has two
    // views to serve.
    ASSERT_TRUE(form->Frm_BKFX_M);
    views.events.clear();
    form->dblclick_Grid_BK("block_2");
    // Looks at the last event, since the chart is served first and the sector page after it.
    EXPECT_EQ(views.events.back(), "TFrm_BKFX code block_2");
    // The chart's name comes first, followed by the five names that Button_Tool_JS_5Click
    // registers.
    EXPECT_EQ(shown(), (Names{"Frm_KX_BK_M", "Frm_BKFX_M", "Frm_BK_QS_M", "Frm_DP_QS_M", "Frm_BL_M", "Frm_BKTJBar_M"}));
}

TEST_F(ShellFixture, PopupOpensOnPagesWithoutAContractChart)
{
    struct Row {
        const char *label;
        Screen screen;
        // Whether the pop-up may open here. On page 5 it depends on the tab: {5, 0, 1} opens it
        // and {5, 0, 0} does not.
        bool acts;
    };
    const Row rows[] = {
        {"quotes", {1}, true},
        {"hot", {4}, true},
        {"smart AI tab", {5, 0, 1}, true},
        {"smart strategy tab", {5, 0, 0}, false},
        {"analysis", {2}, false},
        {"big data", {3}, false},
        {"combination", {6}, false},
        {"news", {7}, false},
    };
    // The pop-up adds its six names behind those of the page instead of replacing them, so
    // Frm_Page is still the first entry.
    const Names popupNames = {"Frm_Page",      "Frm_ZLT_Pop",   "Frm_OSR_Pop",   "Frm_KX_Pop",
                              "Frm_XW_JH_Pop", "Frm_CC_JH_Pop", "Frm_CC_JH3_Pop"};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        TearDown();
        SetUp();
        bringUp(*form, row.screen);
        form->OpenPopZH("rb2405");
        EXPECT_EQ(bool(form->Frm_PopZH), row.acts);
        EXPECT_EQ(shown(), row.acts ? popupNames : Names{"Frm_Page"});
        if (row.acts) {
            // Two titles are kept apart: windowTitle holds the view's name, while the window
            // system is given the readable caption checked next.
            EXPECT_EQ(form->Frm_PopZH->windowTitle(), QStringLiteral("Frm_PopZH_M"));
            EXPECT_EQ(vt::shownTitle(form->Frm_PopZH), QStringLiteral("综合分析")) << "what the window system shows";
            const QRect avail = vt::ownerScreen(form.get())->availableGeometry();
            EXPECT_TRUE(avail.contains(form->Frm_PopZH->frameGeometry()));
            // The product is cut to a whole number, not rounded: 1920 * 0.78 is 1497.6 and gives
            // 1497.
            EXPECT_EQ(form->Frm_PopZH->width(), int(avail.width() * 0.78)) << "0.78 of the screen";
            EXPECT_EQ(form->PopZHHandle.data(), form->Frm_PopZH->window());
            EXPECT_TRUE(form->Frm_PopZH->isWindow()) << "the pop-up floats";
            // Emptied so that the second opening is seen alone: it sends the new contract and
            // refreshes the views of the existing pop-up, with no create event.
            views.events.clear();
            form->OpenPopZH("cu2406");
            EXPECT_EQ(views.events, (std::vector<std::string>{"TFrm_PopZH code cu2406", "TFrm_PopZH views"}));
            EXPECT_EQ(views.created, 1);
            // The handle must become null by itself when the pop-up is destroyed, without the form
            // being told.
            delete form->Frm_PopZH.data();
            EXPECT_FALSE(form->PopZHHandle);
        }
    }
}

// The watch assistant stays on top at the screen's top-right corner; the pop-up, opened before or
// after it, keeps its title strip (with its only close control) out from under it.
TEST_F(ShellFixture, PopupTitleIsNotUnderTheWatchAssistant)
{
    const QRect avail = vt::ownerScreen(form.get())->availableGeometry();
    // Compares the top 26 pixels of the pop-up, over its full width, with the assistant's frame.
    // It uses both windows without a null check, so they have to be asserted first.
    auto titleFree = [&] {
        QWidget *pop = form->Frm_PopZH;
        const QRect band(pop->frameGeometry().topLeft(), QSize(pop->frameGeometry().width(), 26));
        const QRect assistant = form->Frm_MN->frameGeometry();
        EXPECT_FALSE(band.intersects(assistant))
            << "title " << band.x() << "," << band.y() << " " << band.width() << " under the assistant at "
            << assistant.x() << "," << assistant.y() << " " << assistant.width() << "x" << assistant.height();
        EXPECT_TRUE(avail.contains(pop->frameGeometry())) << "and on screen";
    };
    // Both orders matter, because the second window to open is the one that finds the other in
    // place.
    for (const bool assistantFirst : {true, false}) {
        SCOPED_TRACE(assistantFirst ? "assistant first" : "pop-up first");
        TearDown();
        SetUp();
        // Page 1 is one of the pages on which the pop-up may open.
        bringUp(*form, {1});
        // The first click creates the assistant, and the second places it again once it has its
        // real size; a corner position worked out for another width would be wrong.
        auto openAssistant = [&] {
            form->scButton_R3Click();
            form->Frm_MN->resize(275, 272); // its own size
            form->scButton_R3Click();       // placed again at the corner
        };
        if (assistantFirst)
            openAssistant();
        form->OpenPopZH("rb2405");
        ASSERT_TRUE(form->Frm_PopZH);
        if (!assistantFirst)
            openAssistant();
        // Lets pending show and move events take effect before the frames are read.
        QApplication::processEvents();
        ASSERT_TRUE(form->Frm_MN && form->Frm_MN->isVisible() && form->Frm_PopZH->isVisible());
        titleFree();
    }
}

// The watch assistant stays in front of the maximised main window also where the window manager
// stacks that window as a full-screen one while it has the focus: it is the main window's own.
TEST_F(ShellFixture, TheWatchAssistantIsOwnedByTheMainWindow)
{
    // The form needs a native window first; without one its windowHandle is null and there is no
    // owner to compare with.
    form->show();
    form->scButton_R3Click();
    QApplication::processEvents();
    ASSERT_TRUE(form->Frm_MN && form->Frm_MN->windowHandle());
    // The transient parent is what tells the window system to keep the assistant above the main
    // window.
    EXPECT_EQ(form->Frm_MN->windowHandle()->transientParent(), form->windowHandle());
}

// Checks the placement arithmetic on fixed sizes, so the results do not depend on the screen the
// test runs on.
TEST(ShellGeometry, PopupSignInAndBusyPanelPlacement)
{
    // 1920 * 0.78 and 1080 * 0.78 are cut to 1497 and 842. The rest is halved for the corner:
    // (1920 - 1497) / 2 gives 211 and (1080 - 842) / 2 gives 119.
    EXPECT_EQ(TForm1::PopupGeometry(QSize(1920, 1080)), QRect(211, 119, 1497, 842));
    // Nine tenths of the screen is 1728 by 972. Across it is centred, (1920 - 1728) / 2 = 96, but
    // down it sits 15 pixels above the centred 54, at 39.
    EXPECT_EQ(TForm1::SignInGeometry(QSize(1920, 1080)), QRect(96, 39, 1728, 972));
    // The panel is 400 pixels square, so centring in 1000 would give 300; the expected 260 is 40
    // less, and the next line finds the same across.
    EXPECT_EQ(TForm1::ProgressPanelPos(QSize(1200, 1000)).y(), 260);
    EXPECT_EQ(TForm1::ProgressPanelPos(QSize(1000, 1000)).x(), 260);
}

// Opens docked views, the pop-up, the assistant and a floating window, then destroys the form. A
// view may still reach for the form while it is being destroyed, so each has to go first.
TEST_F(ShellFixture, ViewsEndBeforeTheWindowTheyReach)
{
    form->Button_Tool_JS_1Click();
    form->Button_Tool_YM_3Click();
    // Has to be the last of the three openers: it leaves page 1 in front, where the pop-up may
    // open, whereas the combination page would refuse it.
    form->Button_Tool_HQ_2Click();
    form->OpenPopZH("rb2405");
    form->scButton_R3Click();
    auto *floating = vt::createView(QStringLiteral("TFrm_KX")); // a floating window of a docked class
    floating->setWindowTitle(QStringLiteral("Frm_KX_QJT"));
    // No member of the form holds this window, so the list of open forms is what lets the form end
    // it.
    form->RegisterOpenForm(floating);
    floating->show();
    // Reset after the openings, so that the counters cover just the destruction of the form.
    viewsEndedWithWindow = viewsEndedAfterWindow = 0;
    form.reset();
    // Six views: K-line, combination, quotes, pop-up, assistant and the floating K-line window.
    EXPECT_EQ(viewsEndedWithWindow, 6);
    EXPECT_EQ(viewsEndedAfterWindow, 0);
}

// A window opened in front of a shrunk main window lies clear of that window's shrink, grow and
// close: centred where that leaves them free, else moved (or, with no room to move, narrowed).
TEST_F(ShellFixture, WindowsOpenedInFrontLeaveTheMainWindowsTitleControlsFree)
{
    const QRect avail = vt::ownerScreen(form.get())->availableGeometry();
    const QRect controls = vttest::shrinkToCornerAndFindTitleControls(*form);
    // An empty rectangle intersects nothing, so without this the overlap check below would pass
    // for any position.
    ASSERT_FALSE(controls.isEmpty());
    const struct {
        const char *name;
        int width, height; // per cent of the available area
        bool centred;      // nothing to clear: stays in the centre
        bool keepsHeight;  // its content's minimum is its height: it cannot be shortened
    } cases[] = {{"small dialog", 40, 30, true, false},
                 {"wide and short", 95, 40, true, false},
                 {"nearly the screen", 95, 95, false, false},
                 {"the whole screen", 100, 100, false, false},
                 {"the whole screen, no shorter", 100, 100, false, true},
                 {"no shorter and all but as wide as the room beside the buttons", 85, 100, false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto w = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
        // The percentages refer to the available area: 95 per cent of a width of 1920 is 1824.
        const QSize wish(avail.width() * c.width / 100, avail.height() * c.height / 100);
        if (c.keepsHeight)
            w->setMinimumHeight(wish.height());
        // Its content needs nearly all the room left of the buttons.
        if (c.keepsHeight && c.width < 100)
            w->setMinimumWidth(controls.left() - avail.left() - 1);
        // Called after the minimum sizes are set, since they decide whether the window can be
        // shortened or has to be narrowed.
        vt::prepareTopLevel(w.get(), QStringLiteral("窗口"), nullptr, wish);
        w->show();
        QCoreApplication::processEvents();
        const QRect frame = w->frameGeometry();
        EXPECT_TRUE(avail.contains(frame)) << "on the screen";
        EXPECT_FALSE(frame.intersects(controls)) << "window " << frame.x() << "," << frame.y() << " " << frame.width()
                                                 << "x" << frame.height() << " over the controls " << controls.x() << ","
                                                 << controls.y() << " " << controls.width() << "x" << controls.height();
        if (c.centred) {
            // Halving whole pixels can shift the centre by one in each direction, hence the
            // allowance of 2.
            EXPECT_LE((frame.center() - avail.center()).manhattanLength(), 2);
        }
        // A strip of buttons costs a window that must change size some height, not its width and
        // place; one that cannot be shorter is narrowed instead.
        if (c.keepsHeight) {
            // The minimum height equals the wish, so room can only be found by giving up width.
            EXPECT_EQ(w->height(), wish.height());
            // Narrowing has a floor as well: at least a third of the available width must remain.
            EXPECT_GE(w->width(), avail.width() / 3);
        } else {
            // Holds for the centred windows too. The whole-screen case keeps its full width and
            // clears the controls by its height.
            EXPECT_EQ(w->width(), wish.width());
        }
    }
}
