// What a chart's after-draw step drew over texts.
#include "app/audit/Checks.h"

#include "chart/ChartCanvas.h"

#include <QWidget>

namespace vt::audit {

namespace {

// A text drawn after line `line` on a box drawn after the line, which hides it under the text.
bool groundBetween(const std::vector<DrawnOverlay> &overlays, size_t line, const Seen &t, const QRect &meet)
{
    if (t.order < overlays[line].textsBefore)
        return false; // the line was drawn over the text
    const QPoint at = overlays[line].owner->mapTo(overlays[line].owner->window(), QPoint(0, 0));
    for (size_t b = line + 1; b < overlays.size(); ++b) {
        const DrawnOverlay &g = overlays[b];
        if (g.kind == DrawnOverlay::Box && g.owner == overlays[line].owner && g.textsBefore <= t.order &&
            g.box.translated(at).contains(meet))
            return true;
    }
    return false;
}

// A widget from `w` up to (not including) the nearest parent it shares with the chart `under`
// that fills its ground, hiding what the chart drew.
bool opaqueBetween(const QWidget *w, const QWidget *under)
{
    for (const QWidget *p = w; p && p != under && !p->isAncestorOf(under); p = p->parentWidget())
        if (fillsItsGround(p))
            return true;
    return false;
}

} // namespace

// What a chart's after-draw handler drew over its texts: a line through a text, whether the
// text is the chart's own (a label, a price) or a widget's over the chart (a legend strip's),
// and a box over a text the chart drew before it (an axis label under a price box).
std::vector<WindowFinding> checkOverlays(const WindowShot &s, const Drawing &drawing)
{
    std::vector<WindowFinding> out;
    for (size_t i = 0; i < drawing.overlays.size(); ++i) {
        const DrawnOverlay &o = drawing.overlays[i];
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
                add(out, FaultKind::Cut, t.owner, t.shown(), t.text,
                    QStringLiteral("covered by a box %1 drew over it").arg(widgetPath(o.owner)));
                continue;
            }
            if (own ? groundBetween(drawing.overlays, i, t, meet) : opaqueBetween(t.owner, o.owner))
                continue;
            // The line must still show there (a clip or a later drawing may have taken it).
            int hits = 0;
            for (int y = meet.top(); y <= meet.bottom() && hits < 2; ++y)
                for (int x = meet.left(); x <= meet.right() && hits < 2; ++x)
                    hits += colourDistance(s.pixels.at(x, y), o.color) < 40;
            if (hits >= 2)
                add(out, FaultKind::Collision, t.owner, t.shown(), t.text,
                    QStringLiteral("crossed by a line %1 drew over it").arg(widgetPath(o.owner)));
        }
    }
    return out;
}

} // namespace vt::audit
