// Texts over a plotted series that shows through them.
#include "app/audit/Checks.h"

#include <QWidget>

namespace vt::audit {

namespace {

// A text written on one of the shapes a series fills (a donut's slice) stands on it as on a
// box when the pixels just round it are all the series' and all of one colour: the shape is
// its ground, and its contrast is judged. One that crosses the shape's edge, or runs onto
// another shape or off the series, has the series showing through it.
bool onOneShape(const DrawnMarks &m, const QRect &text, const QPoint &at, const Pixels &pixels)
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

} // namespace

// A text over a plotted line, bar or candle the chart knows, where the series still shows
// through (a text on its own box hides it).
std::vector<WindowFinding> checkSeriesUnderTexts(const WindowShot &s, const Drawing &drawing)
{
    std::vector<WindowFinding> out;
    for (const DrawnMarks &m : drawing.marks) {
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
                add(out, FaultKind::Collision, t.owner, t.shown(), t.text,
                    QStringLiteral("over the plotted series %1")
                        .arg(m.title.isEmpty() ? QStringLiteral("(untitled)")
                                               : QLatin1Char('"') + m.title + QLatin1Char('"')));
        }
    }
    return out;
}

} // namespace vt::audit
