// The controls of the sector K-line window and their theme colours.
#include "kline_sector/Kxianbk.h"

#include "kline/Klinecontrols.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton *button(QWidget *parent, const QString &name, const QString &caption, int width = 0)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setFlat(true);
    b->setFocusPolicy(Qt::NoFocus);
    if (width > 0)
        b->setFixedWidth(width);
    QFont f = b->font();
    f.setFamily(QStringLiteral("宋体"));
    b->setFont(f);
    return b;
}

} // namespace

void TFrm_KX_BK::buildControls()
{
    auto *body = new QHBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);

    const kline::TKlineFrame frame = kline::BuildKlineFrame(this, body, core, {21, 22, 229, 0});
    Panel_Left = frame.left;
    Panel_KX_Top_Left = frame.topLeft;
    Panel_Bottom = frame.bottom;
    Panel_Right = frame.right;
    for (size_t i = 0; i < klinebk::kPeriodButtons.size(); ++i) {
        const auto &pb = klinebk::kPeriodButtons[i];
        auto *b = button(Panel_KX_Top_Left, QString::fromLatin1(pb.name), QString::fromUtf8(pb.caption), 38);
        b->setCheckable(true);
        b->setChecked(std::string_view(pb.key) == "min3");
        connect(b, &QPushButton::clicked, this, [this, i] { PeriodButtonClick(int(i)); });
        frame.topLeftRow->addWidget(b);
        PeriodButtons[i] = b;
    }
    auto *zoomOut = button(frame.topRight, QStringLiteral("scGPGlyphButton2"), QStringLiteral("-"), 22);
    auto *zoomIn = button(frame.topRight, QStringLiteral("scGPGlyphButton3"), QStringLiteral("+"), 22);
    scGPGlyphButton5 = button(frame.topRight, QStringLiteral("scGPGlyphButton5"), QString::fromUtf8("隐藏"), 44);
    connect(zoomOut, &QPushButton::clicked, this, [this] { core->ZoomIn(); });  // ten more bars
    connect(zoomIn, &QPushButton::clicked, this, [this] { core->ZoomOut(); }); // ten fewer bars
    connect(scGPGlyphButton5, &QPushButton::clicked, this, [this] { scGPGlyphButton5Click(); });
    frame.topRightRow->addWidget(zoomOut);
    frame.topRightRow->addWidget(zoomIn);
    frame.topRightRow->addWidget(scGPGlyphButton5);

    Label_M_JC = new QLabel(core->legendStrips[0]);
    Label_M_JC->setObjectName(QStringLiteral("Label_M_JC"));
    for (int p = 1; p < TKlineCore::kPanes; ++p)
        core->charts[size_t(p)]->onDblClick = [this, p](TChart *) { TogglePaneMaximise(p); };

    for (int i = 0; i < 8; ++i) {
        auto *b = button(Panel_Bottom, QStringLiteral("Button_ZBZ") + QString::number(i + 1), QString(), 70);
        b->setCheckable(true);
        b->setChecked(i == 0);
        b->hide();
        connect(b, &QPushButton::clicked, this, [this, i] { GroupButtonClick(i); });
        frame.bottomRow->addWidget(b);
        GroupButtons[size_t(i)] = b;
    }
    frame.bottomRow->addStretch();

    Panel_Right->installEventFilter(this);
    auto theme = [this]() -> const TThemeColors & { return core->Theme(); };
    QuoteBlock = new TKlineQuoteBlock(theme, Panel_Right, true);
    frame.rightColumn->addWidget(QuoteBlock);
    Divergence = new TDivergenceChart(kline::SectorDivergenceSettings(), theme, Panel_Right);
    Divergence->setFixedHeight(240);
    Divergence->onHelp = [this] {
        if (ctx_.openArticle)
            ctx_.openArticle("2311291222001", 600, 520);
    };
    frame.rightColumn->addWidget(Divergence);
    Panel_Right_Top6 = kline::MakePanel(Panel_Right, "Panel_Right_Top6");
    auto *l6 = new QVBoxLayout(Panel_Right_Top6);
    l6->setContentsMargins(0, 0, 0, 0);
    frame.rightColumn->addWidget(Panel_Right_Top6, 1);

    Panel_TS = new TKlineTipPanel(this);
    Label_TS_title = Panel_TS->Label_TS_title;
    core->tipPanel = Panel_TS;

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto item = [this](const char *name, const char *text) { return kline::AddMenuItem(PopupMenu1, name, text); };
    N1 = item("N1", "设置主图修饰符");
    connect(N1, &QAction::triggered, this, [this] { N1Click(); });
    N_Reload = item("N_Reload", "重启所有");
    connect(N_Reload, &QAction::triggered, this, [this] { N_ReloadClick(); });
    N_BK_ZBZ = item("N_BK_ZBZ", "设置指标组");
    connect(N_BK_ZBZ, &QAction::triggered, this, [this] { N_BK_ZBZClick(); });
    kline::AttachChartMenu(core->charts[0], PopupMenu1);
}

bool TFrm_KX_BK::eventFilter(QObject *watched, QEvent *event)
{
    // Hosts hide Panel_Right in small places; the quote worker reads this copy, never the widget.
    if (watched == Panel_Right && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        rightShown_ = !Panel_Right->isHidden();
    return QWidget::eventFilter(watched, event);
}

void TFrm_KX_BK::ApplyColours()
{
    // The period, group and zoom buttons sit on the window's panels: the strip style colours them.
    kline::ApplyWindowColours(*this, {core, Panel_TS, QuoteBlock, Divergence, Label_M_JC},
                              {"Panel_Left", "Panel_Right", "Panel_KX_Top", "Panel_Bottom", "Panel_KX_Top_Left",
                               "Panel_KX_Top_Right", "Panel_Right_Top6"},
                              ctx_.data);
}
