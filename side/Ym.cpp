/*
 * Hosts four pages of views for one contract, with a vertical tab strip beside a stacked widget
 * whose index is the current page. Tab clicks and outside calls both end in SetCombinationTab,
 * which moves the stack, then the strip, then places the page's panels and loads its views unless
 * PageLoaded marks them as loaded. FormShown holds back placing and loading before the first show.
 * CombinationLayout computes the panel rectangles, which are applied again on a resize.
 */
#include "side/Ym.h"

#include "data/MainData.h"
#include "common/Codetable.h"
#include "shell/ViewLife.h"
#include "side/Sideform.h"

#include <QEvent>
#include <QLabel>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>

namespace {

// Index into both kSpecs and Views, so a slot added or moved here needs the same change in the
// table below and in the size of Views.
enum ViewSlot { KX_YM1, DP_QS_YM2, KX_BK_YM2, KX_YM2, KX_YM3, CC_JH3_YM3, CC_JH_YM3, FS_YM4, KX_YM4 };

// Fields follow THostSpec. Slot KX_BK_YM2, for example, starts with 70 bars, writes its name,
// hides its right column, loads on its own and keeps its first code.
const THostSpec kSpecs[9] = {
    {"TFrm_KX", "Frm_KX_YM1", 80, true, false, THostLoad::None, true},
    {"TFrm_DP_QS", "Frm_DP_QS_YM2", 0, true, false, THostLoad::AfterShow, false},
    {"TFrm_KX_BK", "Frm_KX_BK_YM2", 70, true, true, THostLoad::None, false},
    {"TFrm_KX", "Frm_KX_YM2", 80, true, false, THostLoad::None, true},
    {"TFrm_KX", "Frm_KX_YM3", 0, true, false, THostLoad::None, true},
    {"TFrm_CC_JH3", "Frm_CC_JH3_YM3", 0, true, false, THostLoad::BeforeShow, true},
    {"TFrm_CC_JH", "Frm_CC_JH_YM3", 0, true, false, THostLoad::BeforeShow, true},
    {"TFrm_FS", "Frm_FS_YM4", 0, true, false, THostLoad::None, true},
    {"TFrm_KX", "Frm_KX_YM4", 0, true, false, THostLoad::None, true},
};

// Draws only the tabs in the strip: the current page may be the hidden first one, and then no tab
// is marked (the stock bar would mark none, yet draw the hidden tab's caption at its corner).
class TCombinationTabs : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter p(this);
        for (int i = 0; i < count(); ++i) {
            if (!isTabVisible(i))
                continue;
            QStyleOptionTab tab;
            initStyleOption(&tab, i);
            p.drawControl(QStyle::CE_TabBarTab, tab);
        }
    }
};

} // namespace

std::array<QRect, 3> CombinationLayout(int tab, int PW, int PH, double screenScale)
{
    std::array<QRect, 3> r{};
    auto t = [](double v) { return int(v); }; // truncated toward zero
    if (tab == 0 || tab == 1) {
        const int W = tab == 0 ? PW - 1 : PW, H = PH;
        // The + 1 terms leave a one-pixel line between panels: on tab 1 with PH 600 the upper
        // panel covers rows 0 to 299 and the lower one rows 301 to 599.
        r[0] = QRect(0, 0, t(W * 0.4), t(H * 0.5));
        r[1] = QRect(0, t(H * 0.5 + 1), t(W * 0.4), t(H * 0.5 - 1));
        r[2] = QRect(t(W * 0.4 + 1), 0, t(W * 0.6), H);
    } else if (tab == 2) {
        const int W = PW - 1, H = PH;
        // The right column has a fixed size times the screen scale; the left panel takes the rest.
        // A 1000 x 600 page at scale 1 gives W 999, a left panel 748 wide, and right panels at x
        // 748, 250 wide, with heights 230 and 369.
        const int A = t(250 * screenScale), B = t(230 * screenScale);
        r[0] = QRect(0, 0, W - A - 1, H);
        r[1] = QRect(W - A - 1, 0, A, B);
        r[2] = QRect(W - A - 1, B + 1, A, H - B - 1);
    } else if (tab == 3) {
        const int W = PW, H = PH;
        r[0] = QRect(0, 0, t(W * 0.4), H);
        r[1] = QRect(t(W * 0.4 + 1), 0, t(W * 0.6), H);
    }
    return r;
}

TFrm_YM::TFrm_YM(const TSideContext &context, QWidget *parent) : QWidget(parent), ctx_(context)
{
    setObjectName(QStringLiteral("Frm_YM"));
    setWindowTitle(QStringLiteral("Frm_YM_M"));
    resize(1200, 700);
    if (ctx_.view.data)
        Code = LookupText(ctx_.view.data->MainCodeByProduct, "rb");

    TabBar_YM = new TCombinationTabs(this);
    TabBar_YM->setObjectName(QStringLiteral("TabBar_YM"));
    TabBar_YM->setShape(QTabBar::RoundedWest);
    // Tab i is page i; "全景跟庄" is opened only through its opener, so its tab stays out of the strip.
    for (const char *caption : {"全景跟庄", "顺势看盘", "综合跟庄", "标准看盘"})
        TabBar_YM->addTab(QString::fromUtf8(caption));
    // Qt picks another tab when the current one is hidden, so tab 1 is current while tab 0 is
    // hidden. Going back to 0 then matches the stack, which starts on its first page. The handler
    // is connected further down, so none of these moves reaches it.
    TabBar_YM->setCurrentIndex(1);
    TabBar_YM->setTabVisible(0, false);
    TabBar_YM->setCurrentIndex(0);
    PageControl_YM = new QStackedWidget(this);
    PageControl_YM->setObjectName(QStringLiteral("PageControl_YM"));
    const char *pageNames[4] = {"PageControlPage_ZN1", "PageControlPage_ZN2", "PageControlPage_ZN3", "PageControlPage_ZN4"};
    // The last page has two panels, so Panels[3][2] stays null and loops over Panels have to test
    // for it.
    const int panelCount[4] = {3, 3, 3, 2};
    for (int tab = 0; tab < 4; ++tab) {
        auto *page = new QWidget;
        page->setObjectName(QString::fromLatin1(pageNames[tab]));
        page->installEventFilter(this);
        Pages[size_t(tab)] = page;
        for (int n = 0; n < panelCount[tab]; ++n) {
            // Page 1's first two panels host nothing and show their captions.
            QString caption;
            if (tab == 0 && n == 0)
                caption = QStringLiteral("Ostrel");
            else if (tab == 0 && n == 1)
                caption = QStringLiteral("主力图");
            auto *p = new QLabel(caption, page);
            p->setAlignment(Qt::AlignCenter);
            p->setObjectName(QStringLiteral("Panel_YM%1_%2").arg(tab + 1).arg(n + 1));
            PrepareHostPanel(p);
            Panels[size_t(tab)][size_t(n)] = p;
        }
        PageControl_YM->addWidget(page);
    }
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(TabBar_YM, 0, Qt::AlignTop);
    l->addWidget(PageControl_YM, 1);
    // Carries a tab picked in the strip over to the stack. SetCombinationTab blocks the strip's
    // signals, so its own change does not come back here.
    connect(TabBar_YM, &QTabBar::currentChanged, this, [this](int i) {
        if (i > 0 && PageControl_YM->currentIndex() != i)
            SetCombinationTab(i);
    });
}

TFrm_YM::~TFrm_YM() = default;

int TFrm_YM::CombinationTab() const
{
    return PageControl_YM->currentIndex();
}

void TFrm_YM::SetCombinationTab(int tab)
{
    if (tab < 0 || tab > 3)
        return;
    PageControl_YM->setCurrentIndex(tab);
    {
        // On the hidden first page no tab of the strip is marked.
        const QSignalBlocker block(TabBar_YM);
        TabBar_YM->setCurrentIndex(tab);
    }
    PageControl_YMChangePage();
}

void TFrm_YM::FormShow()
{
    // Every show comes through here; a false result ends it before theme, layout and first page
    // are done again.
    if (!RegisterOnFirstShow(ctx_.view, this, FormShown))
        return;
    ApplyTheme();
    ArrangePage();
    if (ctx_.ymFirstPageOnShow && *ctx_.ymFirstPageOnShow && CombinationTab() == 0) {
        LoadPage(0);
        // With the mark set, a later change to tab 0 arranges the panels without loading.
        PageLoaded[0] = true;
    }
}

void TFrm_YM::ArrangePage()
{
    const int tab = CombinationTab();
    if (tab < 0)
        return;
    QWidget *page = Pages[size_t(tab)];
    const double scale = ctx_.view.data && ctx_.view.data->ScreenScale > 0 ? ctx_.view.data->ScreenScale : 1.0;
    const auto rects = CombinationLayout(tab, page->width(), page->height(), scale);
    for (size_t n = 0; n < 3; ++n)
        if (QWidget *p = Panels[size_t(tab)][n])
            p->setGeometry(rects[n]);
}

void TFrm_YM::PageControl_YMChangePage()
{
    if (!FormShown)
        return;
    ArrangePage();
    const int tab = CombinationTab();
    if (tab >= 0 && !PageLoaded[size_t(tab)]) {
        // Marked before loading, so a page change during the load would not start it again.
        // LoadCombinationPage does not look at the mark.
        PageLoaded[size_t(tab)] = true;
        LoadPage(tab);
    }
}

// Can run again on a loaded page: Host keeps the views it has and passes Code to those whose spec
// has retarget set. SetViewCode only stores Code; the views receive it here.
void TFrm_YM::LoadPage(int tab)
{
    // The views one after the other; nothing is served in between, so a contract change or a
    // close can never run inside a load.
    auto host = [this](int slot, int tabIndex, int panel) {
        Views[size_t(slot)].Host(kSpecs[slot], Panels[size_t(tabIndex)][size_t(panel)], &Code);
    };
    switch (tab) {
    case 0: host(KX_YM1, 0, 2); break;
    case 1: {
        host(DP_QS_YM2, 1, 0);
        static const std::string dp = "dp";
        // Gets the fixed key "dp" instead of Code, and its spec keeps retarget off, so a contract
        // change leaves it alone.
        Views[KX_BK_YM2].Host(kSpecs[KX_BK_YM2], Panels[1][1], &dp);
        host(KX_YM2, 1, 2);
        break;
    }
    case 2:
        host(KX_YM3, 2, 0);
        host(CC_JH3_YM3, 2, 1);
        host(CC_JH_YM3, 2, 2);
        break;
    case 3:
        host(FS_YM4, 3, 0);
        host(KX_YM4, 3, 1);
        break;
    default: break;
    }
}

void TFrm_YM::ApplyTheme()
{
    const TThemeColors &t = ThemeOrBuiltIn(ctx_.view.theme);
    const side::TPageColours c = side::PageColours(t);
    const QColor &window = t.window_color, &normal = t.page_normal_color, &font = t.page_font_normal_color;
    const QColor &silver = t.silver_color;
    // The combination tabs stand on the left in the page-tab colours; the pages between the hosted
    // views show the line colour.
    std::vector<QWidget *> hosts;
    for (const auto &row : Panels)
        for (QWidget *p : row)
            if (p)
                hosts.push_back(p);
    // %1, the line colour, paints both the stack and the selected tab, so that tab runs into its
    // page.
    side::ApplyHostPageStyle(this, QStringLiteral("TFrm_YM"), c,
                             QStringLiteral("QStackedWidget{background:%1;} QTabBar{background:%2;}"
                                            "QTabBar::tab{background:%3;color:%4;border:1px solid %5;padding:8px 4px;}"
                                            "QTabBar::tab:selected{background:%1;} QLabel{color:%4;}")
                                 .arg(c.line.name(), window.name(), normal.name(), font.name(), silver.name()),
                             hosts, {c.line, c.form, font});
}

void TFrm_YM::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    FormShow();
}

void TFrm_YM::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    if (FormShown)
        ArrangePage();
}

// The stack sizes the pages, so their resizes are watched here. Hidden pages can wait, since
// switching to one arranges it.
bool TFrm_YM::eventFilter(QObject *watched, QEvent *event)
{
    // The page of the tab on screen took its new size: its panels follow.
    if (event->type() == QEvent::Resize && FormShown && CombinationTab() >= 0 && watched == Pages[size_t(CombinationTab())])
        ArrangePage();
    return QWidget::eventFilter(watched, event);
}
