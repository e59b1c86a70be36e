// Pages and panels that show only their background.
#include "app/audit/Checks.h"

#include "chart/Chart.h"

#include <QAbstractItemView>
#include <QWidget>

#include <algorithm>

namespace vt::audit {

// A page or panel that should show something (it holds widgets, a chart or a list) and shows
// only its background.
std::vector<WindowFinding> checkBlankPanels(const WindowShot &s, const Options &options)
{
    std::vector<WindowFinding> out;
    std::vector<const QWidget *> blank;
    // The window comes first and findChildren lists a parent before its own children; the ancestor
    // test below relies on that order.
    std::vector<QWidget *> candidates{s.top};
    for (QWidget *c : s.top->findChildren<QWidget *>())
        candidates.push_back(c);
    for (QWidget *c : candidates) {
        if (!c->isVisible() || c->width() < 100 || c->height() < 60)
            continue;
        const bool chart = qobject_cast<TChart *>(c) != nullptr;
        const bool list = qobject_cast<QAbstractItemView *>(c) != nullptr;
        bool holds = false;
        // Only direct children count, and only visible ones with a size: a plain widget holding
        // none of these has nothing it ought to show.
        for (const QObject *o : c->children())
            if (o->isWidgetType() && static_cast<const QWidget *>(o)->isVisible() &&
                !static_cast<const QWidget *>(o)->size().isEmpty()) {
                holds = true;
                break;
            }
        if (!chart && !list && !holds)
            continue;
        // Reports the outermost blank panel alone: a blank page holding a blank chart gives one
        // finding, for the page.
        if (std::any_of(blank.begin(), blank.end(), [c](const QWidget *b) { return b->isAncestorOf(c); }))
            continue;
        QRect visible;
        // The size limits apply again to the part on screen, as a large panel may be scrolled or
        // clipped down to a strip.
        if (!visibleRect(c, s.top, visible) || visible.width() < 100 || visible.height() < 60)
            continue;
        // A panel shown a moment ago may still be waiting for its content. With the default of
        // 2000 ms, one shown 1500 ms ago is passed over.
        if (WindowWatch::instance().shownAgeMs(c) < options.blankAfterMs)
            continue;
        QColor only;
        if (!s.pixels.uniform(visible, only))
            continue;
        blank.push_back(c);
        add(out, FaultKind::Blank, c, visible, QString(),
            QStringLiteral("shows only its background (%1) over %2x%3 px")
                .arg(hexOf(only))
                .arg(visible.width())
                .arg(visible.height()));
    }
    return out;
}

} // namespace vt::audit
