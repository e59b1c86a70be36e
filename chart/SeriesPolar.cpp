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
}  // namespace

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

void TDonutSeries::drawMarks(TCanvas &canvas)
{
    if (!marks_.visible || radius_ <= 0)
        return;
    const double total = sliceTotal(y_);
    if (!(total > 0))
        return;
    QPainter *p = canvas.painter();
    p->setFont(marks_.font.font);
    QFontMetrics fm(marks_.font.font);
    forEachSlice(y_, total, rotationAngle, [&](int i, double angle, double span) {
        const double mid = (angle + span / 2) * kPi / 180.0;
        QString text = markText(i);
        if (text.isEmpty())
            return false;
        // The mark hangs outward from the end of its callout: a negative distance brings
        // that end inside the ring and the text lies between it and the rim.
        const double dist = radius_ + marks_.arrowLength;
        const double cx = std::cos(mid), cy = -std::sin(mid);
        const QStringList lines = text.split('\n');
        int w = 0;
        for (const QString &l : lines)
            w = std::max(w, fm.horizontalAdvance(l));
        const int h = fm.height() * int(lines.size());
        const QPointF at(center_.x() + dist * cx + cx * w / 2.0, center_.y() + dist * cy + cy * h / 2.0);
        QRect box(int(at.x() - w / 2.0), int(at.y() - h / 2.0), w, h);
        // Inside the chart; a slice too thin for its text beside a neighbour's loses the text.
        if (const TChart *c = parentChart())
            box = keepInside(box, c->rect());
        if (!canvas.markBoxes.isFree(box.adjusted(-2, -1, 2, 1)))
            return false;
        canvas.markBoxes.take(box.adjusted(-2, -1, 2, 1));
        if (!marks_.transparent)
            p->fillRect(box.adjusted(-2, -1, 2, 1), marks_.backColor);
        p->setPen(marks_.font.color);
        for (int k = 0; k < lines.size(); ++k)
            drawChartText(p, box.left(), box.top() + k * fm.height(), marks_.font.font, lines[k]);
        return false;
    });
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
    double ang = -kPi / 2 + 2 * kPi * i / std::max(1, f.spokes);  // clockwise from 12 o'clock
    return {f.centre.x() + f.radius * t * std::cos(ang), f.centre.y() + f.radius * t * std::sin(ang)};
}

}  // namespace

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
                QPointF at(f.centre.x() + (f.radius + 8) * std::cos(ang),
                           f.centre.y() + (f.radius + 8) * std::sin(ang));
                int w = fm.horizontalAdvance(t);
                QRect box(int(std::lround(at.x() - w / 2.0)), int(std::lround(at.y() - fm.ascent() / 2.0 - 1)), w,
                          fm.height());
                box = keepInside(box, chart->chartRect());  // the web is drawn under the plot's clip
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
