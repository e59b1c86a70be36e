#pragma once
// Where a donut's texts stand: each whole inside its own slice (clear of the slice's edges and
// the hole) or wholly outside the ring. Read from what the chart reported while painting.
//
//   for (const std::string &p : vttest::donutTextProblems(chart, donut)) ADD_FAILURE() << p;

#include "chart/Chart.h"
#include "chart/SeriesKinds.h"
#include "chart/TextRecorder.h"

#include <QRectF>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace vttest {

struct DonutTexts {
    std::vector<std::string> problems;
    int drawn = 0; // lines of text the donut's chart drew
};

// Renders `chart` and checks the texts it draws against the slices of `donut` (drawn first from
// 3 o'clock, counter-clockwise, as the series' rotation is 0).
inline DonutTexts donutTextProblems(TChart &chart, const TDonutSeries &donut)
{
    DonutTexts out;
    vt::TextLayoutRecorder::start();
    (void)chart.grab();
    vt::TextLayoutRecorder::stop();
    const QPointF centre(donut.center());
    const double outer = donut.radius(), inner = outer * donut.donutPercent / 100.0;
    std::vector<double> values;
    double total = 0;
    for (int i = 0; i < donut.count(); ++i) {
        const double v = donut.yValue(i);
        if (std::isfinite(v) && v != 0) {
            values.push_back(std::fabs(v));
            total += std::fabs(v);
        }
    }
    // The slice a point lies in, -1 in the hole or off the ring.
    auto sliceAt = [&](const QPointF &pt) {
        const double dx = pt.x() - centre.x(), dy = centre.y() - pt.y();
        const double r = std::hypot(dx, dy);
        if (r < inner || r > outer)
            return -1;
        const double a = std::fmod(std::atan2(dy, dx) * 180.0 / M_PI + 360.0, 360.0);
        double start = donut.rotationAngle;
        for (size_t i = 0; i < values.size(); ++i) {
            const double span = 360.0 * values[i] / total;
            const double rel = std::fmod(a - start + 720.0, 360.0);
            if (rel <= span || values.size() == 1)
                return int(i);
            start += span;
        }
        return -1;
    };
    for (const vt::DrawnText &d : vt::TextLayoutRecorder::texts()) {
        if (d.owner != &chart)
            continue;
        ++out.drawn;
        const QRectF box(d.rect);
        const double dx = std::max({box.left() - centre.x(), 0.0, centre.x() - box.right()});
        const double dy = std::max({box.top() - centre.y(), 0.0, centre.y() - box.bottom()});
        if (std::hypot(dx, dy) >= outer)
            continue;         // wholly outside the ring
        std::set<int> slices; // of every point round the box
        for (double x = box.left(); x <= box.right(); x += 1)
            for (double y : {box.top(), box.bottom()})
                slices.insert(sliceAt(QPointF(x, y)));
        for (double y = box.top(); y <= box.bottom(); y += 1)
            for (double x : {box.left(), box.right()})
                slices.insert(sliceAt(QPointF(x, y)));
        if (slices.size() != 1 || *slices.begin() < 0)
            out.problems.push_back("\"" + d.text.toStdString() + "\" crosses a slice's edge, the hole or the rim");
    }
    return out;
}

} // namespace vttest
