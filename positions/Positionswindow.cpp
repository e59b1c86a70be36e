/*
 * Gives the position windows their common frame, title strip and chart overlay helpers.
 * MakeTopStrip attaches a fitter to the strip; on layout events it measures the texts and applies
 * what FitTopStrip decides. TPositionsWindow registers and colours itself on its first show and
 * takes the registration back on close. The overlay helpers measure and draw with one font, so a
 * width from StripWidth suits what StripText later writes.
 */
#include "positions/Positionswindow.h"

#include "chart/Chart.h"
#include "chart/ChartCanvas.h"

#include <QCloseEvent>
#include <QEvent>
#include <QSpacerItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QFontMetrics>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

// Both colours start invalid, so the panel paints nothing of its own until SetColors is called.
TSkinPanel::TSkinPanel(const char *name, QWidget *parent, Qt::Edges sides) : QWidget(parent), frameSides(sides)
{
    setObjectName(QString::fromLatin1(name));
}

void TSkinPanel::SetColors(const QColor &fill, const QColor &frame)
{
    fillColor = fill;
    frameColor = frame;
    update();
}

void TSkinPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (fillColor.isValid())
        p.fillRect(rect(), fillColor);
    if (!frameColor.isValid() || !frameSides)
        return;
    p.setPen(frameColor);
    // QRect's right and bottom are the last pixels inside: 221 and 19 for a panel of 222 by 20, so
    // the lines fall within it.
    const QRect r = rect();
    if (frameSides & Qt::TopEdge)
        p.drawLine(r.left(), r.top(), r.right(), r.top());
    if (frameSides & Qt::BottomEdge)
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    if (frameSides & Qt::LeftEdge)
        p.drawLine(r.left(), r.top(), r.left(), r.bottom());
    if (frameSides & Qt::RightEdge)
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

// Example with help 20, caption 107, date need 50 and design 62: a room of 190 holds all 189
// pixels. At 180 the date shrinks to 50 (177 in all), at 160 the help glyph goes (157), and at 150
// the date goes too.
TTopStripFit FitTopStrip(int room, int helpWidth, int captionNeed, int dateNeed, int dateDesign)
{
    TTopStripFit fit;
    // A date wider than its design width widens the label: a need of 66 against 62 gives 66, and
    // the next step then has nothing to take back.
    fit.dateWidth = std::max(dateDesign, dateNeed);
    if (helpWidth + captionNeed + fit.dateWidth <= room)
        return fit;
    fit.dateWidth = std::min(fit.dateWidth, dateNeed);
    if (helpWidth + captionNeed + fit.dateWidth <= room)
        return fit;
    fit.help = false;
    if (captionNeed + fit.dateWidth <= room)
        return fit;
    fit.date = dateNeed == 0; // an empty date takes no room anyway
    return fit;
}

namespace {

// Shares the strip's room again whenever its width or a caption's text changes (a text change asks
// the strip for a new layout).
class TTopStripFitter : public QObject {
public:
    // The panel owns the fitter, so the fitter goes when the panel does. The spacer is kept
    // because it has to shrink along with the help glyph.
    TTopStripFitter(const TTopStrip &strip, int dateDesign, QSpacerItem *helpGap)
        : QObject(strip.Panel_Top), strip_(strip), dateDesign_(dateDesign), helpGap_(helpGap)
    {
        strip.Panel_Top->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == strip_.Panel_Top &&
            (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show))
            Fit();
        // The event is only observed; returning true would keep it from the panel.
        return false;
    }

private:
    // Each setting is written only when it differs, so a strip that already fits is left alone and
    // the changes made here do not keep asking for new layouts.
    void Fit()
    {
        QWidget *panel = strip_.Panel_Top;
        QLayout *row = panel->layout();
        if (!row)
            return;
        const QMargins m = row->contentsMargins();
        int others = 0; // the window's own buttons beside the captions
        for (int i = 0; i < row->count(); ++i) {
            // Spacers have no widget and are skipped, as are hidden buttons, which take no room.
            QWidget *w = row->itemAt(i)->widget();
            if (w && w != strip_.GPButton_help && w != strip_.Label_Top_1 && w != strip_.Label_Top_2 && !w->isHidden())
                others += std::max(w->minimumWidth(), w->minimumSizeHint().width());
        }
        // A panel 222 wide with margins of 2 and 5 and no further buttons leaves 215.
        const int room = panel->width() - m.left() - m.right() - others;
        const QFontMetrics captionFont(strip_.Label_Top_1->font()), dateFont(strip_.Label_Top_2->font());
        const QString date = strip_.Label_Top_2->text();
        // A pixel to spare each way: a text just as wide as its label is not cut by rounding.
        const int captionNeed = std::max(strip_.Label_Top_1->minimumWidth(),
                                         captionFont.horizontalAdvance(strip_.Label_Top_1->text()) + 2);
        // An empty date needs 0, not 2, because FitTopStrip takes 0 to mean that there is no date
        // to lose.
        const int dateNeed = date.isEmpty() ? 0 : dateFont.horizontalAdvance(date) + 2;
        const int helpWidth = strip_.GPButton_help->minimumWidth() + kHelpGap;
        const TTopStripFit fit = FitTopStrip(room, helpWidth, captionNeed, dateNeed, dateDesign_);
        // Equality here means the glyph is in the wrong state: hidden though wanted, or shown
        // though not. isHidden is asked because isVisible is also false while the parent is not on
        // screen.
        if (strip_.GPButton_help->isHidden() == fit.help) {
            strip_.GPButton_help->setVisible(fit.help);
            // A spacer cannot be hidden, so it is set to zero width, and the layout must be
            // invalidated to notice the new size.
            helpGap_->changeSize(fit.help ? kHelpGap : 0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
            row->invalidate();
        }
        if (strip_.Label_Top_2->isHidden() == fit.date)
            strip_.Label_Top_2->setVisible(fit.date);
        // A width that a window sets on this label itself lasts only until a fit finds another
        // one.
        if (fit.date && strip_.Label_Top_2->width() != fit.dateWidth)
            strip_.Label_Top_2->setFixedWidth(fit.dateWidth);
        const QString tip = fit.date ? QString() : date;
        if (strip_.Label_Top_1->toolTip() != tip)
            strip_.Label_Top_1->setToolTip(tip);
    }

    static constexpr int kHelpGap = 5;
    TTopStrip strip_;
    int dateDesign_;
    QSpacerItem *helpGap_;
};

} // namespace

TTopStrip MakeTopStrip(QWidget *parent, Qt::Edges frameSides, const QString &caption, int captionWidth, int dateWidth)
{
    TTopStrip s;
    s.Panel_Top = new TSkinPanel("Panel_Top", parent, frameSides);
    s.Panel_Top->setFixedHeight(20);
    auto *row = new QHBoxLayout(s.Panel_Top);
    row->setContentsMargins(2, 1, 5, 1);
    row->setSpacing(0);
    s.GPButton_help = new QPushButton(QStringLiteral("?"), s.Panel_Top);
    s.GPButton_help->setObjectName(QStringLiteral("GPButton_help"));
    s.GPButton_help->setFixedSize(15, 15);
    s.GPButton_help->setFocusPolicy(Qt::NoFocus);
    s.Label_Top_1 = new QLabel(caption, s.Panel_Top);
    s.Label_Top_1->setObjectName(QStringLiteral("Label_Top_1"));
    s.Label_Top_1->setMinimumWidth(captionWidth);
    s.Label_Top_1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    s.Label_Top_2 = new QLabel(s.Panel_Top);
    s.Label_Top_2->setObjectName(QStringLiteral("Label_Top_2"));
    s.Label_Top_2->setFixedWidth(dateWidth);
    s.Label_Top_2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    s.Label_Top_1->setFont(font);
    s.Label_Top_2->setFont(font);
    row->addWidget(s.GPButton_help);
    auto *gap = new QSpacerItem(5, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    row->addSpacerItem(gap);
    // The caption takes the spare width, which keeps the date at the right end.
    row->addWidget(s.Label_Top_1, 1);
    row->addWidget(s.Label_Top_2);
    // The fitter copies the strip's pointers, so it is created after they are all set.
    new TTopStripFitter(s, dateWidth, gap);
    return s;
}

namespace {
void setTextColor(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::ButtonText, c);
    w->setPalette(p);
}
} // namespace

void ColorTopStrip(const TTopStrip &s, const TThemeColors &t, const QColor &captionColor)
{
    s.Panel_Top->SetColors(t.form_color, t.splitter_color);
    setTextColor(s.Label_Top_1, captionColor);
    setTextColor(s.Label_Top_2, t.label_bt);
    // The button's border uses chart_title, or the text colour while chart_title is invalid.
    s.GPButton_help->setStyleSheet(
        QStringLiteral("QPushButton{color:%1;background:transparent;border:1px solid %2;"
                       "font-size:10px;padding:0}")
            .arg(t.label_bt.name(), t.chart_title.isValid() ? t.chart_title.name() : t.label_bt.name()));
}

// The context is copied, but its data and theme pointers still refer to shared objects that must
// outlive the window.
TPositionsWindow::TPositionsWindow(const TPositionsContext &context, QWidget *parent) : QWidget(parent), ctx_(context)
{
}

void ColorBottomAxis(TChart *chart, const TThemeColors &t)
{
    TChartAxis *bottom = chart->bottomAxis();
    bottom->axisPen().color = t.chart_axis_color;
    bottom->ticksPen().color = t.chart_axis_color;
    bottom->labelsFont().color = t.chart_botaxis_label_color;
    bottom->gridPen().color = t.chart_grid_color;
}

QFont OverlayFont()
{
    return QFont(QStringLiteral("宋体"), 9);
}

TCanvas *OverlayCanvas(TChart *chart, int dateCount)
{
    if (!chart->isVisible() || dateCount <= 0)
        return nullptr;
    TCanvas *c = chart->canvas();
    // Only the typeface is set; the text colour is left to the caller.
    if (c)
        c->font.font = OverlayFont();
    return c;
}

int OverlayLineHeight(const QFont &font)
{
    return QFontMetrics(font).lineSpacing() + 2;
}

void RoomText(TCanvas *c, const QRect &room, int flags, const QString &text)
{
    if (text.isEmpty())
        return;
    // TextDontClip lets a text longer than its room run on, so the room serves for alignment
    // rather than as a limit.
    QPainter *p = c->painter();
    p->setFont(c->font.font);
    p->setPen(c->font.color);
    drawChartText(p, room, flags | Qt::TextDontClip, text);
}

bool StripText(TCanvas *c, int x, int y, const QString &text, int stripRight)
{
    if (text.isEmpty())
        return false;
    // Strips too short for their lines lose the later ones rather than print them over each other
    // or below the chart's bottom.
    const QRect box(x, y, chartTextWidth(c->font.font, text), chartTextHeight(c->font.font));
    // The box measured from the text itself must be free and lie wholly inside the painter's
    // window. It is claimed before drawing, so later texts avoid it.
    if (!c->markBoxes.isFree(box) || !c->painter()->window().contains(box))
        return false;
    c->markBoxes.take(box);
    // stripRight is the last pixel of the strip, hence the + 1: x 4 and stripRight 63 give 60
    // pixels. The room stays at least 1 wide when x lies beyond the strip.
    RoomText(c, QRect(x, y, std::max(1, stripRight - x + 1), OverlayLineHeight(c->font.font)),
             Qt::AlignLeft | Qt::AlignTop, text);
    return true;
}

int StripWidth(int x, const std::vector<QString> &texts, int least)
{
    const QFont font = OverlayFont();
    int widest = 0;
    for (const QString &t : texts)
        widest = std::max(widest, chartTextWidth(font, t));
    // With x 4 and a widest text of 50 the strip needs 58, so a least of 40 gives 58 and a least
    // of 60 gives 60. If all texts are empty, least is returned.
    return std::max(least, widest == 0 ? 0 : x + widest + 4);
}

// Colouring waits for the first show because a virtual call from the base constructor would not
// reach the derived ApplyTheme.
void TPositionsWindow::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (Shown)
        return;
    RegisterOpen();
    Shown = true;
    ApplyTheme();
}

void TPositionsWindow::FillForm()
{
    QPalette p = palette();
    p.setColor(QPalette::Window, Theme().form_color);
    setPalette(p);
    // A child widget does not fill itself with its palette's Window colour unless this is set.
    setAutoFillBackground(true);
}

void TPositionsWindow::AnswerHelp(QPushButton *help)
{
    connect(help, &QPushButton::clicked, this, [this] {
        if (ctx_.openArticle)
            ctx_.openArticle(std::string(), 0, 0);
    });
}

// A window that is already listed is not listed twice, and a context without these callbacks is
// accepted.
void TPositionsWindow::RegisterOpen()
{
    if (ctx_.isOpen && ctx_.isOpen(this))
        return;
    if (ctx_.registerOpen)
        ctx_.registerOpen(this);
}

// FormClose runs first, while the window is still registered. The shown entry is removed by
// caption, so the title must still be the one it was entered under.
void TPositionsWindow::closeEvent(QCloseEvent *e)
{
    FormClose();
    if (ctx_.unregisterOpen)
        ctx_.unregisterOpen(this);
    if (ctx_.removeShown)
        ctx_.removeShown(windowTitle().toStdString());
    // Qt checks this attribute after the close event has been accepted, so setting it here is
    // early enough to free the window.
    setAttribute(Qt::WA_DeleteOnClose);
    e->accept();
}
