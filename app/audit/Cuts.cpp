// Texts cut by their room, by a widget over them or by the screen's edge.
#include "app/audit/Checks.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QWidget>

namespace vt::audit {

namespace {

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

} // namespace

std::vector<WindowFinding> checkCuts(const WindowShot &s)
{
    std::vector<WindowFinding> out;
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
                add(out, FaultKind::Cut, t.owner, t.area, t.text, detail);
            continue;
        }
        if (t.recorded && t.elided && t.text.endsWith(QChar(0x2026)) && wholeMatters(t)) {
            add(out, FaultKind::Cut, t.owner, t.area, t.text,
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
            add(out, FaultKind::Cut, t.owner, t.area.isEmpty() ? t.rect : t.area, t.text, detail);
            continue;
        }
        if (t.coveredBy) {
            add(out, FaultKind::Cut, t.owner, t.shown(), t.text,
                QStringLiteral("printed over by ") + widgetPath(t.coveredBy));
            continue;
        }
        const QRect global(s.top->mapToGlobal(t.rect.topLeft()), t.rect.size());
        if (!screenRect.isEmpty() && !screenRect.contains(global))
            add(out, FaultKind::Cut, t.owner, t.area, t.text, QStringLiteral("cut by the screen's edge"));
    }
    return out;
}

} // namespace vt::audit
