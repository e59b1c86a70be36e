// Texts printed over each other.
#include "app/audit/Checks.h"

#include <QWidget>

#include <algorithm>

namespace vt::audit {

std::vector<WindowFinding> checkCollisions(const WindowShot &s)
{
    std::vector<WindowFinding> out;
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
                return by && fillsItsGround(by) && (over.owner == by || by->isAncestorOf(over.owner));
            };
            if (under(ta, tb) || under(tb, ta))
                continue;
            add(out, FaultKind::Collision, ta.owner, ra | rb, ta.text + QStringLiteral(" / ") + tb.text,
                QStringLiteral("overlaps \"%1\" of %2 by %3x%4 px")
                    .arg(tb.text, widgetPath(tb.owner))
                    .arg(both.width())
                    .arg(both.height()));
        }
    }
    return out;
}

} // namespace vt::audit
