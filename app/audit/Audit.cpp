#include "app/audit/Audit.h"

#include "app/audit/Allowances.h"
#include "app/audit/Onscreen.h"
#include "app/audit/Pixels.h"
#include "app/audit/TextMeasure.h"
#include "app/audit/Windowground.h"
#include "chart/Chart.h"
#include "chart/ChartSeries.h"
#include "chart/TextRecorder.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QJsonArray>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <set>

namespace vt::audit {

const char *kindName(FaultKind kind)
{
    switch (kind) {
    case FaultKind::Cut: return "cut";
    case FaultKind::Collision: return "collision";
    case FaultKind::Contrast: return "contrast";
    case FaultKind::Theme: return "theme";
    case FaultKind::Window: return "window";
    case FaultKind::Blank: return "blank";
    case FaultKind::Control: return "control";
    case FaultKind::Stale: return "stale";
    }
    return "?";
}

namespace {

double monotonicMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

constexpr double kTextContrast = 4.5;
constexpr double kLineContrast = 3.0;

// A window a trader can move, close and stack: not a menu, tip or other pop-up.
bool isRealWindow(const QWidget *w)
{
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool;
}

QString hexOf(const QColor &c) { return c.name(QColor::HexRgb); }

QString ratioText(double ratio, const QColor &fg, const QColor &bg)
{
    return QStringLiteral("contrast %1:1 (%2 on %3)").arg(ratio, 0, 'f', 1).arg(hexOf(fg), hexOf(bg));
}

// "GridView PageViewer_Main/Frm_BB/cxGrid1": the class, then the named parents down to it.
QString widgetPath(const QWidget *w)
{
    if (!w)
        return QString();
    QStringList names;
    for (const QWidget *p = w; p; p = p->isWindow() ? nullptr : p->parentWidget()) {
        const QString n = p->objectName();
        if (!n.isEmpty() && !n.startsWith(QLatin1String("qt_")))
            names.prepend(n);
        else if (p == w)
            names.prepend(QString());
    }
    if (!names.isEmpty() && names.front().isEmpty())
        names.removeFirst();
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + names.join(QLatin1Char('/'));
}

Fault makeFault(FaultKind kind, const QWidget *owner, const QRect &inTop, const QString &text, const QString &detail)
{
    Fault f;
    f.kind = kind;
    f.owner = owner;
    const QWidget *top = owner ? owner->window() : nullptr;
    if (top) {
        f.window = top->windowTitle();
        f.windowName = top->objectName();
        f.rect = QRect(top->mapToGlobal(inTop.topLeft()), inTop.size());
        if (top->internalWinId()) {
            f.win = QString::number(top->internalWinId());
            f.inWindow = inTop.topLeft();
        }
    }
    f.widget = widgetPath(owner);
    f.text = text;
    f.detail = detail;
    return f;
}

// One text as the reader meets it, in its window's coordinates.
struct Seen {
    QString text;
    QString whole; // recorded and shortened on purpose: the text before
    QRect rect;  // the whole text
    QRect area;  // what of its room is on screen
    const QWidget *owner = nullptr;
    bool fits = true;
    bool elided = false;
    bool recorded = false;
    QSize need;
    QRect room;
    QColor color; // recorded: the pen it was drawn with
    DrawnRole role = DrawnRole::Text;
    size_t order = 0; // recorded: its place among the texts of the drawing, for what was drawn over it
    const QWidget *coveredBy = nullptr; // a widget stacked over its own that hides a part of it
    QRect shown() const { return rect & area; }
};

bool isItemViewPart(const QWidget *w)
{
    for (const QWidget *p = w; p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView *>(p))
            return true;
    return false;
}

// A shortened text whose whole matters: a number or code, a header, a name in a list without a
// tip that shows it whole.
bool wholeMatters(const Seen &t)
{
    // Judged by the whole text where the shortened one is known: "主力PK散户 30分" shortened to
    // "主力P…" lost the number that tells it from its neighbour.
    static const QRegularExpression digits(QStringLiteral("\\d"));
    if (t.text.contains(digits) || t.whole.contains(digits))
        return true;
    for (const QWidget *p = t.owner; p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const QHeaderView *>(p))
            return true;
    return isItemViewPart(t.owner) && t.owner->toolTip().isEmpty();
}

// The scroll area a text's room is cut by, when its scroll bar reaches the rest.
bool scrollsIntoView(const Seen &t, const QWidget *top)
{
    for (const QWidget *p = t.owner; p && p != top; p = p->parentWidget()) {
        auto *area = qobject_cast<const QAbstractScrollArea *>(p);
        if (!area)
            continue;
        const QRect port(area->viewport()->mapTo(top, QPoint(0, 0)), area->viewport()->size());
        const bool across = t.rect.left() < port.left() || t.rect.right() > port.right();
        const bool down = t.rect.top() < port.top() || t.rect.bottom() > port.bottom();
        if (!across && !down)
            continue;
        const QScrollBar *h = area->horizontalScrollBar(), *v = area->verticalScrollBar();
        const bool reach = (!across || (h && h->maximum() > h->minimum() && h->isVisible())) &&
                           (!down || (v && v->maximum() > v->minimum() && v->isVisible()));
        // A header scrolls with its table, whose scroll bars reach the rest: look further out.
        if (reach)
            return true;
    }
    return false;
}

// The nearest widget between a text's owner and its window that cuts it.
const QWidget *cutBy(const Seen &t, const QWidget *top)
{
    for (const QWidget *p = t.owner; p; p = p == top ? nullptr : p->parentWidget()) {
        const QRect r(p->mapTo(top, QPoint(0, 0)), p->size());
        if (!r.contains(t.rect))
            return p;
    }
    return nullptr;
}

struct WindowShot {
    QWidget *top = nullptr;
    Pixels pixels;
    std::vector<Seen> texts;
};

class Auditor {
public:
    explicit Auditor(const Options &o) : options_(o) {}

    Report run()
    {
        QElapsedTimer timer;
        timer.start();
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || w->windowType() == Qt::ToolTip || w->windowType() == Qt::Desktop ||
                w->size().isEmpty())
                continue;
            shots_.push_back(WindowShot{w, {}, {}});
            if (isRealWindow(w))
                ++report_.windows;
        }
        // Before the fresh renders below: what the screen shows now, against a fresh paint.
        for (WindowShot &s : shots_)
            checkStale(s);
        // One render of each window: its pixels, and every text the chart layer and the grid
        // kit draw while it renders.
        TextLayoutRecorder::start();
        for (WindowShot &s : shots_)
            s.pixels = Pixels(s.top->grab());
        TextLayoutRecorder::stop();
        drawn_ = TextLayoutRecorder::texts();
        marks_ = TextLayoutRecorder::marks();
        overlays_ = TextLayoutRecorder::overlays();
        for (const DrawnText &d : drawn_)
            reporting_.insert(d.owner);
        for (const QWidget *w : TextLayoutRecorder::claimed())
            reporting_.insert(w);
        for (WindowShot &s : shots_) {
            gatherTexts(s);
            report_.texts += int(s.texts.size());
            checkCuts(s);
            checkScrolledOut(s);
            checkCollisions(s);
            checkSeriesUnderTexts(s);
            checkOverlays(s);
            checkContrast(s);
            checkBlank(s);
            for (const auto &found : {checkTitleStripGround(s.top, s.pixels, options_),
                                      checkMostlyBlank(s.top, s.pixels, options_)})
                for (const WindowFinding &f : found)
                    add(f.kind, f.owner, f.inTop, f.text, f.detail);
        }
        checkWindows();
        checkTheme();
        for (Fault &f : found_) {
            f.reason = allowance(f);
            (f.reason.isEmpty() ? report_.faults : report_.allowed).push_back(f);
        }
        report_.ms = double(timer.nsecsElapsed()) / 1e6;
        return report_;
    }

private:
    void add(FaultKind kind, const QWidget *owner, const QRect &inTop, const QString &text, const QString &detail)
    {
        found_.push_back(makeFault(kind, owner, inTop, text, detail));
    }

    // Every grid's cells and captions as the screen shows them equal a fresh paint of the grid.
    void checkStale(const WindowShot &s)
    {
        for (QTableView *grid : s.top->findChildren<QTableView *>()) {
            if (!grid->isVisible())
                continue;
            for (QWidget *part : {grid->viewport(), grid->horizontalHeader()->viewport()}) {
                if (!part->isVisible())
                    continue;
                const OnscreenDiff d = diffOnscreen(part);
                if (d.pixels == 0)
                    continue;
                const QRect inTop(part->mapTo(s.top, d.rect.topLeft()), d.rect.size());
                add(FaultKind::Stale, grid, inTop, QString(),
                    QStringLiteral("%1 pixels of the %2 differ from a fresh paint")
                        .arg(d.pixels)
                        .arg(part == grid->viewport() ? QStringLiteral("cells") : QStringLiteral("captions")));
            }
        }
    }

    void gatherTexts(WindowShot &s)
    {
        QWidget *top = s.top;
        for (size_t k = 0; k < drawn_.size(); ++k) {
            const DrawnText &d = drawn_[k];
            QRect visible;
            if (!d.owner || d.owner->window() != top || !visibleRect(d.owner, top, visible))
                continue;
            const QPoint at = d.owner->mapTo(top, QPoint(0, 0));
            Seen t;
            t.text = d.text;
            t.rect = d.rect.translated(at);
            t.room = d.area.translated(at);
            t.area = t.room & visible;
            t.owner = d.owner;
            t.elided = d.elided;
            t.whole = d.whole;
            t.recorded = true;
            t.color = d.color;
            t.role = d.role;
            t.order = k;
            t.need = d.rect.size();
            // A repaint of the same text in the same place is one text.
            const bool again = std::any_of(s.texts.begin(), s.texts.end(), [&](const Seen &o) {
                return o.owner == t.owner && o.rect == t.rect && o.text == t.text;
            });
            if (!again)
                s.texts.push_back(t);
        }
        std::vector<const QWidget *> all{top};
        for (QWidget *c : top->findChildren<QWidget *>())
            all.push_back(c);
        report_.widgets += int(all.size());
        std::vector<MeasuredText> measured;
        for (const QWidget *c : all) {
            if (reporting_.count(c) || !c->isVisible())
                continue;
            MeasuredText m;
            if (auto *view = qobject_cast<const QAbstractItemView *>(c)) {
                if (!reporting_.count(view->viewport()))
                    measureItemTexts(view, top, measured);
            } else if (qobject_cast<const QHeaderView *>(c)) {
                measureHeaderTexts(c, top, measured);
            } else if (auto *bar = qobject_cast<const QTabBar *>(c)) {
                measureTabTexts(bar, top, measured);
            } else if (auto *menu = qobject_cast<const QMenu *>(c)) {
                measureMenuTexts(menu, top, measured);
            } else if (qobject_cast<const QGroupBox *>(c) || qobject_cast<const QStatusBar *>(c)) {
                measureFrameTexts(c, top, measured);
            } else if (measureWidgetText(c, top, m)) {
                measured.push_back(m);
            }
        }
        // A text under a widget stacked over its own (a chart enlarged over its neighbours) is
        // not on screen.
        for (Seen &t : s.texts)
            markCovered(top, t);
        for (const MeasuredText &m : measured) {
            Seen t;
            t.text = m.text;
            t.rect = m.rect;
            t.area = m.area;
            t.owner = m.owner;
            t.fits = m.fits;
            t.elided = m.elided;
            t.need = m.need;
            t.room = m.room;
            markCovered(top, t);
            s.texts.push_back(t);
        }
    }

    // A text whose middle a widget stacked over its own hides is not on screen (a chart enlarged
    // over its neighbours); one whose end such a widget hides is cut by it.
    static void markCovered(const QWidget *top, Seen &t)
    {
        const QRect shown = t.rect & t.area;
        if (shown.isEmpty())
            return;
        const auto foreign = [&](const QPoint &p) -> const QWidget * {
            const QWidget *at = top->childAt(p);
            if (!at || at == t.owner || t.owner->isAncestorOf(at) || at->isAncestorOf(t.owner))
                return nullptr;
            return at;
        };
        if (foreign(shown.center())) {
            t.area = QRect();
            return;
        }
        // Glyph boxes carry spare space at their edges (most under the descent); that may be covered.
        const QRect inner = shown.adjusted(2, 2, -2, -3);
        for (const QPoint &p : {inner.topLeft(), inner.topRight(), inner.bottomLeft(), inner.bottomRight()})
            if (const QWidget *over = foreign(p)) {
                t.coveredBy = over;
                return;
            }
    }

    void checkCuts(const WindowShot &s)
    {
        const QScreen *screen = s.top->screen();
        const QRect screenRect = screen ? screen->geometry() : QRect();
        for (const Seen &t : s.texts) {
            if (t.area.isEmpty())
                continue;
            if (!t.fits) {
                const bool wide = t.need.width() > t.room.width();
                QString detail = wide ? QStringLiteral("needs %1 px, has %2").arg(t.need.width()).arg(t.room.width())
                                      : QStringLiteral("needs %1 px high, has %2").arg(t.need.height()).arg(t.room.height());
                if (t.elided)
                    detail += QStringLiteral(", shown shortened with …");
                if (!t.elided || wholeMatters(t))
                    add(FaultKind::Cut, t.owner, t.area, t.text, detail);
                continue;
            }
            if (t.recorded && t.elided && t.text.endsWith(QChar(0x2026)) && wholeMatters(t)) {
                add(FaultKind::Cut, t.owner, t.area, t.text,
                    QStringLiteral("shortened with … in %1 px").arg(t.room.width()));
                continue;
            }
            if (!t.area.contains(t.rect)) {
                if (scrollsIntoView(t, s.top))
                    continue;
                const QWidget *by = cutBy(t, s.top);
                const QRect shown = t.rect & t.area;
                QString detail = QStringLiteral("needs %1x%2 px, shows %3x%4")
                                     .arg(t.rect.width())
                                     .arg(t.rect.height())
                                     .arg(shown.width())
                                     .arg(shown.height());
                if (by && by != t.owner)
                    detail += QStringLiteral(", cut by ") + widgetPath(by);
                else
                    detail += QStringLiteral(", outside its room");
                add(FaultKind::Cut, t.owner, t.area.isEmpty() ? t.rect : t.area, t.text, detail);
                continue;
            }
            if (t.coveredBy) {
                add(FaultKind::Cut, t.owner, t.shown(), t.text,
                    QStringLiteral("printed over by ") + widgetPath(t.coveredBy));
                continue;
            }
            const QRect global(s.top->mapToGlobal(t.rect.topLeft()), t.rect.size());
            if (!screenRect.isEmpty() && !screenRect.contains(global))
                add(FaultKind::Cut, t.owner, t.area, t.text, QStringLiteral("cut by the screen's edge"));
        }
    }

    // Columns or controls scrolled out of a scroll area that stands beside free room in its page.
    void checkScrolledOut(const WindowShot &s)
    {
        for (QAbstractScrollArea *area : s.top->findChildren<QAbstractScrollArea *>()) {
            const QScrollBar *h = area->horizontalScrollBar();
            QWidget *page = area->parentWidget();
            if (!area->isVisible() || !h || !page || h->maximum() <= h->minimum() ||
                qobject_cast<QHeaderView *>(area))
                continue;
            // The free width right of the area in its page, at the area's height.
            const QRect g = area->geometry();
            int free = page->contentsRect().right() - g.right();
            for (const QObject *o : page->children()) {
                auto *sib = qobject_cast<const QWidget *>(o);
                if (!sib || sib == area || !sib->isVisible() || sib->isWindow())
                    continue;
                const QRect r = sib->geometry();
                if (r.bottom() < g.top() || r.top() > g.bottom() || r.right() <= g.right())
                    continue;
                free = std::min(free, r.left() - g.right() - 1);
            }
            const int hidden = h->maximum() - h->minimum();
            if (free >= hidden && free > 0)
                add(FaultKind::Cut, area, QRect(area->mapTo(s.top, QPoint(0, 0)), area->size()), QString(),
                    QStringLiteral("%1 px of it scrolled out while its page has %2 px free beside it").arg(hidden).arg(free));
        }
    }

    void checkCollisions(const WindowShot &s)
    {
        std::vector<size_t> order;
        for (size_t i = 0; i < s.texts.size(); ++i)
            if (!s.texts[i].shown().isEmpty())
                order.push_back(i);
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return s.texts[a].shown().left() < s.texts[b].shown().left(); });
        for (size_t a = 0; a < order.size(); ++a) {
            const Seen &ta = s.texts[order[a]];
            const QRect ra = ta.shown();
            for (size_t b = a + 1; b < order.size(); ++b) {
                const Seen &tb = s.texts[order[b]];
                const QRect rb = tb.shown();
                if (rb.left() > ra.right())
                    break;
                // Touching boxes are apart; a pixel of overlap is the glyph box's spare space.
                const QRect both = ra & rb;
                if (both.width() <= 1 || both.height() <= 1)
                    continue;
                // A text hidden under a widget stacked over its own is that widget's cut (reported
                // as printed over), not a collision with the covering widget's texts.
                const auto under = [](const Seen &t, const Seen &over) {
                    const QWidget *by = t.coveredBy;
                    return by && (by->autoFillBackground() || by->testAttribute(Qt::WA_OpaquePaintEvent)) &&
                           (over.owner == by || by->isAncestorOf(over.owner));
                };
                if (under(ta, tb) || under(tb, ta))
                    continue;
                add(FaultKind::Collision, ta.owner, ra | rb, ta.text + QStringLiteral(" / ") + tb.text,
                    QStringLiteral("overlaps \"%1\" of %2 by %3x%4 px")
                        .arg(tb.text, widgetPath(tb.owner))
                        .arg(both.width())
                        .arg(both.height()));
            }
        }
    }

    // A text over a plotted line, bar or candle the chart knows, where the series still shows
    // through (a text on its own box hides it).
    void checkSeriesUnderTexts(const WindowShot &s)
    {
        for (const DrawnMarks &m : marks_) {
            if (m.filled || !m.owner || m.owner->window() != s.top || !m.owner->isVisible())
                continue;
            // A band behind the whole plot is a background, not a series a text can cover.
            if (m.bounds.width() * m.bounds.height() > 0) {
                size_t covered = 0;
                for (uint64_t word : m.bits)
                    covered += size_t(__builtin_popcountll(word));
                if (covered * 2 > size_t(m.owner->width()) * size_t(m.owner->height()))
                    continue;
            }
            const QPoint at = m.owner->mapTo(s.top, QPoint(0, 0));
            for (const Seen &t : s.texts) {
                if (t.owner != m.owner || !t.recorded)
                    continue;
                const QRect box = t.shown().translated(-at) & m.bounds;
                if (box.isEmpty())
                    continue;
                if (m.grounds && onOneShape(m, t.shown().translated(-at), at, s.pixels))
                    continue;
                int hits = 0;
                for (int y = box.top(); y <= box.bottom() && hits < 3; ++y)
                    for (int x = box.left(); x <= box.right() && hits < 3; ++x) {
                        if (!m.covers(x, y))
                            continue;
                        const QColor px = s.pixels.at(x + at.x(), y + at.y());
                        for (const QColor &c : m.colors)
                            if (colourDistance(px, c) < 40) {
                                ++hits;
                                break;
                            }
                    }
                if (hits >= 3)
                    add(FaultKind::Collision, t.owner, t.shown(), t.text,
                        QStringLiteral("over the plotted series %1")
                            .arg(m.title.isEmpty() ? QStringLiteral("(untitled)") : QLatin1Char('"') + m.title + QLatin1Char('"')));
            }
        }
    }

    // A text written on one of the shapes a series fills (a donut's slice) stands on it as on a
    // box when the pixels just round it are all the series' and all of one colour: the shape is
    // its ground, and its contrast is judged. One that crosses the shape's edge, or runs onto
    // another shape or off the series, has the series showing through it.
    static bool onOneShape(const DrawnMarks &m, const QRect &text, const QPoint &at, const Pixels &pixels)
    {
        const QRect ring = text.adjusted(-1, -1, 1, 1);
        QColor ground;
        const auto same = [&](int x, int y) {
            if (!m.covers(x, y))
                return false;
            const QColor px = pixels.at(x + at.x(), y + at.y());
            if (!ground.isValid())
                ground = px;
            return colourDistance(px, ground) < 40;
        };
        for (int x = ring.left(); x <= ring.right(); ++x)
            if (!same(x, ring.top()) || !same(x, ring.bottom()))
                return false;
        for (int y = ring.top() + 1; y < ring.bottom(); ++y)
            if (!same(ring.left(), y) || !same(ring.right(), y))
                return false;
        return true;
    }

    // What a chart's after-draw handler drew over its texts: a line through a text, whether the
    // text is the chart's own (a label, a price) or a widget's over the chart (a legend strip's),
    // and a box over a text the chart drew before it (an axis label under a price box).
    void checkOverlays(const WindowShot &s)
    {
        for (size_t i = 0; i < overlays_.size(); ++i) {
            const DrawnOverlay &o = overlays_[i];
            QRect visible;
            if (!o.owner || o.owner->window() != s.top || !visibleRect(o.owner, s.top, visible))
                continue;
            const QPoint at = o.owner->mapTo(s.top, QPoint(0, 0));
            const QRect box = o.box.translated(at) & visible;
            if (box.isEmpty())
                continue;
            for (const Seen &t : s.texts) {
                const bool own = t.owner == o.owner && t.recorded;
                if (!own && (t.owner == o.owner || t.owner->isAncestorOf(o.owner)))
                    continue;
                // Glyph boxes carry spare space at their edges (most under the descent).
                const QRect meet = glyphBox(t.shown()) & box;
                if (meet.isEmpty())
                    continue;
                // Another widget's text over the chart: a child of it, or one stacked over it there.
                if (!own && !o.owner->isAncestorOf(t.owner)) {
                    const QWidget *at = s.top->childAt(meet.center());
                    if (!at || (at != t.owner && !t.owner->isAncestorOf(at)))
                        continue;
                }
                if (o.kind == DrawnOverlay::Box) {
                    // A text drawn on the box stands on it; one drawn before is under it.
                    if (!own || t.order >= o.textsBefore || meet.width() <= 1 || meet.height() <= 1)
                        continue;
                    add(FaultKind::Cut, t.owner, t.shown(), t.text,
                        QStringLiteral("covered by a box %1 drew over it").arg(widgetPath(o.owner)));
                    continue;
                }
                if (own ? groundBetween(i, t, meet) : opaqueBetween(t.owner, o.owner))
                    continue;
                // The line must still show there (a clip or a later drawing may have taken it).
                int hits = 0;
                for (int y = meet.top(); y <= meet.bottom() && hits < 2; ++y)
                    for (int x = meet.left(); x <= meet.right() && hits < 2; ++x)
                        hits += colourDistance(s.pixels.at(x, y), o.color) < 40;
                if (hits >= 2)
                    add(FaultKind::Collision, t.owner, t.shown(), t.text,
                        QStringLiteral("crossed by a line %1 drew over it").arg(widgetPath(o.owner)));
            }
        }
    }

    // A text drawn after line `line` on a box drawn after the line, which hides it under the text.
    bool groundBetween(size_t line, const Seen &t, const QRect &meet) const
    {
        if (t.order < overlays_[line].textsBefore)
            return false; // the line was drawn over the text
        const QPoint at = overlays_[line].owner->mapTo(overlays_[line].owner->window(), QPoint(0, 0));
        for (size_t b = line + 1; b < overlays_.size(); ++b) {
            const DrawnOverlay &g = overlays_[b];
            if (g.kind == DrawnOverlay::Box && g.owner == overlays_[line].owner && g.textsBefore <= t.order &&
                g.box.translated(at).contains(meet))
                return true;
        }
        return false;
    }

    // A widget from `w` up to (not including) the nearest parent it shares with the chart `under`
    // that fills its ground, hiding what the chart drew.
    static bool opaqueBetween(const QWidget *w, const QWidget *under)
    {
        for (const QWidget *p = w; p && p != under && !p->isAncestorOf(under); p = p->parentWidget())
            if (p->autoFillBackground() || p->testAttribute(Qt::WA_OpaquePaintEvent))
                return true;
        return false;
    }

    void checkContrast(const WindowShot &s)
    {
        for (const Seen &t : s.texts) {
            const QRect box = t.shown();
            if (box.isEmpty() || !t.owner->isEnabled())
                continue;
            // Behind a text is what most of its box shows (its glyphs cover the lesser part).
            QColor bg = s.pixels.mode(box);
            if (!bg.isValid())
                continue;
            QColor fg;
            if (t.recorded && t.color.isValid()) {
                fg = blend(t.color, bg);
            } else {
                fg = s.pixels.inkAgainst(box, bg);
            }
            if (!fg.isValid())
                continue;
            const double need = t.role == DrawnRole::Legend ? kLineContrast : kTextContrast;
            const double ratio = contrastRatio(fg, bg);
            if (ratio < need)
                add(FaultKind::Contrast, t.owner, box, t.text,
                    ratioText(ratio, fg, bg) + QStringLiteral(", needs %1:1").arg(need, 0, 'f', 1));
        }
        // Plotted lines, bars and candles against the plot behind them.
        for (const DrawnMarks &m : marks_) {
            if (m.filled || !m.owner || m.owner->window() != s.top || !m.owner->isVisible())
                continue;
            const QPoint at = m.owner->mapTo(s.top, QPoint(0, 0));
            const QColor bg = s.pixels.modeOutside(m, at);
            if (!bg.isValid())
                continue;
            for (const QColor &c : m.colors) {
                const double ratio = contrastRatio(c, bg);
                if (ratio < kLineContrast)
                    add(FaultKind::Contrast, m.owner, m.bounds.translated(at), m.title,
                        QStringLiteral("plotted ") + ratioText(ratio, c, bg) + QStringLiteral(", needs 3.0:1"));
            }
        }
        // Check and radio indicators.
        for (QWidget *c : s.top->findChildren<QWidget *>()) {
            auto *b = qobject_cast<QAbstractButton *>(c);
            const bool check = qobject_cast<QCheckBox *>(c) != nullptr;
            if (!b || !(check || qobject_cast<QRadioButton *>(c)) || !b->isEnabled())
                continue;
            QRect visible;
            if (!visibleRect(b, s.top, visible))
                continue;
            QStyleOptionButton opt;
            opt.initFrom(b);
            const QRect ind = b->style()
                                  ->subElementRect(check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator,
                                                   &opt, b)
                                  .translated(b->mapTo(s.top, QPoint(0, 0))) &
                              visible;
            if (ind.isEmpty())
                continue;
            const QColor bg = s.pixels.ringMode(ind, visible);
            const QColor fg = s.pixels.inkAgainst(ind, bg);
            if (!bg.isValid() || !fg.isValid())
                continue;
            const double ratio = contrastRatio(fg, bg);
            if (ratio < kLineContrast)
                add(FaultKind::Contrast, b, ind, b->text(),
                    QStringLiteral("indicator ") + ratioText(ratio, fg, bg) + QStringLiteral(", needs 3.0:1"));
        }
        checkGlyphButtons(s);
        checkInputFrames(s);
    }

    // A button that shows only an icon is read by its glyph alone: the glyph against the face
    // around it, as lines are.
    void checkGlyphButtons(const WindowShot &s)
    {
        for (QAbstractButton *b : s.top->findChildren<QAbstractButton *>()) {
            if (qobject_cast<QCheckBox *>(b) || qobject_cast<QRadioButton *>(b) || !b->isEnabled() || b->icon().isNull())
                continue;
            auto *tool = qobject_cast<QToolButton *>(b);
            const bool iconOnly = plainMnemonicText(b->text()).trimmed().isEmpty() ||
                                  (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly);
            if (!iconOnly)
                continue; // its caption names it, and is checked as a text
            QRect visible;
            if (!visibleRect(b, s.top, visible))
                continue;
            const QRect face = QRect(b->mapTo(s.top, QPoint(0, 0)), b->size()) & visible;
            QRect glyph(QPoint(0, 0), b->iconSize().boundedTo(b->size()));
            glyph.moveCenter(QRect(b->mapTo(s.top, QPoint(0, 0)), b->size()).center());
            glyph &= face;
            if (glyph.width() < 4 || glyph.height() < 4)
                continue;
            const QColor bg = s.pixels.ringMode(glyph, face);
            const QColor fg = s.pixels.inkAgainst(glyph, bg);
            if (!bg.isValid() || !fg.isValid())
                continue;
            const double ratio = contrastRatio(fg, bg);
            if (ratio < kLineContrast)
                add(FaultKind::Control, b, glyph, b->toolTip().isEmpty() ? b->objectName() : b->toolTip(),
                    QStringLiteral("glyph ") + ratioText(ratio, fg, bg) + QStringLiteral(", needs 3.0:1"));
        }
    }

    // A field a trader types into is found by its frame or by its fill standing out from what is
    // around it: one of them 3:1 against the surroundings.
    void checkInputFrames(const WindowShot &s)
    {
        for (QWidget *c : s.top->findChildren<QWidget *>()) {
            auto *edit = qobject_cast<QLineEdit *>(c);
            const bool field = (edit && !edit->isReadOnly()) || qobject_cast<QAbstractSpinBox *>(c) ||
                               qobject_cast<QComboBox *>(c);
            if (!field || !c->isEnabled())
                continue;
            // The edit inside a combo or spin box is framed by its holder; an item view's editor by its cell.
            QWidget *parent = c->parentWidget();
            if (edit && (qobject_cast<QComboBox *>(parent) || qobject_cast<QAbstractSpinBox *>(parent) || isItemViewPart(c)))
                continue;
            QRect visible;
            if (!visibleRect(c, s.top, visible))
                continue;
            const QRect box = QRect(c->mapTo(s.top, QPoint(0, 0)), c->size()) & visible;
            if (box.width() < 12 || box.height() < 8)
                continue;
            const QColor outside = s.pixels.ringMode(box, QRect(QPoint(0, 0), s.top->size()));
            if (!outside.isValid())
                continue;
            QColor frame;
            double frameRatio = 0;
            for (const QRect &edge : {QRect(box.left() + 3, box.top(), box.width() - 6, 1),
                                      QRect(box.left() + 3, box.bottom(), box.width() - 6, 1),
                                      QRect(box.left(), box.top() + 3, 1, box.height() - 6),
                                      QRect(box.right(), box.top() + 3, 1, box.height() - 6)}) {
                const QColor e = s.pixels.mode(edge);
                if (e.isValid() && contrastRatio(e, outside) > frameRatio) {
                    frameRatio = contrastRatio(e, outside);
                    frame = e;
                }
            }
            const QColor fill = s.pixels.mode(box.adjusted(2, 2, -2, -2));
            const double fillRatio = fill.isValid() ? contrastRatio(fill, outside) : 0;
            if (std::max(frameRatio, fillRatio) >= kLineContrast || !frame.isValid())
                continue;
            add(FaultKind::Control, c, box, edit ? edit->text() : QString(),
                QStringLiteral("input frame contrast %1:1 (frame %2, fill %3 on %4), needs 3.0:1")
                    .arg(std::max(frameRatio, fillRatio), 0, 'f', 1)
                    .arg(hexOf(frame), hexOf(fill.isValid() ? fill : frame), hexOf(outside)));
        }
    }

    // A page or panel that should show something (it holds widgets, a chart or a list) and shows
    // only its background.
    void checkBlank(const WindowShot &s)
    {
        std::vector<const QWidget *> blank;
        std::vector<QWidget *> candidates{s.top};
        for (QWidget *c : s.top->findChildren<QWidget *>())
            candidates.push_back(c);
        for (QWidget *c : candidates) {
            if (!c->isVisible() || c->width() < 100 || c->height() < 60)
                continue;
            const bool chart = qobject_cast<TChart *>(c) != nullptr;
            const bool list = qobject_cast<QAbstractItemView *>(c) != nullptr;
            bool holds = false;
            for (const QObject *o : c->children())
                if (o->isWidgetType() && static_cast<const QWidget *>(o)->isVisible() &&
                    !static_cast<const QWidget *>(o)->size().isEmpty()) {
                    holds = true;
                    break;
                }
            if (!chart && !list && !holds)
                continue;
            if (std::any_of(blank.begin(), blank.end(), [c](const QWidget *b) { return b->isAncestorOf(c); }))
                continue;
            QRect visible;
            if (!visibleRect(c, s.top, visible) || visible.width() < 100 || visible.height() < 60)
                continue;
            if (WindowWatch::instance().shownAgeMs(c) < options_.blankAfterMs)
                continue;
            QColor only;
            if (!s.pixels.uniform(visible, only))
                continue;
            blank.push_back(c);
            add(FaultKind::Blank, c, visible, QString(),
                QStringLiteral("shows only its background (%1) over %2x%3 px")
                    .arg(hexOf(only))
                    .arg(visible.width())
                    .arg(visible.height()));
        }
    }

    void checkWindows()
    {
        std::vector<QWidget *> windows;
        for (const WindowShot &s : shots_)
            if (isRealWindow(s.top))
                windows.push_back(s.top);
        // A window bigger than a shrunk main window (an article, a floating chart) is not the main one.
        const QWidget *mainWindow = options_.mainWindow && options_.mainWindow->isVisible() ? options_.mainWindow : nullptr;
        for (QWidget *w : windows)
            if (!options_.mainWindow && !w->parentWidget() &&
                (!mainWindow || w->width() * w->height() > mainWindow->width() * mainWindow->height()))
                mainWindow = w;
        for (QWidget *w : windows) {
            const QRect whole(QPoint(0, 0), w->size());
            const QRect frame = w->frameGeometry();
            if (const QScreen *screen = w->screen()) {
                const QRect avail = screen->availableGeometry();
                if (!avail.contains(frame))
                    add(FaultKind::Window, w, whole, w->windowTitle(),
                        QStringLiteral("frame %1,%2 %3x%4 outside the screen's available %5,%6 %7x%8")
                            .arg(frame.x())
                            .arg(frame.y())
                            .arg(frame.width())
                            .arg(frame.height())
                            .arg(avail.x())
                            .arg(avail.y())
                            .arg(avail.width())
                            .arg(avail.height()));
            }
            // The title the window manager shows: the native window's, which the shell may set
            // apart from the caption the view registry knows the window by.
            const QString title = (w->windowHandle() ? w->windowHandle()->title() : w->windowTitle()).trimmed();
            static const QRegularExpression identifier(QStringLiteral("^[A-Za-z]+[A-Za-z0-9]*_[A-Za-z0-9_]*$"));
            if (title.isEmpty() || title == w->objectName() || identifier.match(title).hasMatch() ||
                title.compare(QLatin1String("veltrane"), Qt::CaseInsensitive) == 0 ||
                title == QCoreApplication::applicationName())
                add(FaultKind::Window, w, whole, title,
                    title.isEmpty() ? QStringLiteral("no title: the task bar shows the program's name")
                                    : QStringLiteral("title is not a caption"));
            const bool framed = !(w->windowFlags() & Qt::FramelessWindowHint) &&
                                (!(w->windowFlags() & Qt::CustomizeWindowHint) || (w->windowFlags() & Qt::WindowCloseButtonHint));
            if (!framed && closeControls(w).empty())
                add(FaultKind::Window, w, whole, title, QStringLiteral("no frame and no close control"));
            if (w != mainWindow && !handlesEscape(w))
                add(FaultKind::Window, w, whole, title, QStringLiteral("Esc is not handled"));
            // Stacking: a message box over its dialog, a dialog over the window it belongs to, and
            // no window but w's own over what w is used by: its title, its buttons, its close control.
            for (QWidget *o : windows) {
                if (o == w || !inFront(o, w))
                    continue;
                const QRect over = o->frameGeometry();
                if (belongsTo(w, o, mainWindow)) {
                    if (over.intersects(frame))
                        add(FaultKind::Window, w, whole, title,
                            QStringLiteral("%1 under %2 \"%3\"")
                                .arg(qobject_cast<QMessageBox *>(w) ? QStringLiteral("message box") : QStringLiteral("dialog"),
                                     QString::fromLatin1(o->metaObject()->className()), o->windowTitle()));
                    continue;
                }
                // A box or dialog of w's own stands over it while it waits. A window the main window
                // owns only to keep it in front waits for nothing: it must leave the main window's
                // title-bar controls free.
                const bool waitsOver = qobject_cast<const QDialog *>(o) || o->isModal() || w != mainWindow;
                if ((belongsTo(o, w, mainWindow) && waitsOver) || (o->parentWidget() && o->parentWidget()->window() == w))
                    continue;
                QStringList parts;
                QRect hidden;
                const auto part = [&](const QString &name, const std::vector<QRect> &rects) {
                    bool hit = false;
                    for (const QRect &r : rects)
                        if (r.intersects(over)) {
                            hidden |= r & over;
                            hit = true;
                        }
                    if (hit)
                        parts << name;
                };
                // The main window is what every other window stands over: only its title-bar
                // controls count there.
                if (w == mainWindow) {
                    part(QStringLiteral("title-bar controls"), titleControls(w));
                } else {
                    part(QStringLiteral("title"), {titleRect(w)});
                    std::vector<QRect> closers = titleControls(w), buttons;
                    for (const QAbstractButton *b : closeControls(w))
                        closers.emplace_back(b->mapToGlobal(QPoint(0, 0)), b->size());
                    part(QStringLiteral("close control"), closers);
                    for (const QAbstractButton *b : w->findChildren<QAbstractButton *>())
                        if (b->isVisible() && b->isEnabled() && !qobject_cast<const QCheckBox *>(b) &&
                            !qobject_cast<const QRadioButton *>(b))
                            buttons.emplace_back(b->mapToGlobal(QPoint(0, 0)), b->size());
                    part(QStringLiteral("buttons"), buttons);
                }
                if (!parts.isEmpty())
                    add(FaultKind::Window, w, hidden.translated(-w->mapToGlobal(QPoint(0, 0))), title,
                        QStringLiteral("%1 under %2 \"%3\" (%4)")
                            .arg(parts.join(QStringLiteral(", ")), QString::fromLatin1(o->metaObject()->className()),
                                 o->windowTitle(), o->objectName()));
            }
        }
    }

    // The window system's place of a native window in its stacking, bottom first; -1 when unknown.
    int stackIndex(const QWidget *w) const
    {
        const auto &order = options_.stacking;
        if (order.empty() || !w->internalWinId())
            return -1;
        const auto it = std::find(order.begin(), order.end(), static_cast<unsigned long long>(w->internalWinId()));
        return it == order.end() ? -1 : int(it - order.begin());
    }

    // Whether o stands in front of w: as the window system stacks them where it was told, else in
    // the order the program saw them come to the front.
    bool inFront(const QWidget *o, const QWidget *w) const
    {
        const int so = stackIndex(o), sw = stackIndex(w);
        if (so >= 0 && sw >= 0)
            return so > sw;
        const WindowWatch &watch = WindowWatch::instance();
        const int ro = watch.frontRank(o), rw = watch.frontRank(w);
        return ro && rw && ro > rw;
    }

    // Where a window's title shows: the frame's title bar, else its own title strip.
    static QRect titleRect(const QWidget *w)
    {
        const QRect frame = w->frameGeometry(), inner = w->geometry();
        if (inner.top() > frame.top())
            return QRect(frame.left(), frame.top(), frame.width(), inner.top() - frame.top());
        for (const QWidget *c : w->findChildren<QWidget *>(QStringLiteral("Panel_Title")))
            if (c->isVisible() && c->window() == w)
                return QRect(c->mapToGlobal(QPoint(0, 0)), c->size());
        return QRect(inner.left(), inner.top(), inner.width(), std::min(inner.height(), 24));
    }

    // w should stand in front of o: a message box of o's, a dialog of o's or, parentless, of the
    // main window.
    static bool belongsTo(const QWidget *w, const QWidget *o, const QWidget *mainWindow)
    {
        const QWidget *owner = w->parentWidget() ? w->parentWidget()->window() : nullptr;
        if (qobject_cast<const QMessageBox *>(w))
            return owner == o || (!owner && o == mainWindow);
        if (qobject_cast<const QDialog *>(w) || w->windowType() == Qt::Dialog)
            return owner == o || (!owner && o == mainWindow);
        return false;
    }

    static std::vector<const QAbstractButton *> closeControls(const QWidget *w)
    {
        static const QRegularExpression names(QStringLiteral("close|cancel|quit|exit"),
                                              QRegularExpression::CaseInsensitiveOption);
        static const QStringList texts{QStringLiteral("×"), QStringLiteral("✕"), QStringLiteral("✖"), QStringLiteral("X"),
                                       QStringLiteral("x"), QStringLiteral("关闭"), QStringLiteral("取消"),
                                       QStringLiteral("确定"), QStringLiteral("退出"), QStringLiteral("OK"),
                                       QStringLiteral("Cancel"), QStringLiteral("Close")};
        std::vector<const QAbstractButton *> found;
        for (const QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
            if (!b->isVisible() || !b->isEnabled())
                continue;
            const QString text = plainMnemonicText(b->text()).trimmed();
            if (names.match(b->objectName()).hasMatch() || texts.contains(text) ||
                b->toolTip().startsWith(QStringLiteral("关闭")) || names.match(b->toolTip()).hasMatch())
                found.push_back(b);
        }
        return found;
    }

    // Where the window's close, shrink and grow controls sit (window coordinates are global).
    static std::vector<QRect> titleControls(const QWidget *w)
    {
        std::vector<QRect> out;
        const QRect frame = w->frameGeometry(), inner = w->geometry();
        if (inner.top() > frame.top()) {
            const int width = std::min(frame.width(), 120);
            out.emplace_back(frame.right() - width + 1, frame.top(), width, inner.top() - frame.top());
        } else {
            // A frameless window's own controls in its title strip.
            for (const QAbstractButton *b : closeControls(w))
                if (b->mapTo(w, QPoint(0, 0)).y() < 48)
                    out.emplace_back(b->mapToGlobal(QPoint(0, 0)), b->size());
        }
        return out;
    }

    static bool handlesEscape(const QWidget *w)
    {
        if (qobject_cast<const QDialog *>(w))
            return true;
        const QKeySequence esc(Qt::Key_Escape);
        for (const QShortcut *s : w->findChildren<QShortcut *>())
            if (s->isEnabled() && s->key() == esc)
                return true;
        for (const QAction *a : w->findChildren<QAction *>())
            if (a->isEnabled() && a->shortcuts().contains(esc))
                return true;
        for (const QAction *a : w->actions())
            if (a->isEnabled() && a->shortcuts().contains(esc))
                return true;
        // A window that says it closes itself on Esc (its key handling is its own).
        return w->property("closesOnEscape").toBool();
    }

    void checkTheme()
    {
        if (options_.theme.previous.empty())
            return;
        std::set<QRgb> current, stale;
        for (QRgb c : options_.theme.current)
            current.insert(c | 0xff000000u);
        for (QRgb c : options_.theme.previous)
            if (!current.count(c | 0xff000000u))
                stale.insert(c | 0xff000000u);
        if (stale.empty())
            return;
        const auto isStale = [&](const QColor &c) { return c.isValid() && c.alpha() > 0 && stale.count(c.rgb() | 0xff000000u); };
        std::set<std::pair<const QWidget *, QRgb>> told;
        const auto tell = [&](const QWidget *w, const QRect &inTop, const QString &text, const QColor &c, const QString &what) {
            if (!told.insert({w, c.rgb()}).second)
                return;
            add(FaultKind::Theme, w, inTop, text, what + QStringLiteral(" in %1 of the previous theme").arg(hexOf(c)));
        };
        // What was drawn: texts and series of the visible windows.
        for (const DrawnText &d : drawn_)
            if (d.owner && isStale(d.color))
                tell(d.owner, QRect(d.owner->mapTo(d.owner->window(), d.rect.topLeft()), d.rect.size()), d.text, d.color,
                     QStringLiteral("text"));
        for (const DrawnMarks &m : marks_)
            for (const QColor &c : m.colors)
                if (isStale(c))
                    tell(m.owner, QRect(m.owner->mapTo(m.owner->window(), m.bounds.topLeft()), m.bounds.size()),
                         seriesText(m.title, m.name), c, QStringLiteral("series"));
        // Every widget of every window, hidden pages included: its own palette, its style sheet,
        // a chart's model colours.
        static const QRegularExpression sheetColour(
            QStringLiteral("#[0-9a-fA-F]{6}\\b|#[0-9a-fA-F]{3}\\b|rgba?\\(\\s*\\d+\\s*,\\s*\\d+\\s*,\\s*\\d+\\s*(,[^)]*)?\\)"));
        static const QPalette::ColorRole roles[] = {QPalette::Window, QPalette::WindowText, QPalette::Base,
                                                    QPalette::Text, QPalette::Button, QPalette::ButtonText,
                                                    QPalette::Highlight};
        for (QWidget *top : QApplication::topLevelWidgets()) {
            std::vector<QWidget *> all{top};
            for (QWidget *c : top->findChildren<QWidget *>())
                all.push_back(c);
            for (QWidget *w : all) {
                const QRect whole(w->mapTo(top, QPoint(0, 0)), w->size());
                const QString sheet = w->styleSheet();
                if (!sheet.isEmpty())
                    for (auto it = sheetColour.globalMatch(sheet); it.hasNext();) {
                        const QColor c = parseSheetColour(it.next().captured(0));
                        if (isStale(c))
                            tell(w, whole, QString(), c, QStringLiteral("style sheet"));
                    }
                const QWidget *parent = w->isWindow() ? nullptr : w->parentWidget();
                for (QPalette::ColorRole role : roles) {
                    if (!(w->palette().resolveMask() & (QPalette::ResolveMask(1) << role)))
                        continue;
                    const QColor c = w->palette().color(QPalette::Active, role);
                    if (parent && parent->palette().color(QPalette::Active, role) == c)
                        continue; // its parent's colour, told there
                    if (isStale(c))
                        tell(w, whole, QString(), c, QStringLiteral("palette"));
                }
                if (auto *chart = qobject_cast<TChart *>(w)) {
                    if (isStale(chart->color()))
                        tell(w, whole, QString(), chart->color(), QStringLiteral("chart background"));
                    for (const TChartSeries *series : chart->seriesList())
                        if (isStale(series->color()) && showsOwnColour(*chart, *series))
                            tell(w, whole, seriesText(series->title(), series->name()), series->color(),
                                 QStringLiteral("series"));
                }
            }
        }
        // What shows on screen though nothing above drew it: stale colours in the windows' pixels.
        for (const WindowShot &s : shots_)
            for (const auto &[colour, at] : s.pixels.countColours(stale, 24)) {
                QWidget *w = s.top->childAt(at);
                if (!w)
                    w = s.top;
                tell(w, QRect(at, QSize(1, 1)), QString(), QColor::fromRgb(colour), QStringLiteral("pixels"));
            }
    }

    // A series is told by its title, an untitled one by its name, so that a colour the design
    // gives one series is not taken for another's.
    static QString seriesText(const QString &title, const QString &name) { return title.isEmpty() ? name : title; }

    // Whether anything a series draws takes the series' own colour. A candle's body, wick and
    // outline take the rising or falling colour, the candle's own or the pen's; points, bars, volume
    // sticks, donut slices and an area without a top line take each point's own colour where it
    // has one.
    // A series of those kinds whose every point carries its own colour (an empty one that says its
    // points will) shows none of the series' colour, unless its legend entry does.
    static bool showsOwnColour(const TChart &chart, const TChartSeries &s)
    {
        if (chart.legendVisible() && !s.title().isEmpty())
            return true;
        switch (s.kind()) {
        case TChartSeries::kCandle:
            return false;
        case TChartSeries::kArea:
            if (s.pen().visible)
                return true;
            break;
        case TChartSeries::kPoint:
        case TChartSeries::kBar:
        case TChartSeries::kHorizBar:
        case TChartSeries::kVolume:
        case TChartSeries::kDonut:
            break;
        default:
            return true;
        }
        if (s.count() == 0)
            return !s.colorEachPoint();
        for (int i = 0; i < s.count(); ++i)
            if (!s.valueColor(i).isValid())
                return true;
        return false;
    }

    static QColor parseSheetColour(const QString &text)
    {
        if (text.startsWith(QLatin1Char('#')))
            return QColor(text);
        static const QRegularExpression nums(QStringLiteral("\\d+"));
        QList<int> v;
        for (auto it = nums.globalMatch(text); it.hasNext() && v.size() < 3;)
            v.append(it.next().captured(0).toInt());
        return v.size() == 3 ? QColor(v[0], v[1], v[2]) : QColor();
    }

    const Options &options_;
    Report report_;
    std::vector<WindowShot> shots_;
    std::vector<DrawnText> drawn_;
    std::vector<DrawnMarks> marks_;
    std::vector<DrawnOverlay> overlays_;
    std::set<const QWidget *> reporting_;
    std::vector<Fault> found_;
};

QJsonObject faultJson(const Fault &f, bool withReason)
{
    QJsonObject rect{{"x", f.rect.x()}, {"y", f.rect.y()}, {"w", f.rect.width()}, {"h", f.rect.height()}};
    if (!f.win.isEmpty()) {
        rect["win"] = f.win;
        rect["wx"] = f.inWindow.x();
        rect["wy"] = f.inWindow.y();
    }
    QJsonObject o{{"kind", QString::fromLatin1(kindName(f.kind))},
                  {"window", f.window.isEmpty() ? f.windowName : f.window + QStringLiteral(" (") + f.windowName + QLatin1Char(')')},
                  {"widget", f.widget},
                  {"text", f.text},
                  {"rect", rect},
                  {"detail", f.detail}};
    if (withReason)
        o["reason"] = f.reason;
    return o;
}

} // namespace

Report runAudit(const Options &options)
{
    return Auditor(options).run();
}

QJsonObject reportJson(const Report &report)
{
    QJsonArray faults, allowed;
    for (const Fault &f : report.faults)
        faults.append(faultJson(f, false));
    for (const Fault &f : report.allowed)
        allowed.append(faultJson(f, true));
    return {{"faults", faults},   {"allowed", allowed},        {"texts", report.texts},
            {"widgets", report.widgets}, {"windows", report.windows}, {"ms", report.ms}};
}

// ---- the watch ----

WindowWatch &WindowWatch::instance()
{
    static WindowWatch *watch = new WindowWatch; // lives with the program
    return *watch;
}

WindowWatch::WindowWatch() { qApp->installEventFilter(this); }

bool WindowWatch::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::WindowActivate || type == QEvent::ZOrderChange) &&
        watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        if (type == QEvent::Show)
            shownAt_[w] = monotonicMs();
        if (w->isWindow())
            rank_[w] = ++nextRank_;
    }
    return false;
}

double WindowWatch::shownAgeMs(const QWidget *w) const
{
    const auto it = shownAt_.constFind(w);
    return it == shownAt_.cend() ? 1e12 : monotonicMs() - it.value();
}

int WindowWatch::frontRank(const QWidget *window) const
{
    const int rank = rank_.value(window, 0);
    // A window kept on top stands in front of every window that is not, whichever was active last.
    constexpr int onTop = 1 << 28;
    return rank && (window->windowFlags() & Qt::WindowStaysOnTopHint) ? rank + onTop : rank;
}

} // namespace vt::audit
