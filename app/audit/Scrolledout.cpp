// Scroll areas that hide part of themselves beside free room.
#include "app/audit/Checks.h"

#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

namespace vt::audit {

// Columns or controls scrolled out of a scroll area that stands beside free room in its page.
std::vector<WindowFinding> checkScrolledOut(const WindowShot &s)
{
    std::vector<WindowFinding> out;
    for (QAbstractScrollArea *area : s.top->findChildren<QAbstractScrollArea *>()) {
        const QScrollBar *h = area->horizontalScrollBar();
        QWidget *page = area->parentWidget();
        if (!area->isVisible() || !h || !page || h->maximum() <= h->minimum() || qobject_cast<QHeaderView *>(area))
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
            add(out, FaultKind::Cut, area, QRect(area->mapTo(s.top, QPoint(0, 0)), area->size()), QString(),
                QStringLiteral("%1 px of it scrolled out while its page has %2 px free beside it").arg(hidden).arg(free));
    }
    return out;
}

} // namespace vt::audit
