// Donut and radar series: drawn in the plot rectangle without cartesian axes.
#include "chart/Chart.h"
#include "chart/ChartFormat.h"
#include "chart/SeriesKinds.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;

// The donut's whole: the sum of the absolute finite values.
double sliceTotal(const std::vector<double> &values)
{
    double total = 0;
    for (double v : values)
        if (std::isfinite(v))
            total += std::fabs(v);
    return total;
}

// Goes round the slices (finite, non-zero values) from `from` degrees, calling
// visit(i, start, span) in degrees; stops at the first visit that returns true and gives its
// index, -1 when none does.
template <class Visit>
int forEachSlice(const std::vector<double> &values, double total, double from, Visit visit)
{
    double angle = from;
    for (int i = 0; i < int(values.size()); ++i) {
        const double v = values[size_t(i)];
        if (!std::isfinite(v) || v == 0)
            continue;
        const double span = 360.0 * std::fabs(v) / total;
        if (visit(i, angle, span))
            return i;
        angle += span;
    }
    return -1;
}
} // namespace

// ---- donut ------------------------------------------------------------------------------

TDonutSeries::TDonutSeries(QObject *owner) : TChartSeries(owner)
{
    setColorEachPoint(true);
    marks_.visible = true;
    marks_.style = smsLabel;
    pen_.color = Qt::white;
}

void TDonutSeries::draw(TCanvas &canvas)
{
    TChart *chart = parentChart();
    const QRect r = chart->chartRect();
    center_ = r.center();
    radius_ = customRadius > 0 ? customRadius : std::max(1, std::min(r.width(), r.height()) / 2 - 4);
    const double total = sliceTotal(y_);
    if (!(total > 0))
        return;
    QPainter *p = canvas.painter();
    p->save();
    p->setRenderHint(QPainter::Antialiasing, true);
    const double inner = radius_ * std::clamp(donutPercent, 0, 100) / 100.0;
    const QRectF outerRect(center_.x() - radius_, center_.y() - radius_, 2.0 * radius_, 2.0 * radius_);
    const QRectF innerRect(center_.x() - inner, center_.y() - inner, 2 * inner, 2 * inner);
    forEachSlice(y_, total, rotationAngle, [&](int i, double angle, double span) {
        QPainterPath path;
        path.arcMoveTo(outerRect, angle);
        path.arcTo(outerRect, angle, span);
        if (inner > 0)
            path.arcTo(innerRect, angle + span, -span);
        else
            path.lineTo(center_);
        path.closeSubpath();
        p->setPen(toQPen(pen_));
        p->setBrush(pointColor(i));
        p->drawPath(path);
        return false;
    });
    p->restore();
}

namespace {

// A slice of the ring: angles in degrees counter-clockwise from 3 o'clock, radii in pixels.
struct RingSlice {
    QPointF centre;
    double inner = 0, outer = 0, start = 0, span = 0;

    // Whether pt lies in the slice at least `pad` pixels from each of its edges.
    bool holds(const QPointF &pt, double pad) const
    {
        const double dx = pt.x() - centre.x(), dy = centre.y() - pt.y();
        const double r = std::hypot(dx, dy);
        if (r < inner + pad || r > outer - pad)
            return false;
        if (span >= 360)
            return true;
        const double rel = std::fmod(std::atan2(dy, dx) * 180.0 / kPi - start + 720.0, 360.0);
        const double margin = pad / std::max(r, 1.0) * 180.0 / kPi; // the pad as an angle at this radius
        return rel >= margin && rel <= span - margin;
    }
    // The slice is not convex (its inner edge bows into it): every point round the box is tried.
    bool holds(const QRectF &box, double pad) const
    {
        const double step = 2;
        for (double x = box.left(); x <= box.right() + 0.01; x += step)
            if (!holds(QPointF(x, box.top()), pad) || !holds(QPointF(x, box.bottom()), pad))
                return false;
        for (double y = box.top(); y <= box.bottom() + 0.01; y += step)
            if (!holds(QPointF(box.left(), y), pad) || !holds(QPointF(box.right(), y), pad))
                return false;
        return holds(QPointF(box.right(), box.bottom()), pad);
    }
    QPointF at(double degrees, double r) const
    {
        const double a = degrees * kPi / 180.0;
        return {centre.x() + r * std::cos(a), centre.y() - r * std::sin(a)};
    }
};

double distanceTo(const QRectF &box, const QPointF &pt)
{
    const double dx = std::max({box.left() - pt.x(), 0.0, pt.x() - box.right()});
    const double dy = std::max({box.top() - pt.y(), 0.0, pt.y() - box.bottom()});
    return std::hypot(dx, dy);
}

QPointF nearestPoint(const QRectF &box, const QPointF &pt)
{
    return {std::clamp(pt.x(), box.left(), box.right()), std::clamp(pt.y(), box.top(), box.bottom())};
}

} // namespace

void TDonutSeries::drawMarks(TCanvas &canvas)
{
    TChart *chart = parentChart();
    if (!marks_.visible || radius_ <= 0 || !chart)
        return;
    const double total = sliceTotal(y_);
    if (!(total > 0))
        return;
    QPainter *p = canvas.painter();
    const QFont &font = marks_.font.font;
    const int lineHeight = chartTextHeight(font);
    const QRect room = chart->rect();
    const double inner = radius_ * std::clamp(donutPercent, 0, 100) / 100.0;

    struct Mark {
        RingSlice slice;
        QStringList lines;
        QSize size;
        int point = 0;
    };
    std::vector<Mark> marks;
    forEachSlice(y_, total, rotationAngle, [&](int i, double angle, double span) {
        QString text = markText(i);
        text.remove(QLatin1Char('\r'));
        if (text.isEmpty())
            return false;
        Mark m{RingSlice{QPointF(center_), inner, double(radius_), angle, span}, text.split(QLatin1Char('\n')), {}, i};
        int w = 0;
        for (const QString &l : m.lines)
            w = std::max(w, chartTextWidth(font, l));
        m.size = QSize(w, lineHeight * int(m.lines.size()));
        marks.push_back(std::move(m));
        return false;
    });

    // Takes the text's box, fills its ground and sets its ink.
    auto write = [&](const QRect &box, const QColor &ink) {
        canvas.markBoxes.take(box.adjusted(-2, -1, 2, 1));
        if (!marks_.transparent)
            p->fillRect(box.adjusted(-2, -1, 2, 1), marks_.backColor);
        p->setPen(ink);
    };
    auto writeLines = [&](const Mark &m, const QRect &box) {
        for (int k = 0; k < m.lines.size(); ++k)
            drawChartText(p, box.left(), box.top() + k * lineHeight, font, m.lines[k]);
    };
    // Inside: the whole text in its own slice, clear of its edges, near the middle of the ring,
    // with a pixel of the slice's own colour all round it (its ground).
    auto inside = [&](const Mark &m) {
        const RingSlice &s = m.slice;
        const double mid = (inner + radius_) / 2.0, band = (radius_ - inner) / 4.0;
        // Along the slice, then at its top or bottom (where a wide text lies along the ring).
        std::vector<double> angles;
        for (double f : {0.5, 0.35, 0.65, 0.2, 0.8})
            angles.push_back(s.start + s.span * f);
        for (double a : {90.0, 270.0, 450.0, 630.0})
            if (a > s.start && a < s.start + s.span)
                angles.push_back(a);
        for (double r : {mid, mid - band, mid + band})
            for (double a : angles) {
                const QPointF c = s.at(a, r);
                const QRect box(int(std::lround(c.x() - m.size.width() / 2.0)),
                                int(std::lround(c.y() - m.size.height() / 2.0)), m.size.width(), m.size.height());
                if (room.contains(box) && s.holds(QRectF(box).adjusted(-1, -1, 1, 1), 2) &&
                    canvas.markBoxes.isFree(box.adjusted(-2, -1, 2, 1))) {
                    write(box, insideTextColor ? insideTextColor(pointColor(m.point)) : marks_.font.color);
                    writeLines(m, box);
                    return true;
                }
            }
        return false;
    };
    // Outside: beyond the rim near the slice's middle, the slice's rim joined to it by a leader
    // line that crosses neither the ring nor another text.
    const double gap = marks_.arrowLength > 0 ? marks_.arrowLength : 8;
    auto outside = [&](const Mark &m) {
        const RingSlice &s = m.slice;
        const double mid = s.start + s.span / 2;
        const QPointF rim = s.at(mid, radius_);
        for (double turn : {0.0, -10.0, 10.0, -20.0, 20.0, -30.0, 30.0, -40.0, 40.0}) {
            const double a = mid + turn;
            const QPointF foot = s.at(a, radius_ + gap);
            const double ux = std::cos(a * kPi / 180.0), uy = -std::sin(a * kPi / 180.0);
            // The box's corner (or side, when the direction is nearly straight) nearest the ring at the foot.
            const double w = m.size.width(), h = m.size.height();
            const double left = std::fabs(ux) < 0.3 ? foot.x() - w / 2 : (ux > 0 ? foot.x() : foot.x() - w);
            const double top = std::fabs(uy) < 0.3 ? foot.y() - h / 2 : (uy > 0 ? foot.y() : foot.y() - h);
            const QRect box = keepInside(QRect(int(std::lround(left)), int(std::lround(top)), int(w), int(h)), room);
            const QRect taken = box.adjusted(-2, -1, 2, 1);
            if (!room.contains(box) || distanceTo(QRectF(taken), s.centre) < radius_ + 2 || !canvas.markBoxes.isFree(taken))
                continue;
            const QPointF end = nearestPoint(QRectF(box), rim);
            // The leader stays off the ring and off every text placed so far.
            bool clear = true;
            const double length = std::hypot(end.x() - rim.x(), end.y() - rim.y());
            for (double t = 2; t < length && clear; t += 2) {
                const QPointF q = rim + (end - rim) * (t / length);
                clear = std::hypot(q.x() - s.centre.x(), q.y() - s.centre.y()) >= radius_ &&
                        canvas.markBoxes.isFree(QRect(q.toPoint(), QSize(1, 1)));
            }
            if (!clear)
                continue;
            const QColor ink = outsideTextColor.isValid() ? outsideTextColor : marks_.font.color;
            write(box, ink);
            p->save();
            p->setRenderHint(QPainter::Antialiasing, true);
            p->setPen(QPen(ink, 0));
            p->drawLine(rim, end);
            p->restore();
            writeLines(m, box);
            return true;
        }
        return false;
    };
    // A callout distance into the ring asks for the texts inside first; outside is the fallback,
    // and a text that fits in neither place is left out (a legend or tip can still name it).
    // Every text has its first choice before any takes its fallback, so a fallback never takes
    // the place another text wanted first.
    const bool insideFirst = marks_.arrowLength < 0;
    std::vector<char> placed(marks.size(), 0);
    for (size_t k = 0; k < marks.size(); ++k)
        placed[k] = insideFirst ? inside(marks[k]) : outside(marks[k]);
    for (size_t k = 0; k < marks.size(); ++k)
        if (!placed[k])
            insideFirst ? outside(marks[k]) : inside(marks[k]);
}

int TDonutSeries::clicked(int x, int y) const
{
    if (radius_ <= 0)
        return -1;
    double dx = x - center_.x(), dy = center_.y() - y;
    double d = std::hypot(dx, dy);
    double inner = radius_ * std::clamp(donutPercent, 0, 100) / 100.0;
    if (d > radius_ || d < inner)
        return -1;
    const double total = sliceTotal(y_);
    if (!(total > 0))
        return -1;
    double a = std::atan2(dy, dx) * 180.0 / kPi;
    double rel = std::fmod(a - rotationAngle + 720.0, 360.0);
    return forEachSlice(y_, total, 0.0, [&](int, double start, double span) { return rel <= start + span; });
}

// ---- radar ------------------------------------------------------------------------------

TRadarSeries::TRadarSeries(QObject *owner) : TChartSeries(owner)
{
    pointer_.style = psRectangle;
    pointer_.horizSize = pointer_.vertSize = 3;
    pointer_.pen.visible = false;
    spokePen.color = QColor(160, 160, 160);
    spokePen.style = Qt::DotLine;
}

bool TRadarSeries::rangeOnAxis(const TChartAxis *axis, double &lo, double &hi) const
{
    if (!axis || axis->isHorizontal())
        return false;
    return yRange(lo, hi);
}

namespace {

struct RadarFrame {
    QPointF centre;
    double radius = 0;
    double lo = 0, hi = 0;
    int spokes = 0;
};

RadarFrame radarFrame(const TRadarSeries *s)
{
    RadarFrame f;
    TChart *c = s->parentChart();
    if (!c)
        return f;
    const QRect r = c->chartRect();
    f.centre = QRectF(r).center();
    TChartAxis *a = s->getVertAxis();
    f.lo = a ? std::min(a->minimum(), a->maximum()) : 0;
    f.hi = a ? std::max(a->minimum(), a->maximum()) : 0;
    // Room for the spoke texts around the rim.
    f.radius = std::max(1.0, std::min(r.width(), r.height()) / 2.0 - 18);
    for (TChartSeries *o : c->seriesList())
        if (o->kind() == TChartSeries::kRadar) {
            f.spokes = std::max(f.spokes, o->count());
        }
    return f;
}

QPointF radarPoint(const RadarFrame &f, int i, double v)
{
    double t = (f.hi > f.lo && std::isfinite(v)) ? (v - f.lo) / (f.hi - f.lo) : 0;
    t = std::clamp(t, 0.0, 1.0);
    double ang = -kPi / 2 + 2 * kPi * i / std::max(1, f.spokes); // clockwise from 12 o'clock
    return {f.centre.x() + f.radius * t * std::cos(ang), f.centre.y() + f.radius * t * std::sin(ang)};
}

} // namespace

QPointF TRadarSeries::pointPosition(int i) const
{
    if (i < 0 || i >= count())
        return {};
    return radarPoint(radarFrame(this), i, y_[size_t(i)]);
}

void TRadarSeries::draw(TCanvas &canvas)
{
    TChart *chart = parentChart();
    const RadarFrame f = radarFrame(this);
    if (f.spokes == 0)
        return;
    QPainter *p = canvas.painter();
    p->save();
    p->setRenderHint(QPainter::Antialiasing, true);
    // The first radar series of the chart draws the web: rings and spokes with their texts.
    TChartSeries *firstRadar = nullptr;
    for (TChartSeries *o : chart->seriesList())
        if (o->kind() == kRadar && o->active()) {
            firstRadar = o;
            break;
        }
    if (firstRadar == this) {
        p->setPen(toQPen(spokePen));
        p->setBrush(Qt::NoBrush);
        for (int ring = 1; ring <= 4; ++ring) {
            QPolygonF poly;
            for (int i = 0; i < f.spokes; ++i)
                poly << radarPoint(f, i, f.lo + (f.hi - f.lo) * ring / 4.0);
            p->drawPolygon(poly);
        }
        QFontMetrics fm(marks_.font.font);
        p->setFont(marks_.font.font);
        for (int i = 0; i < f.spokes; ++i) {
            QPointF rim = radarPoint(f, i, f.hi);
            p->setPen(toQPen(spokePen));
            p->drawLine(f.centre, rim);
            if (showSpokeLabels && i < count()) {
                QString t = label(i);
                if (t.isEmpty())
                    continue;
                double ang = -kPi / 2 + 2 * kPi * i / f.spokes;
                QPointF at(f.centre.x() + (f.radius + 8) * std::cos(ang), f.centre.y() + (f.radius + 8) * std::sin(ang));
                int w = fm.horizontalAdvance(t);
                QRect box(int(std::lround(at.x() - w / 2.0)), int(std::lround(at.y() - fm.ascent() / 2.0 - 1)), w,
                          fm.height());
                box = keepInside(box, chart->chartRect()); // the web is drawn under the plot's clip
                p->setPen(marks_.font.color);
                drawChartText(p, box.left(), box.top(), marks_.font.font, t);
            }
        }
    }
    QPolygonF poly;
    for (int i = 0; i < count(); ++i)
        poly << radarPoint(f, i, y_[size_t(i)]);
    QColor fill = color();
    fill.setAlpha(255 * (100 - std::clamp(transparency, 0, 100)) / 100);
    TChartPen line = pen_;
    line.color = color();
    p->setPen(toQPen(line));
    p->setBrush(transparency >= 100 ? QBrush(Qt::NoBrush) : QBrush(fill));
    p->drawPolygon(poly);
    if (pointer_.visible) {
        p->setPen(toQPen(pointer_.pen));
        for (int i = 0; i < poly.size(); ++i) {
            p->setBrush(pointColor(i));
            drawPointerShape(p, pointer_.style, poly[i], pointer_.horizSize, pointer_.vertSize);
        }
    }
    p->restore();
}

int TRadarSeries::clicked(int x, int y) const
{
    const RadarFrame f = radarFrame(this);
    for (int i = 0; i < count(); ++i) {
        QPointF pt = radarPoint(f, i, y_[size_t(i)]);
        if (std::fabs(pt.x() - x) <= pointer_.horizSize + 2 && std::fabs(pt.y() - y) <= pointer_.vertSize + 2)
            return i;
    }
    return -1;
}
