// The controls of the sector K-line window and their theme colours.
#include "kline_sector/Kxianbk.h"

#include "kline/Klinecontrols.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

// Runs in a fixed order: the spec is filled, the shared builder makes the common controls from it,
// TakeControls adopts them, and only then are the sector window's own button, panel, handlers and
// menu items attached to them.
void TFrm_KX_BK::buildControls()
{
    auto *body = new QHBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);

    kline::TKlineWindowSpec spec;
    spec.sizes = {21, 22, 229, 0};
    // Table order sets a button's position, not the number in its name: position 3 is Button_Type6
    // with "min15", position 4 is Button_Type5 with "day".
    for (const klinebk::TPeriodButton &pb : klinebk::kPeriodButtons)
        spec.periods.push_back({pb.name, pb.caption, pb.key});
    spec.periodWidth = 38;
    spec.groupWidth = 70;
    spec.zoomWidth = 22;
    spec.songti = true;
    spec.moreBarsName = "scGPGlyphButton2";
    spec.fewerBarsName = "scGPGlyphButton3";
    spec.firstGroupDown = true;
    spec.divergence = kline::SectorDivergenceSettings();
    spec.divergenceHeight = 240;
    spec.divergenceFixed = true;
    spec.indexQuote = true;
    const kline::TKlineWindowControls c = kline::BuildKlineWindow(
        this, body, core, spec, [this](int i) { PeriodButtonClick(i); }, [this](int i) { GroupButtonClick(i); });
    const kline::TKlineFrame &frame = c.frame;
    TakeControls(c);
    // PeriodButtons has exactly as many slots as kPeriodButtons has rows, so the copy fits as long
    // as the spec gets one period per row.
    std::copy(c.periodButtons.begin(), c.periodButtons.end(), PeriodButtons.begin());
    GroupButtons = c.groupButtons;

    scGPGlyphButton5 = kline::StripButton(frame.topRight, QStringLiteral("scGPGlyphButton5"), QString::fromUtf8("隐藏"),
                                          44, true);
    connect(scGPGlyphButton5, &QPushButton::clicked, this, [this] { scGPGlyphButton5Click(); });
    frame.topRightRow->addWidget(scGPGlyphButton5);
    frame.bottomRow->addStretch();

    // Starts at 1, so pane 0 gets no maximise handler here; p is captured by value, which leaves
    // each chart with its own pane number.
    for (int p = 1; p < TKlineCore::kPanes; ++p)
        core->charts[size_t(p)]->onDblClick = [this, p](TChart *) { TogglePaneMaximise(p); };

    // Feeds rightShown_ through eventFilter whenever the panel is shown or hidden.
    Panel_Right->installEventFilter(this);
    Divergence->onHelp = [this] {
        if (ctx_.openArticle)
            ctx_.openArticle("2311291222001", 600, 520);
    };
    // The panes' "?" have no article of their own: each says so rather than doing nothing.
    for (QPushButton *help : core->helpButtons)
        if (help)
            connect(help, &QPushButton::clicked, this, [this] {
                if (ctx_.openArticle)
                    ctx_.openArticle(std::string(), 0, 0);
            });
    Panel_Right_Top6 = kline::MakePanel(Panel_Right, "Panel_Right_Top6");
    auto *l6 = new QVBoxLayout(Panel_Right_Top6);
    l6->setContentsMargins(0, 0, 0, 0);
    // Stretch 1 lets this panel take up spare height in the column, while the divergence chart is
    // asked for at a fixed 240.
    frame.rightColumn->addWidget(Panel_Right_Top6, 1);

    auto item = [this](const char *name, const char *text) { return kline::AddMenuItem(PopupMenu1, name, text); };
    N1 = item("N1", "设置主图修饰符");
    connect(N1, &QAction::triggered, this, [this] { N1Click(); });
    N_Reload = item("N_Reload", "重启所有");
    connect(N_Reload, &QAction::triggered, this, [this] { N_ReloadClick(); });
    N_BK_ZBZ = item("N_BK_ZBZ", "设置指标组");
    connect(N_BK_ZBZ, &QAction::triggered, this, [this] { N_BK_ZBZClick(); });
}

// isHidden() reports the panel's own hidden state, so hiding the whole window, which also sends
// the panel a Hide event, leaves rightShown_ true.
bool TFrm_KX_BK::eventFilter(QObject *watched, QEvent *event)
{
    // Hosts hide Panel_Right in small places; the quote worker reads this copy, never the widget.
    if (watched == Panel_Right && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        rightShown_ = !Panel_Right->isHidden();
    // The event is only observed: passing it on lets the panel handle it as usual.
    return QWidget::eventFilter(watched, event);
}

void TFrm_KX_BK::ApplyTheme()
{
    // The period, group and zoom buttons sit on the window's panels: the strip style colours them.
    kline::ApplyTheme(*this, *this,
                      {"Panel_Left", "Panel_Right", "Panel_KX_Top", "Panel_Bottom", "Panel_KX_Top_Left",
                       "Panel_KX_Top_Right", "Panel_Right_Top6"},
                      ctx_.data);
    // Comes after the window-wide pass, so the group's series are recoloured last.
    core->RecolourGroupSeries();
}
