// The controls of the K-line window and their theme colours.
#include "kline/Kxian.h"

#include "data/MainData.h"
#include "kline/Klineperiods.h"
#include "kline/Divergencechart.h"
#include "kline/Klinecontrols.h"
#include "kline/Klinetip.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QLabel *label(QWidget *parent, const char *name, const char *utf8Text = "")
{
    auto *l = new QLabel(QString::fromUtf8(utf8Text), parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QPushButton *button(QWidget *parent, const QString &name, const QString &caption)
{
    return kline::StripButton(parent, name, caption);
}

} // namespace

// Builds the window from top to bottom: title strip, the shared K-line frame, this window's extra
// buttons, the tick list and the popup menu. The core, QuoteBlock, Divergence and PopupMenu1 are
// dereferenced on the way without a null test, so each must be set by the time it is used.
void TFrm_KX::buildControls()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    Panel_Title = kline::MakePanel(this, "Panel_Title");
    Panel_Title->setFixedHeight(28);
    auto *tl = new QHBoxLayout(Panel_Title);
    tl->setContentsMargins(6, 0, 2, 0);
    Label_Form_Title = label(Panel_Title, "Label_Form_Title", "K线");
    tl->addWidget(Label_Form_Title);
    tl->addStretch();
    auto *close = button(Panel_Title, QStringLiteral("Btn_Form_Close"), QStringLiteral("×"));
    connect(close, &QPushButton::clicked, this, [this] { this->close(); });
    tl->addWidget(close);
    // A hidden widget takes no room in a Qt layout, so the body fills the whole window until the
    // strip is shown.
    Panel_Title->hide();
    root->addWidget(Panel_Title);

    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    root->addLayout(body, 1);

    kline::TKlineWindowSpec spec;
    spec.sizes = {28, 26, 250};
    for (const kline::TPeriodButton &pb : kline::kPeriodButtons)
        spec.periods.push_back({pb.buttonName, pb.caption, pb.key});
    spec.moreBarsName = "btn_ZoomIn";
    spec.fewerBarsName = "btn_ZoomOut";
    const kline::TKlineWindowControls c = kline::BuildKlineWindow(
        this, body, core, spec, [this](int i) { PeriodButtonClick(i); }, [this](int i) { GroupButtonClick(i); });
    const kline::TKlineFrame &frame = c.frame;
    TakeControls(c);
    // std::copy does not check the target's size: periodButtons must have room for as many buttons
    // as the builder returns.
    std::copy(c.periodButtons.begin(), c.periodButtons.end(), periodButtons.begin());
    groupButtons = c.groupButtons;

    frame.topLeftRow->addWidget(button(Panel_KX_Top_Left, QStringLiteral("Button_Top_Left7"), QString::fromUtf8("更多")));
    auto *qxbk = button(frame.top, QStringLiteral("scGPGlyphButton_qxbk"), QString::fromUtf8("隐藏"));
    qxbk->setToolTip(QString::fromUtf8("隐藏品种晴雨表"));
    // Inserting at the index of topRight puts the button directly to the left of that panel.
    frame.topRow->insertWidget(frame.topRow->indexOf(frame.topRight), qxbk);
    auto *hide = button(frame.topRight, QStringLiteral("btn_HideRight"), QStringLiteral(">"));
    hide->setToolTip(QString::fromUtf8("显示/隐藏行情信息"));
    connect(hide, &QPushButton::clicked, this, [this] { btn_HideRightClick(); });
    frame.topRightRow->addWidget(hide);
    // On a narrow window (a combined page's column, the smallest main window) the strip keeps what
    // fits: "更多" (no action of its own) leaves first, then the periods folded from others and the
    // rarer ones; 3分 and 日, the zoom buttons and the column's switch stay.
    std::vector<QWidget *> dropOrder{findChild<QWidget *>(QStringLiteral("Button_Top_Left7"))};
    // The buttons are found by object name, so a button renamed in the period table has to be
    // renamed here too; findChild returns null for a name it does not know. The order of the names
    // is the order in which the buttons give way.
    for (const char *name : {"Button_Type2", "Button_Type5", "Button_Type7", "Button_Type1", "Button_Type6", "Button_Type4"})
        dropOrder.push_back(findChild<QWidget *>(QString::fromLatin1(name)));
    dropOrder.push_back(qxbk);
    kline::FitStripButtons(frame.top, std::move(dropOrder));

    // These members, and the four taken from the quote block and the divergence chart below, are
    // second pointers to existing controls; no new ones are made.
    Label_X = core->Label_X;
    Label_Y = core->Label_Y;
    frame.bottomRow->addWidget(button(Panel_Bottom, QStringLiteral("Button_ZBZ_Set"), QString::fromUtf8("管理组")));
    frame.bottomRow->addStretch();

    Label_Code = QuoteBlock->Label_Code;
    Label_FullName = QuoteBlock->Label_FullName;
    Chart_BL = Divergence->Chart_BL;
    Label_M_Title_BL = Divergence->Label_M_Title_BL;
    // The list receives a function instead of a set of colours, so each call reads the theme the
    // core holds at that moment.
    TreeList1 = new TKlineTickList([this]() -> const TThemeColors & { return core->Theme(); }, Panel_Right);
    frame.rightColumn->addWidget(TreeList1, 1);

    auto item = [this](const char *name, const char *text) { return kline::AddMenuItem(PopupMenu1, name, text); };
    N7 = item("N7", "重新获取数据");
    item("N8", "设置主图修饰符");
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N6"));
    N_YLZC = item("N_YLZC", "显示智能压力支撑位");
    N_YLZC->setCheckable(true);
    // The tick is set before the signal is connected, so building the menu neither writes
    // showLevels nor redraws the chart. The starting value of showLevels therefore has to agree
    // with this tick.
    N_YLZC->setChecked(true);
    connect(N_YLZC, &QAction::toggled, this, [this](bool on) {
        core->showLevels = on;
        core->charts[0]->invalidate();
    });
    N_HJFG = item("N_HJFG", "显示黄金线");
    N_HJFG->setCheckable(true);
    connect(N_HJFG, &QAction::toggled, this, [this](bool on) { ShowGoldLines(on); });
    N_Reload = item("N_Reload", "重启所有");
    // The action is connected although the menu does not show it; making it visible is enough to
    // offer it.
    N_Reload->setVisible(false);
    connect(N_Reload, &QAction::triggered, this, &TFrm_KX::N_ReloadClick);
    QMenu *groups = PopupMenu1->addMenu(QString::fromUtf8("指标组"));
    // addMenu returns the submenu, while its entry in the parent menu is the menuAction, so the
    // object name goes on that action as with the plain entries.
    groups->menuAction()->setObjectName(QStringLiteral("N2"));
    groups->addAction(QString::fromUtf8("管理指标组"))->setObjectName(QStringLiteral("N3"));
    groups->addAction(QString::fromUtf8("保存当前指标组"))->setObjectName(QStringLiteral("N1"));
    QMenu *zx = PopupMenu1->addMenu(QString::fromUtf8("加入自选"));
    zx->menuAction()->setObjectName(QStringLiteral("N_AddZX"));
    const char *zxNames[] = {"加入自选一", "加入自选二", "加入自选三", "加入自选四", "加入自选五"};
    // The object names count from 1 while i counts from 0: N_ZX1 to N_ZX5.
    for (int i = 0; i < 5; ++i)
        zx->addAction(QString::fromUtf8(zxNames[i]))->setObjectName(QStringLiteral("N_ZX") + QString::number(i + 1));
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N4"));
    item("N5", "观看本功能视频教程");
    item("N9", "查看本功能文字版教程");
}

// Must run after buildControls, because the title label, the tick list and the core are used
// without a null test. The shared routine colours the named panels first, then the parts special
// to this window follow, and the indicator series come last.
void TFrm_KX::ApplyTheme()
{
    kline::ApplyTheme(*this, *this,
                      {"Panel_Left", "Panel_Right", "Panel_KX_Top", "Panel_Bottom", "Panel_KX_Top_Left", "Panel_KX_Top_Right"},
                      ctx_.data);
    // The free-standing window's title strip, which the theme set names no colours for.
    kline::SetFill(Panel_Title, core->Theme().form_color);
    kline::SetTextColour(Label_Form_Title, core->Theme().label_bt);
    TreeList1->ApplyTheme();
    core->RecolourGroupSeries();
}
