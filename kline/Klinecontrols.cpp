/*
 * Builds the widgets around a TKlineCore and colours them from its theme. BuildKlineWindow first
 * lays out the frame through BuildKlineFrame, then fills its rows with buttons whose clicks go to
 * the caller's handlers or the core, and returns plain pointers that TakeControls copies for later
 * use. The widgets belong to their Qt parents, so nothing here is deleted by hand. ApplyTheme
 * needs those parts filled in and ends in StyleStripButtons, which changes the room the captions
 * need and therefore refits the strips given to FitStripButtons. Object names tie the steps
 * together: panels, strip buttons and StripFit objects are found again by name.
 */
#include "kline/Klinecontrols.h"

#include "data/MainData.h"
#include "kline/Divergencechart.h"
#include "kline/Klinecore.h"
#include "kline/Klinequote.h"
#include "kline/Klinetip.h"

#include <QAction>
#include <QEvent>
#include <QPointer>
#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <algorithm>

namespace kline {

// The name is more than a label: ApplyTheme looks panels up by it and StyleStripButtons picks
// buttons by their parent's name. Without the auto-fill, the colour SetFill puts in the palette
// would not be painted.
QWidget *MakePanel(QWidget *parent, const char *name)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setAutoFillBackground(true);
    return w;
}

void SetTextColour(QWidget *w, const QColor &c)
{
    if (!w)
        return;
    // The live steps colour their labels at every pass: the same colours again cost no palette
    // resolution.
    const QPalette &now = w->palette();
    // Starts from whether the widget has a palette of its own. An inherited palette that happens
    // to hold the same colour does not count, since it would change with the parent's.
    bool same = w->testAttribute(Qt::WA_SetPalette);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::ButtonText})
            same = same && now.isBrushSet(g, r) && now.color(g, r) == c;
    if (same)
        return;
    QPalette p = w->palette();
    // Setting a role without a group covers active, inactive and disabled alike, the three groups
    // compared above.
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::ButtonText, c);
    w->setPalette(p);
}

void SetFill(QWidget *w, const QColor &c)
{
    // Null is accepted because ApplyTheme passes the result of findChild directly, and a window
    // may lack a named panel.
    if (!w)
        return;
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
}

// Adds widths along a row and takes the widest item of a column, calling itself for nested layouts
// and panels. Three buttons of 30, 40 and 50 with spacing 6 and side margins of 2 need 120 + 12 +
// 4 = 136. A widget that `shown` rejects is skipped before it is counted, so its spacing goes too.
int RowNeed(const QLayout *layout, const std::function<bool(const QWidget *)> &shown)
{
    if (!layout)
        return 0;
    const QMargins m = layout->contentsMargins();
    const auto *box = qobject_cast<const QBoxLayout *>(layout);
    // A layout that is not a box layout is measured as a row without spacing.
    const bool across = !box || box->direction() == QBoxLayout::LeftToRight || box->direction() == QBoxLayout::RightToLeft;
    int need = 0, items = 0;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        int w = 0;
        if (QWidget *widget = item->widget()) {
            if (!shown(widget))
                continue;
            // A button keeps its caption's room (its minimum, else its size hint); a panel, its row's.
            if (widget->layout() && !qobject_cast<QPushButton *>(widget))
                w = std::max(widget->minimumWidth(), RowNeed(widget->layout(), shown));
            else
                w = widget->minimumWidth() > 0 ? widget->minimumWidth() : widget->sizeHint().width();
        } else if (const QLayout *inner = item->layout()) {
            w = RowNeed(inner, shown);
        } else if (item->isEmpty()) {
            continue; // a stretch takes no room and no spacing
        } else {
            w = item->minimumSize().width();
        }
        need = across ? need + w : std::max(need, w);
        ++items;
    }
    const int spacing = box ? std::max(0, box->spacing()) : 0;
    return need + (across && items > 1 ? spacing * (items - 1) : 0) + m.left() + m.right();
}

namespace {

// Watches one strip and hides or shows its droppable buttons as the room changes. It is a child of
// the strip and dies with it. The class has no Q_OBJECT, so StyleStripButtons finds it by object
// name and a dynamic_cast.
class StripFit : public QObject {
public:
    StripFit(QWidget *strip, std::vector<QWidget *> dropOrder) : QObject(strip), strip_(strip)
    {
        setObjectName(QStringLiteral("StripFit"));
        for (QWidget *w : dropOrder)
            order_.emplace_back(w);
        strip->installEventFilter(this);
    }

    void fit()
    {
        // Showing or hiding a button can resize the strip and bring an event back here; the flag
        // stops that nested run.
        if (!strip_->layout() || fitting_)
            return;
        fitting_ = true;
        std::vector<QWidget *> dropped;
        // Droppable buttons are judged by the list being built, not by their present state, so
        // each pass starts with all of them in and can bring them back. The others count unless
        // explicitly hidden; isHidden, unlike isVisible, also gives the right answer before the
        // window is first shown.
        auto shown = [&](const QWidget *w) {
            for (const QPointer<QWidget> &d : order_)
                if (d == w)
                    return std::find(dropped.begin(), dropped.end(), w) == dropped.end();
            return !w->isHidden();
        };
        const int room = strip_->width();
        // Measures again before each drop. With a need of 130, no spacing and buttons of 20 and 25
        // in the order, a room of 112 drops the first (110 fits) and keeps the second; a room of
        // 100 drops both (85).
        for (const QPointer<QWidget> &d : order_) {
            if (!d || RowNeed(strip_->layout(), shown) <= room)
                continue;
            // A checked button stays so that the current choice remains visible, and the loop
            // tries the next one. The strip can therefore still be too wide when the list runs
            // out.
            auto *button = qobject_cast<QPushButton *>(d.data());
            if (button && button->isChecked())
                continue;
            dropped.push_back(d);
        }
        // Visibility is applied once the choice is complete. It covers the whole drop order, so a
        // listed button hidden elsewhere is shown again by the next fit that has room for it.
        for (const QPointer<QWidget> &d : order_)
            if (d)
                d->setVisible(std::find(dropped.begin(), dropped.end(), d.data()) == dropped.end());
        fitting_ = false;
    }

    // On a resize the strip already has its new width when the filter runs. Style and font changes
    // count because they alter the size hints RowNeed reads. Returning false lets the strip handle
    // the event as well.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == strip_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
                                  event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange))
            fit();
        return false;
    }

private:
    QWidget *strip_;
    // Guarded pointers: a button deleted before its strip turns null and is passed over.
    std::vector<QPointer<QWidget>> order_;
    bool fitting_ = false;
};

} // namespace

void FitStripButtons(QWidget *strip, std::vector<QWidget *> dropOrder)
{
    if (!strip)
        return;
    // Call this once per strip: a second call adds another StripFit beside the first, and both
    // would set visibility.
    auto *fit = new StripFit(strip, std::move(dropOrder));
    fit->fit();
}

// Restyles the buttons that exist at the time of the call; one added later keeps StripButton's
// plain look until the next call.
void StyleStripButtons(QWidget &window, const TThemeColors &t)
{
    const QString rule = QStringLiteral(
                             "QPushButton { color: %1; background: transparent; border: none; padding: 0px 3px; }"
                             "QPushButton:checked { color: %2; background: %1; }"
                             "QPushButton:hover:!checked { border: 1px solid %3; }")
                             .arg(t.label_bt.name(), t.form_color.name(), t.chart_grid_color.name());
    // Goes by the direct parent alone, so a button placed straight on the window or inside an
    // unnamed container is left as it is.
    for (QPushButton *b : window.findChildren<QPushButton *>()) {
        const QObject *parent = b->parent();
        if (!parent ||
            (parent->objectName() != QLatin1String("Panel_Title") &&
             !parent->objectName().startsWith(QLatin1String("Panel_"))) ||
            parent->objectName().startsWith(QLatin1String("Panel_Lab_")) ||
            parent->objectName() == QLatin1String("Panel_Top_BL"))
            continue; // the panes' and the divergence chart's glyphs colour themselves
        SetTextColour(b, t.label_bt);
        b->setStyleSheet(rule);
        // A button the layout sizes keeps room for its caption, the rule's padding and its hover
        // frame, and not a pixel more: a K-line on a composite page is narrow, and a strip whose
        // buttons together ask for more than it has cuts its last one. The caption's room is its
        // size as the button draws it, which may be a pixel wider than its advance ("15分" under
        // the pointer lost its last pixel to the hover frame).
        if (b->minimumWidth() != b->maximumWidth())
            b->setMinimumWidth(b->fontMetrics().size(Qt::TextShowMnemonic, b->text()).width() + 2 * 3 + 2);
        // The height is only ever raised: a later, smaller font keeps the earlier minimum, while
        // the width above is set anew on each call.
        b->setMinimumHeight(std::max(b->minimumHeight(), b->fontMetrics().height() + 4));
    }
    // The captions' room changed with the rule: strips that fit their buttons fit them again.
    for (QObject *o : window.findChildren<QObject *>(QStringLiteral("StripFit")))
        if (auto *fit = dynamic_cast<StripFit *>(o))
            fit->fit();
}

TKlineFrame BuildKlineFrame(QWidget *window, QBoxLayout *body, TKlineCore *core, const TKlineFrameSizes &sizes)
{
    TKlineFrame f;
    f.left = MakePanel(window, "Panel_Left");
    auto *left = new QVBoxLayout(f.left);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    // The left side has the stretch and the right column a fixed width, so extra window width goes
    // to the charts.
    body->addWidget(f.left, 1);

    f.top = MakePanel(f.left, "Panel_KX_Top");
    f.top->setFixedHeight(sizes.topHeight);
    f.topRow = new QHBoxLayout(f.top);
    f.topRow->setContentsMargins(2, 0, 2, 0);
    f.topLeft = MakePanel(f.top, "Panel_KX_Top_Left");
    f.topLeftRow = new QHBoxLayout(f.topLeft);
    f.topLeftRow->setContentsMargins(0, 0, 0, 0);
    if (sizes.stripSpacing >= 0)
        f.topLeftRow->setSpacing(sizes.stripSpacing);
    f.topRight = MakePanel(f.top, "Panel_KX_Top_Right");
    f.topRightRow = new QHBoxLayout(f.topRight);
    f.topRightRow->setContentsMargins(0, 0, 0, 0);
    f.topRow->addWidget(f.topLeft);
    f.topRow->addStretch();
    f.topRow->addWidget(f.topRight);
    left->addWidget(f.top);

    // Panel_Left owns the core from here on and destroys it with itself, whatever parent it had
    // before.
    core->setParent(f.left);
    left->addWidget(core, 1);

    f.bottom = MakePanel(f.left, "Panel_Bottom");
    f.bottom->setFixedHeight(sizes.bottomHeight);
    f.bottomRow = new QHBoxLayout(f.bottom);
    f.bottomRow->setContentsMargins(2, 0, 2, 0);
    if (sizes.stripSpacing >= 0)
        f.bottomRow->setSpacing(sizes.stripSpacing);
    left->addWidget(f.bottom);

    f.right = MakePanel(window, "Panel_Right");
    f.right->setFixedWidth(sizes.rightWidth);
    f.rightColumn = new QVBoxLayout(f.right);
    f.rightColumn->setContentsMargins(0, 0, 0, 0);
    f.rightColumn->setSpacing(0);
    body->addWidget(f.right);
    return f;
}

// A positive width sets minimum and maximum alike, and by that equality StyleStripButtons knows to
// leave the width alone. With 0 the button gets a minimum from its caption there.
QPushButton *StripButton(QWidget *parent, const QString &name, const QString &caption, int width, bool songti)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setFlat(true);
    // The strip's look before the theme colours it (StyleStripButtons): caption and padding, no
    // frame. The window's first layout then asks for the room of the styled strip, not for the
    // style's wide buttons, and a floating K-line opens at the size it is given.
    b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; padding: 0px 3px; }"));
    if (width > 0)
        b->setFixedWidth(width);
    // The keyboard stays with the chart: after a click on a period its arrow keys still step the
    // crosshair, instead of walking a focus frame along the strip.
    b->setFocusPolicy(Qt::NoFocus);
    if (songti) {
        QFont f = b->font();
        f.setFamily(QStringLiteral("宋体"));
        b->setFont(f);
    }
    return b;
}

namespace {
// Passes the length along because a string_view need not end in a null character.
QString fromView(std::string_view v)
{
    return QString::fromUtf8(v.data(), qsizetype(v.size()));
}
} // namespace

// The core must come with its panes built, as its constructor leaves them: the name label, the tip
// panel and the menu attach to pane 0. The handlers are copied into the connections, so the
// function objects may go after the call, but what they refer to must live as long as the window.
TKlineWindowControls BuildKlineWindow(QWidget *window, QBoxLayout *body, TKlineCore *core, const TKlineWindowSpec &spec,
                                      const std::function<void(int)> &onPeriod, const std::function<void(int)> &onGroup)
{
    TKlineWindowControls w;
    w.frame = BuildKlineFrame(window, body, core, spec.sizes);
    const TKlineFrame &f = w.frame;
    for (size_t i = 0; i < spec.periods.size(); ++i) {
        const TKlineButtonSpec &pb = spec.periods[i];
        QPushButton *b = StripButton(f.topLeft, fromView(pb.name), fromView(pb.caption), spec.periodWidth, spec.songti);
        b->setCheckable(true);
        // Checking a button in code does not emit clicked, so onPeriod does not run for the
        // starting period. Nothing here makes the row exclusive either; releasing the previous
        // button is left to the window.
        b->setChecked(pb.key == "min3");
        QObject::connect(b, &QPushButton::clicked, window, [onPeriod, i] { onPeriod(int(i)); });
        f.topLeftRow->addWidget(b);
        w.periodButtons.push_back(b);
    }
    w.moreBars = StripButton(f.topRight, fromView(spec.moreBarsName), QStringLiteral("-"), spec.zoomWidth, spec.songti);
    w.fewerBars = StripButton(f.topRight, fromView(spec.fewerBarsName), QStringLiteral("+"), spec.zoomWidth, spec.songti);
    // ZoomIn extends the bottom axis and so shows more bars, which is why it sits behind "-"
    // despite its name.
    QObject::connect(w.moreBars, &QPushButton::clicked, core, [core] { core->ZoomIn(); });
    QObject::connect(w.fewerBars, &QPushButton::clicked, core, [core] { core->ZoomOut(); });
    f.topRightRow->addWidget(w.moreBars);
    f.topRightRow->addWidget(w.fewerBars);

    w.name = new QLabel(core->legendStrips[0]);
    w.name->setObjectName(QStringLiteral("Label_M_JC"));

    for (int i = 0; i < 8; ++i) {
        QPushButton *b = StripButton(f.bottom, QStringLiteral("Button_ZBZ") + QString::number(i + 1), QString(),
                                     spec.groupWidth, spec.songti);
        b->setCheckable(true);
        b->setChecked(spec.firstGroupDown && i == 0);
        // Names count from 1 and handler indexes from 0: Button_ZBZ1 calls onGroup(0). A hidden
        // button takes no room in the row, neither in the layout nor in RowNeed.
        b->hide();
        QObject::connect(b, &QPushButton::clicked, window, [onGroup, i] { onGroup(i); });
        f.bottomRow->addWidget(b);
        w.groupButtons[size_t(i)] = b;
    }

    // The explicit reference return matters: without it the lambda would return a copy of the
    // colours. Reading through the core on each call gives the quote block and the divergence
    // chart its current theme.
    auto theme = [core]() -> const TThemeColors & { return core->Theme(); };
    w.quote = new TKlineQuoteBlock(theme, f.right, spec.indexQuote);
    f.rightColumn->addWidget(w.quote);
    w.divergence = new TDivergenceChart(spec.divergence, theme, f.right);
    if (spec.divergenceFixed) {
        w.divergence->setFixedHeight(spec.divergenceHeight);
        f.rightColumn->addWidget(w.divergence);
    } else {
        w.divergence->setMinimumHeight(spec.divergenceHeight);
        f.rightColumn->addWidget(w.divergence, 1);
    }

    w.tip = new TKlineTipPanel(window, core->charts[0]);
    core->tipPanel = w.tip;
    w.menu = new QMenu(window);
    w.menu->setObjectName(QStringLiteral("PopupMenu1"));
    AttachChartMenu(core->charts[0], w.menu);
    return w;
}

// The label sits in no layout, so it is sized and moved by hand. Set and size the pane's title
// first, and call this again when the title changes, or the name keeps its old place.
void PlaceNameLabel(TKlineCore &core, QLabel *name, const QString &text)
{
    name->setText(text);
    name->adjustSize();
    // As high as its strip: a Chinese name needs the taller glyphs of the fallback face.
    name->resize(name->width() + 5, name->parentWidget() ? name->parentWidget()->height() : name->height());
    // QRect's right() is the last pixel inside. A title at x 4 and 40 wide ends at 43, so the name
    // starts at 49 with five pixels between them.
    name->move(core.titleLabels[0]->geometry().right() + 6, 0);
}

// Copies pointers without taking ownership. `core` is not among them and must be set separately
// before SetShown or ApplyTheme; the tip panel must exist, since its title label is read here.
void TKlineWindowParts::TakeControls(const TKlineWindowControls &c)
{
    Panel_Left = c.frame.left;
    Panel_KX_Top_Left = c.frame.topLeft;
    Panel_Bottom = c.frame.bottom;
    Panel_Right = c.frame.right;
    Label_M_JC = c.name;
    QuoteBlock = c.quote;
    Divergence = c.divergence;
    Panel_TS = c.tip;
    Label_TS_title = c.tip->Label_TS_title;
    PopupMenu1 = c.menu;
}

void TKlineWindowParts::SetShown(bool shown)
{
    // Despite its name the flag is no one-way latch: SetShown(false) clears it again.
    core->shownOnce = shown;
    Divergence->shown = shown;
}

// Needs the core and the parts it colours to be set, as they are used without a check. A panel
// name the window does not have is skipped.
void ApplyTheme(QWidget &window, const TKlineWindowParts &parts, std::initializer_list<const char *> panels,
                const TMainData *data)
{
    TKlineCore &core = *parts.core;
    const TThemeColors &t = core.Theme();
    window.setAutoFillBackground(true);
    SetFill(&window, t.form_color);
    for (const char *n : panels)
        SetFill(window.findChild<QWidget *>(QString::fromLatin1(n)), t.form_color);
    core.setAutoFillBackground(true);
    SetFill(&core, t.form_color);
    for (QWidget *s : core.legendStrips)
        SetFill(s, t.form_color);
    SetFill(core.Label_X, t.panel_color);
    SetFill(core.Label_Y, t.panel_color);
    SetTextColour(core.Label_X, t.label_bt);
    SetTextColour(core.Label_Y, t.label_bt);
    parts.Panel_TS->ApplyTheme(t.form_color, t.chart_title2, t.tableview_content_up);
    // Missing data or a scale of zero or less counts as 1.0. The scale sizes the bottom axis'
    // label area, 16 pixels at 1.0 and 24 at 1.5, so a zero would leave the labels no room.
    core.ApplyPaneTheme(data && data->ScreenScale > 0 ? data->ScreenScale : 1.0);
    parts.QuoteBlock->ApplyTheme();
    SetTextColour(parts.Label_M_JC, t.label_bt);
    parts.Divergence->ApplyTheme();
    StyleStripButtons(window, t);
}

// The name is read as Latin-1 and must stay plain ASCII to be safe from misreading, while the text
// may be Chinese in UTF-8. The menu owns the action; the caller connects it.
QAction *AddMenuItem(QMenu *menu, const char *name, const char *utf8Text)
{
    QAction *a = menu->addAction(QString::fromUtf8(utf8Text));
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

void AttachChartMenu(QWidget *chart, QMenu *menu)
{
    // With this policy Qt emits the signal connected below instead of calling the chart's own
    // context menu handler. The position arrives in chart coordinates and popup wants screen ones,
    // hence the mapping. popup also returns at once, so chosen items are handled through their
    // actions.
    chart->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(chart, &QWidget::customContextMenuRequested, menu,
                     [chart, menu](const QPoint &p) { menu->popup(chart->mapToGlobal(p)); });
}

} // namespace kline
