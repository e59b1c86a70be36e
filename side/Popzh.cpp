/*
 * Builds a frameless pop-up that shows three hosted views for one contract code. The constructor
 * only lays out the title bar and the panels; the first show registers the window, applies the
 * theme, places the panels and then loads the views. Later resizes only move the panels. The three
 * hosts are given the address of the same Code member, and a close shuts them before the window is
 * deleted.
 */
#include "side/Popzh.h"

#include "data/MainData.h"
#include "common/Codetable.h"
#include "shell/ViewLife.h"
#include "side/Sideform.h"
#include "widgets/Titlebar.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

const THostSpec kPopKLine{"TFrm_KX", "Frm_KX_Pop", 80, false, false, THostLoad::None, true};
const THostSpec kPopSeatDonut{"TFrm_CC_JH3", "Frm_CC_JH3_Pop", 0, false, false, THostLoad::BeforeShow, true};
const THostSpec kPopPositions{"TFrm_CC_JH", "Frm_CC_JH_Pop", 0, false, false, THostLoad::BeforeShow, true};

namespace {
QWidget *panel(QWidget *parent, const char *name, const QString &caption)
{
    auto *p = new QLabel(caption, parent);
    p->setObjectName(QString::fromLatin1(name));
    p->setAlignment(Qt::AlignCenter);
    PrepareHostPanel(p);
    return p;
}
} // namespace

TFrm_PopZH::TFrm_PopZH(const TSideContext &context, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), ctx_(context)
{
    setObjectName(QStringLiteral("Frm_PopZH"));
    resize(1100, 700);
    // Code takes the entry under "rb" as its starting value and stays as declared when the context
    // has no data.
    if (ctx_.view.data)
        Code = LookupText(ctx_.view.data->MainCodeByProduct, "rb");

    Panel_Title = new QWidget(this);
    Panel_Title->setObjectName(QStringLiteral("Panel_Title"));
    Panel_Title->setFixedHeight(26);
    Label_Form_Title = new QLabel(QStringLiteral("综合分析"), Panel_Title);
    Label_Form_Title->setObjectName(QStringLiteral("Label_Form_Title"));
    Btn_Form_Close = new QPushButton(QStringLiteral("✕"), Panel_Title);
    Btn_Form_Close->setObjectName(QStringLiteral("Btn_Form_Close"));
    Btn_Form_Close->setFixedWidth(40);
    Btn_Form_Close->setFlat(true);
    connect(Btn_Form_Close, &QPushButton::clicked, this, &QWidget::close);
    auto *t = new QHBoxLayout(Panel_Title);
    t->setContentsMargins(8, 0, 0, 0);
    t->addWidget(Label_Form_Title, 1);
    t->addWidget(Btn_Form_Close);
    new TWindowDragger(this, {Panel_Title, Label_Form_Title});

    Panel_M = new QWidget(this);
    Panel_M->setObjectName(QStringLiteral("Panel_M"));
    Panel_1 = panel(Panel_M, "Panel_1", QStringLiteral("Ostrel1"));
    Panel_2 = panel(Panel_M, "Panel_2", QStringLiteral("主力图2"));
    // The panels that host a view show the view; a caption under it would only show through
    // its gaps, as on the page combinations.
    Panel_3 = panel(Panel_M, "Panel_3", QString());
    Panel_4 = panel(Panel_M, "Panel_4", QString());
    Panel_5 = panel(Panel_M, "Panel_5", QString());
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(Panel_Title);
    l->addWidget(Panel_M, 1);
    // The five panels sit in no layout, so nothing moves them when Panel_M changes size; the
    // filter catches its Resize events and places them again.
    Panel_M->installEventFilter(this);
}

TFrm_PopZH::~TFrm_PopZH() = default;

void TFrm_PopZH::FormShow()
{
    // FormShown is set by the first call, so hiding the window and showing it again does not load
    // the views twice.
    if (!RegisterOnFirstShow(ctx_.view, this, FormShown))
        return;
    ApplyTheme();
    // The panels are placed before the views load, so each view is hosted in a panel that already
    // has its size.
    ArrangePanels();
    LoadViews();
}

void TFrm_PopZH::ArrangePanels()
{
    const int W = Panel_M->width(), H = Panel_M->height();
    Panel_1->setVisible(false);
    Panel_2->setVisible(false);
    // The right column is 220 wide with 2 pixels free at the window's edge, and the left panel
    // takes the rest. With W = 1100 and H = 674, Panel_3 spans x 2 to 878, Panel_4 starts at 878,
    // and Panel_5 runs from y 232 to 672, two pixels below Panel_4.
    Panel_3->setGeometry(2, 0, W - 224, H - 2);
    Panel_4->setGeometry(W - 222, 0, 220, 230);
    Panel_5->setGeometry(W - 222, 232, 220, H - 234);
}

void TFrm_PopZH::LoadViews()
{
    // One after the other, nothing served in between: a close or a new contract waits for the
    // loads of this one to return (each returns without waiting for the network).
    KLine.Host(kPopKLine, Panel_3, &Code);
    SeatDonut.Host(kPopSeatDonut, Panel_4, &Code);
    Positions.Host(kPopPositions, Panel_5, &Code);
}

void TFrm_PopZH::ApplyTheme()
{
    const side::TPageColours c = side::PageColours(ThemeOrBuiltIn(ctx_.view.theme));
    // %1 colours the title bar and %2 the body. The selectors match the object names set in the
    // constructor, so a renamed panel loses its background.
    side::ApplyPageStyle(this, QStringLiteral("TFrm_PopZH"), c,
                         QStringLiteral("QWidget#Panel_Title{background:%1;} QWidget#Panel_M{background:%2;}")
                             .arg(c.form.name(), c.panel.name()),
                         {Panel_Title, Panel_M});
}

void TFrm_PopZH::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    FormShow();
}

void TFrm_PopZH::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // Sizes set before the first show are ignored here, since FormShow places the panels itself.
    if (FormShown)
        ArrangePanels();
}

bool TFrm_PopZH::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Panel_M && event->type() == QEvent::Resize && FormShown)
        ArrangePanels();
    return QWidget::eventFilter(watched, event);
}

void TFrm_PopZH::closeEvent(QCloseEvent *e)
{
    // Three of these strings also stand in the host specs at the top; a name changed there must
    // change here too.
    UnregisterOnClose(ctx_.view, this,
                      {"Frm_ZLT_Pop", "Frm_OSR_Pop", "Frm_KX_Pop", "Frm_XW_JH_Pop", "Frm_CC_JH_Pop", "Frm_CC_JH3_Pop"});
    // The hosts close while Code and the panels still exist; Qt deletes the window only after this
    // event is accepted.
    KLine.Close();
    Positions.Close();
    SeatDonut.Close();
    // The main window's references are guarded pointers: they empty when this window is freed.
    setAttribute(Qt::WA_DeleteOnClose);
    e->accept();
}
