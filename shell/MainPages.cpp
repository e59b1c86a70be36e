// Page viewer, view openers and the routing of a chosen contract or sector.
#include "shell/Main.h"

#include "common/Commfun.h"
#include "data/Storebytes.h"
#include "platform/ErrorLog.h"
#include "platform/Gbk.h"
#include "shell/ShellView.h"
#include "shell/ThemeBroadcast.h"
#include "shell/ViewFactory.h"
#include "platform/Heap.h"
#include "platform/Trace.h"
#include "widgets/Toplevel.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

namespace {

ShellView *shellView(QWidget *w)
{
    return dynamic_cast<ShellView *>(w);
}

// Names each tab of the five vertical controls puts on screen.
const std::vector<const char *> &tabNames(const QString &control, int tab)
{
    static const std::vector<const char *> none;
    static const std::vector<const char *> hq[4] = {{"Frm_BB_M", "Frm_K_JH_BB", "Frm_FS_JH_BB"},
                                                    {"Frm_BBZJ_M", "Frm_K_JH_BBZJ", "Frm_FS_JH_BBZJ"},
                                                    {"Frm_BBCC_M", "Frm_CC_JH2_BBCC", "Frm_XW_JH2_BBCC"},
                                                    {"Frm_BBXW_M", "Frm_CC_JH2_BBXW", "Frm_XW_JH2_BBXW"}};
    static const std::vector<const char *> pz[5] = {{"Frm_KX_M"}, {"Frm_ZLT_M"}, {"Frm_OSR_M"}, {"Frm_FS_M"}, {}};
    static const std::vector<const char *> dsj[4] = {{"Frm_CC_M"}, {"Frm_XW_M"}, {}, {}};
    static const std::vector<const char *> rd[5] = {
        {"Frm_TC_M", "Frm_KX_DP_TC", "Frm_KX_BK_TC", "Frm_KX_TC"}, {"Frm_QJT_M"}, {"Frm_DXW_M"}, {"Frm_BDW_M"}, {}};
    static const std::vector<const char *> zn[2] = {{"Frm_CL_M"}, {"Frm_AI_M"}};
    auto pick = [tab](const std::vector<const char *> *table, int count) -> const std::vector<const char *> & {
        return tab >= 0 && tab < count ? table[tab] : none;
    };
    if (control == QLatin1String("PageControl_HQ"))
        return pick(hq, 4);
    if (control == QLatin1String("PageControl_PZ"))
        return pick(pz, 5);
    if (control == QLatin1String("PageControl_DSJ"))
        return pick(dsj, 4);
    if (control == QLatin1String("PageControl_RD"))
        return pick(rd, 5);
    if (control == QLatin1String("PageControl_ZN"))
        return pick(zn, 2);
    return none;
}

// Names a combination tab puts on screen (tabs 0 to 3 of the combination view).
const std::vector<const char *> &combinationNames(int tab)
{
    static const std::vector<const char *> names[4] = {{"Frm_YM_M", "Frm_ZLT_YM1", "Frm_OSR_YM1", "Frm_KX_YM1"},
                                                       {"Frm_YM_M", "Frm_DP_QS_YM2", "Frm_KX_BK_YM2", "Frm_KX_YM2"},
                                                       {"Frm_YM_M", "Frm_KX_YM3", "Frm_XW_JH_YM3", "Frm_CC_JH_YM3"},
                                                       {"Frm_YM_M", "Frm_KX_YM4", "Frm_FS_YM4"}};
    return names[tab];
}

// The log label of a guarded step of a routine: "<main - " + routine + " > -" + two digits.
std::string stepTag(const char *routine, int number)
{
    char text[64];
    std::snprintf(text, sizeof text, "<main - %s > -%02d", routine, number);
    return text;
}

} // namespace

namespace {

const char *const ThemePendingProperty = "vtThemePending";

void applyViewTheme(QWidget *form)
{
    form->setProperty(ThemePendingProperty, false);
    if (ShellView *view = shellView(form))
        view->ApplyTheme();
    if (vt::traceEnabled()) {
        const std::string mark = "theme: " + form->windowTitle().toStdString() + " " + form->metaObject()->className() +
                                 (form->isVisible() ? "" : " (hidden)");
        vt::traceMark(mark.c_str());
    }
}

// Hidden views recolour after the switch has painted, one per event-loop turn, so the switch costs
// what the views on screen cost; a hidden view shown before its turn recolours as it shows, before
// it paints.
class ThemeCatchUp : public QObject {
public:
    explicit ThemeCatchUp(QObject *owner) : QObject(owner) { setObjectName(QStringLiteral("vtThemeCatchUp")); }

    void Queue(std::vector<QPointer<QWidget>> views)
    {
        queue_ = std::move(views);
        for (const QPointer<QWidget> &w : queue_) {
            w->setProperty(ThemePendingProperty, true);
            w->installEventFilter(this);
        }
        Arm();
    }
    bool Pending() const { return !queue_.empty(); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            w->removeEventFilter(this);
            if (w->property(ThemePendingProperty).toBool())
                applyViewTheme(w);
        }
        return false;
    }

private:
    void Arm()
    {
        if (armed_ || queue_.empty())
            return;
        armed_ = true;
        QTimer::singleShot(0, this, [this] {
            armed_ = false;
            while (!queue_.empty()) {
                const QPointer<QWidget> w = queue_.front();
                queue_.erase(queue_.begin());
                if (!w)
                    continue;
                w->removeEventFilter(this);
                if (w->property(ThemePendingProperty).toBool()) {
                    applyViewTheme(w);
                    break;
                }
            }
            Arm();
        });
    }

    std::vector<QPointer<QWidget>> queue_;
    bool armed_ = false;
};

ThemeCatchUp *catchUpOf(const TForm1 &form, bool create)
{
    auto *c = form.findChild<ThemeCatchUp *>(QStringLiteral("vtThemeCatchUp"), Qt::FindDirectChildrenOnly);
    return c || !create ? c : new ThemeCatchUp(const_cast<TForm1 *>(&form));
}

} // namespace

bool ThemeCatchUpPending(const TForm1 &form)
{
    const ThemeCatchUp *c = catchUpOf(form, false);
    return c && c->Pending();
}

namespace {

// Holds the main window's theme follower, a child of the window found by its name.
class MainThemeFollower : public QObject {
public:
    explicit MainThemeFollower(QObject *owner) : QObject(owner)
    {
        setObjectName(QStringLiteral("vtMainThemeFollower"));
    }
    std::function<void(TForm1 &)> follow;
};

MainThemeFollower *followerOf(const TForm1 &form)
{
    return form.findChild<MainThemeFollower *>(QStringLiteral("vtMainThemeFollower"), Qt::FindDirectChildrenOnly);
}

} // namespace

void SetMainThemeFollower(TForm1 &form, std::function<void(TForm1 &)> follow)
{
    MainThemeFollower *f = followerOf(form);
    if (!f)
        f = new MainThemeFollower(&form);
    f->follow = std::move(follow);
}

void FollowMainTheme(TForm1 &form)
{
    if (const MainThemeFollower *f = followerOf(form); f && f->follow)
        f->follow(form);
}

void TForm1::ApplyThemeToAllForms()
{
    // Every open view takes the theme: those on screen now, in registration order, the hidden ones
    // (other pages, a closed tab) right after the window has painted, in the same order.
    if (vt::traceEnabled())
        vt::traceMark("theme: broadcast begins");
    std::vector<QPointer<QWidget>> hidden;
    for (QWidget *form : OpenForms.Forms()) {
        if (!shellView(form))
            continue;
        if (form->isVisible())
            applyViewTheme(form);
        else
            hidden.emplace_back(form);
    }
    catchUpOf(*this, true)->Queue(std::move(hidden));
}

void TForm1::registerNames(std::initializer_list<const char *> names)
{
    ShownForms.Clear();
    for (const char *n : names)
        ShownForms.Add(n);
}

void TForm1::registerTabNames(QTabWidget *control)
{
    ShownForms.Clear();
    for (const char *n : tabNames(control->objectName(), control->currentIndex()))
        ShownForms.Add(n);
}

// The position report's tab opens the report itself: it is the one view of that tab.
void TForm1::PageControl_HQChangePage()
{
    registerTabNames(PageControl_HQ);
    if (PageControl_HQ->currentIndex() == 2 && !Frm_BBCC_M) {
        Frm_BBCC_M = createDocked(QStringLiteral("TFrm_BBCC"), QStringLiteral("Frm_BBCC_M"), nullptr,
                                  TabPage(PageControl_HQ, 2));
        if (Frm_BBCC_M)
            Frm_BBCC_M->show();
    }
}
// clang-format off
void TForm1::PageControl_PZChangePage() { registerTabNames(PageControl_PZ); }
void TForm1::PageControl_DSJChangePage() { registerTabNames(PageControl_DSJ); }
void TForm1::PageControl_RDChangePage() { registerTabNames(PageControl_RD); }
void TForm1::PageControl_ZNChangePage() { registerTabNames(PageControl_ZN); }
// clang-format on

void TForm1::selectTab(QTabWidget *control, int tab)
{
    if (control && control->currentIndex() != tab)
        control->setCurrentIndex(tab);
}

QWidget *TForm1::createDocked(const QString &className, const QString &caption, const std::string *code, QWidget *host)
{
    QWidget *view = vt::createView(className);
    if (!view)
        return nullptr; // no folder has registered this class yet: the page stays empty
    if (!caption.isEmpty())
        view->setWindowTitle(caption);
    if (code)
        if (ShellView *sv = shellView(view))
            sv->SetViewCode(*code);
    // Docked: the window becomes a child filling its host. The host's size is the main window's
    // to decide: a view's own minimum (a row of buttons, a side panel) must not widen the main
    // window past its screen, so the host's layout ignores the view's size hints.
    view->setParent(host, Qt::Widget);
    view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    view->setGeometry(0, 0, host->width(), host->height());
    host->layout()->addWidget(view);
    return view;
}

void TForm1::openAndDock(const OpenerSpec &spec)
{
    if (vt::traceEnabled()) {
        // What the pages visited so far hold: the heap before this one opens, and of it the stores.
        const std::string mark = std::string("page ") + spec.names.front() + " opens; " +
                                 StoreBytesText(MeasureStores(*this));
        vt::traceHeap(mark.c_str());
    }
    PageViewer_Main->setCurrentWidget(PageViewerPage(spec.page));
    selectTab(spec.control, spec.tab);
    Panel_Size->setVisible(spec.sidePanel);
    ShownForms.Clear();
    for (const char *n : spec.names)
        ShownForms.Add(n);
    if (!*spec.view)
        *spec.view = createDocked(QString::fromLatin1(spec.className),
                                  spec.keepCaption ? QString() : QString::fromLatin1(spec.names.front()), nullptr,
                                  spec.host);
    if (*spec.view) {
        // The first contract chart brings its own contract: the window's until a choice is made.
        if (CurrentCode().isEmpty())
            if (ShellView *sv = shellView(*spec.view); sv && !sv->ViewCode().empty())
                SetCurrentCode(sv->ViewCode());
        (*spec.view)->show();
    }
}

void TForm1::SetCurrentCode(const std::string &code)
{
    const QString text = vt::gbkToUtf16(code);
    if (property("vtCurrentCode").toString() != text)
        setProperty("vtCurrentCode", text);
}

QString TForm1::CurrentCode() const
{
    return property("vtCurrentCode").toString();
}

void TForm1::Button_Tool_JS_1Click()
{
    Panel_Size->setVisible(true);
    QCoreApplication::processEvents();
    PageViewer_Main->setCurrentWidget(PageViewerPage(2));
    selectTab(PageControl_PZ, 0);
    QCoreApplication::processEvents();
    openAndDock({2, PageControl_PZ, 0, true, {"Frm_KX_M"}, &Frm_KX_M, "TFrm_KX", TabPage(PageControl_PZ, 0), false});
    QCoreApplication::processEvents();
}

void TForm1::Button_Tool_JS_4Click()
{
    openAndDock({2, PageControl_PZ, 3, true, {"Frm_FS_M"}, &Frm_FS_M, "TFrm_FS", TabPage(PageControl_PZ, 3), false});
}

// The names the "板块分析" page puts on screen: the page and the sector views it hosts.
static const std::vector<const char *> kSectorPageNames = {"Frm_BKFX_M", "Frm_BK_QS_M", "Frm_DP_QS_M", "Frm_BL_M",
                                                           "Frm_BKTJBar_M"};

void TForm1::Button_Tool_JS_5Click()
{
    // The sector page and the sector K-line window share the tab: the page comes to the front.
    if (Frm_KX_BK_M)
        Frm_KX_BK_M->hide();
    openAndDock({2, PageControl_PZ, 4, true, kSectorPageNames, &Frm_BKFX_M, "TFrm_BKFX", TabPage(PageControl_PZ, 4), false});
}

void TForm1::Button_Tool_RD_1Click()
{
    openAndDock({4,
                 PageControl_RD,
                 0,
                 false,
                 {"Frm_TC_M", "Frm_KX_DP_TC", "Frm_KX_BK_TC", "Frm_KX_TC"},
                 &Frm_TC_M,
                 "TFrm_TC",
                 TabPage(PageControl_RD, 0),
                 false});
}

void TForm1::Button_Tool_RD_2Click()
{
    openAndDock({4, PageControl_RD, 1, false, {"Frm_QJT_M"}, &Frm_QJT_M, "TFrm_QJT", TabPage(PageControl_RD, 1), false});
}

void TForm1::Button_Tool_HQ_2Click()
{
    openAndDock(
        {1, PageControl_HQ, 0, false, {"Frm_BB_M", "Frm_K_JH_BB", "Frm_FS_JH_BB"}, &Frm_BB_M, "TFrm_BB", TabPage(PageControl_HQ, 0), false});
}

void TForm1::Button_Tool_HQ_3Click()
{
    openAndDock({1,
                 PageControl_HQ,
                 1,
                 false,
                 {"Frm_BBZJ_M", "Frm_K_JH_BBZJ", "Frm_FS_JH_BBZJ"},
                 &Frm_BBZJ_M,
                 "TFrm_BBZJ",
                 TabPage(PageControl_HQ, 1),
                 false});
}

void TForm1::Button_Tool_GD_3Click()
{
    openAndDock({1,
                 PageControl_HQ,
                 2,
                 false,
                 {"Frm_BBCC_M", "Frm_CC_JH2_BBCC", "Frm_XW_JH2_BBCC"},
                 &Frm_BBCC_M,
                 "TFrm_BBCC",
                 TabPage(PageControl_HQ, 2),
                 false});
}

void TForm1::openCombination(int combinationTab)
{
    OpenerSpec spec{6,         nullptr,           0,   true, combinationNames(combinationTab), &Frm_YM_M,
                    "TFrm_YM", PageViewerPage(6), true};
    openAndDock(spec);
    if (Frm_YM_M)
        if (ShellView *sv = shellView(Frm_YM_M))
            sv->SetCombinationTab(combinationTab);
}

void TForm1::Button_Tool_YM_2Click()
{
    YmFirstPageOnShow = true;
    PageViewer_Main->setCurrentWidget(PageViewerPage(6));
    QCoreApplication::processEvents();
    openCombination(0);
}

// clang-format off
void TForm1::Button_Tool_YM_3Click() { openCombination(1); }
void TForm1::Button_Tool_YM_4Click() { openCombination(2); }
void TForm1::Button_Tool_YM_5Click() { openCombination(3); }
// clang-format on

// Retargets an existing view or creates it on the chosen code; tagBase numbers the guarded
// step groups of the branch in the error log (creation, retarget, show, the rest).
void TForm1::retarget(QPointer<QWidget> &view, const char *name, const char *className, QWidget *host,
                      const std::string &code, const char *routine, int tagBase)
{
    vt::logged(stepTag(routine, tagBase + 3), [&] {
        ShownForms.Clear();
        ShownForms.Add(name);
        if (view) {
            vt::logged(stepTag(routine, tagBase + 1), [&] {
                if (ShellView *sv = shellView(view)) {
                    sv->StopViewWorkers();
                    sv->SetViewCode(code);
                    sv->StartViewWorkers();
                }
            });
        } else {
            vt::logged(stepTag(routine, tagBase), [&] {
                view = createDocked(QString::fromLatin1(className), QString::fromLatin1(name), &code, host);
            });
        }
        vt::logged(stepTag(routine, tagBase + 2), [&] {
            if (view)
                view->show();
        });
    });
}

void TForm1::dblclick_Grid(const std::string &code)
{
    vt::logged(stepTag("dblclick_Grid", 34), [&] {
        QWidget *page = ActivePage();
        if (page == PageViewerPage(2) && PageControl_PZ->currentIndex() == 0) {
            SetCurrentCode(code);
            retarget(Frm_KX_M, "Frm_KX_M", "TFrm_KX", TabPage(PageControl_PZ, 0), code, "dblclick_Grid", 1);
        } else if (page == PageViewerPage(2) && PageControl_PZ->currentIndex() == 3) {
            SetCurrentCode(code);
            retarget(Frm_FS_M, "Frm_FS_M", "TFrm_FS", TabPage(PageControl_PZ, 3), code, "dblclick_Grid", 13);
        } else if (page == PageViewerPage(6) && Frm_YM_M) {
            ShellView *sv = shellView(Frm_YM_M);
            const int tab = sv ? sv->CombinationTab() : -1;
            if (tab < 1 || tab > 3)
                return;
            SetCurrentCode(code);
            vt::logged(stepTag("dblclick_Grid", 29), [&] {
                ShownForms.Clear();
                for (const char *n : combinationNames(tab))
                    ShownForms.Add(n);
                sv->SetViewCode(code);
                vt::logged(stepTag("dblclick_Grid", 25 + tab), [&] { sv->LoadCombinationPage(tab); });
            });
        }
    });
}

void TForm1::dblclick_Grid_BK(const std::string &code)
{
    if (ActivePage() != PageViewerPage(2) || PageControl_PZ->currentIndex() != 4)
        return;
    ShownForms.Clear();
    ShownForms.Add("Frm_KX_BK_M");
    if (Frm_KX_BK_M) {
        vt::logged(stepTag("dblclick_Grid_BK", 2), [&] {
            if (ShellView *sv = shellView(Frm_KX_BK_M)) {
                sv->StopViewWorkers();
                sv->SetViewCode(code);
                sv->StartViewWorkers();
            }
        });
    } else {
        vt::logged(stepTag("dblclick_Grid_BK", 1), [&] {
            Frm_KX_BK_M = createDocked(QStringLiteral("TFrm_KX_BK"), QStringLiteral("Frm_KX_BK_M"), &code,
                                       TabPage(PageControl_PZ, 4));
        });
    }
    vt::logged(stepTag("dblclick_Grid_BK", 3), [&] {
        if (Frm_KX_BK_M) {
            // It takes the tab from the sector page, which the toolbar's "板块" brings back.
            if (Frm_BKFX_M)
                Frm_BKFX_M->hide();
            Frm_KX_BK_M->show();
        }
    });
    // The sector page on the same tab follows the chosen sector too.
    if (Frm_BKFX_M) {
        vt::logged(stepTag("dblclick_Grid_BK", 4), [&] {
            for (const char *n : kSectorPageNames)
                ShownForms.Add(n);
            if (ShellView *sv = shellView(Frm_BKFX_M))
                sv->SetViewCode(code);
        });
    }
}

void TForm1::OpenPopZH(const std::string &code)
{
    QWidget *page = ActivePage();
    const bool acts = page == PageViewerPage(4) || page == PageViewerPage(1) ||
                      (page == PageViewerPage(5) && PageControl_ZN->currentIndex() == 1);
    if (!acts)
        return;
    SetCurrentCode(code);
    for (const char *n : {"Frm_ZLT_Pop", "Frm_OSR_Pop", "Frm_KX_Pop", "Frm_XW_JH_Pop", "Frm_CC_JH_Pop", "Frm_CC_JH3_Pop"})
        ShownForms.Add(n);
    if (Frm_PopZH) {
        if (ShellView *sv = shellView(Frm_PopZH)) {
            sv->SetViewCode(code);
            sv->LoadViews();
        }
    } else {
        QWidget *popup = vt::createView(QStringLiteral("TFrm_PopZH"));
        if (!popup)
            return;
        Frm_PopZH = popup;
        PopZHHandle = popup->window();
        popup->setWindowTitle(QStringLiteral("Frm_PopZH_M"));
        if (ShellView *sv = shellView(popup))
            sv->SetViewCode(code);
        // 0.78 of the main window's screen, centred there and kept inside its available area.
        const QScreen *screen = vt::ownerScreen(this);
        const QSize size = screen ? screen->geometry().size() : QSize(1920, 1080);
        vt::prepareTopLevel(popup, QStringLiteral("综合分析"), this, PopupGeometry(size).size());
    }
    Frm_PopZH->show();
    // The watch assistant, clicked last, may stand in front of it at the screen's corner: the
    // pop-up's only close control must not lie under it.
    vt::keepTitleClearOf(Frm_PopZH, Frm_MN, this);
}
