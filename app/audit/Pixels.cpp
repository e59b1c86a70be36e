/*
 * Holds a window grab as a 32-bit image and answers colour questions about it in logical
 * coordinates, scaled by the grab's device pixel ratio on each read. Most queries count packed
 * colours in a hash and hand it to mostUsed; inkAgainst instead searches the image's own pixels
 * for the highest contrast. The raw read has no bounds check, so each caller tests inside first or
 * keeps its loop within the image. Where nothing could be read, the colour queries return an
 * invalid QColor, which a caller must test for.
 */
#include "app/audit/Pixels.h"

#include "chart/TextRecorder.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vt::audit {

double contrastRatio(const QColor &a, const QColor &b)
{
    // The order of the arguments does not matter: the lighter colour is always divided by the
    // darker. Adding 0.05 to both keeps black from dividing by zero, so white on black gives 1.05
    // / 0.05 = 21. An invalid colour reads as black here.
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor blend(const QColor &fg, const QColor &bg)
{
    const double a = fg.alphaF();
    // The result is always opaque and the alpha of bg is ignored. White at alpha 0.2 over black
    // gives 255 * 0.2 = 51 in each channel.
    if (a >= 1.0)
        return QColor(fg.rgb());
    const auto mix = [a](int f, int b) { return int(std::lround(f * a + b * (1.0 - a))); };
    return QColor(mix(fg.red(), bg.red()), mix(fg.green(), bg.green()), mix(fg.blue(), bg.blue()));
}

int colourDistance(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

Pixels::Pixels(const QPixmap &grab)
    : image_(grab.toImage().convertToFormat(QImage::Format_RGB32)), dpr_(grab.devicePixelRatio())
{
}

bool Pixels::inside(int x, int y) const
{
    // Truncation picks one image pixel for each logical one: at a ratio of 1.5, x = 1 reads pixel
    // 1 and x = 2 reads pixel 3, so pixel 2 is never reached this way. A null image has no width,
    // so everything is outside it.
    const int px = int(x * dpr_), py = int(y * dpr_);
    return px >= 0 && py >= 0 && px < image_.width() && py < image_.height();
}

QRgb Pixels::raw(int x, int y) const
{
    const int px = int(x * dpr_), py = int(y * dpr_);
    // The cast relies on the constructor's conversion to four bytes a pixel. Forcing the top byte
    // makes equal colours equal as hash keys.
    return reinterpret_cast<const QRgb *>(image_.constScanLine(py))[px] | 0xff000000u;
}

QColor Pixels::at(int x, int y) const
{
    return inside(x, y) ? QColor::fromRgb(raw(x, y)) : QColor();
}

namespace {

// The colour counted most often; invalid when nothing was counted.
QColor mostUsed(const QHash<QRgb, int> &uses)
{
    // On a tie the winner depends on the hash's iteration order, so it is not fixed.
    QRgb best = 0;
    int most = 0;
    for (auto it = uses.cbegin(); it != uses.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return most ? QColor::fromRgb(best) : QColor();
}

} // namespace

QColor Pixels::ringMode(const QRect &box, const QRect &clip) const
{
    QHash<QRgb, int> uses;
    const auto take = [&](int x, int y) {
        if (clip.contains(x, y) && inside(x, y) && !box.contains(x, y))
            ++uses[raw(x, y)];
    };
    for (int d = 1; d <= 2; ++d) {
        const QRect r = box.adjusted(-d, -d, d, d);
        for (int x = r.left(); x <= r.right(); ++x) {
            take(x, r.top());
            take(x, r.bottom());
        }
        // The rows above already took the corners, so the columns start and end one pixel in and
        // no corner counts twice.
        for (int y = r.top() + 1; y < r.bottom(); ++y) {
            take(r.left(), y);
            take(r.right(), y);
        }
    }
    // This fallback ignores the clip, as when the box fills it and leaves no ring.
    if (uses.isEmpty())
        for (const QPoint &p : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()})
            if (inside(p.x(), p.y()))
                ++uses[raw(p.x(), p.y())];
    return mostUsed(uses);
}

QColor Pixels::mode(const QRect &box) const
{
    QHash<QRgb, int> uses;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (inside(x, y))
                ++uses[raw(x, y)];
    return mostUsed(uses);
}

QColor Pixels::inkAgainst(const QRect &box, const QColor &bg) const
{
    double best = 0;
    QRgb ink = 0;
    bool any = false;
    QHash<QRgb, double> ratios;
    // Every pixel the box covers on a scaled screen too: a stroke one pixel thick there (a glyph
    // button's "-" at 1.5) falls between the pixels of whole logical coordinates.
    const QRect device = QRect(QPoint(int(std::floor(box.left() * dpr_)), int(std::floor(box.top() * dpr_))),
                               QPoint(int(std::ceil((box.right() + 1) * dpr_)) - 1,
                                      int(std::ceil((box.bottom() + 1) * dpr_)) - 1)) &
                         image_.rect();
    // At 1.5 the logical column 2 covers image columns 3 and 4, and both are visited.
    for (int y = device.top(); y <= device.bottom(); ++y)
        for (int x = device.left(); x <= device.right(); ++x) {
            const QRgb c = reinterpret_cast<const QRgb *>(image_.constScanLine(y))[x] | 0xff000000u;
            auto it = ratios.find(c);
            if (it == ratios.end())
                it = ratios.insert(c, contrastRatio(QColor::fromRgb(c), bg));
            // The first pixel is always taken, so a box filled with bg returns bg itself.
            if (!any || it.value() > best) {
                best = it.value();
                ink = c;
                any = true;
            }
        }
    return any ? QColor::fromRgb(ink) : QColor();
}

QColor Pixels::modeOutside(const DrawnMarks &marks, const QPoint &at) const
{
    QHash<QRgb, int> uses;
    const QRect b = marks.bounds.adjusted(-2, -2, 2, 2);
    // A short side of 200 is sampled every 5 pixels, one under 80 at every pixel. The marks are in
    // their owner's coordinates, and adding the offset gives the window's.
    const int step = std::max(1, std::min(b.width(), b.height()) / 40);
    for (int y = b.top(); y <= b.bottom(); y += step)
        for (int x = b.left(); x <= b.right(); x += step)
            if (!marks.covers(x, y) && inside(x + at.x(), y + at.y()))
                ++uses[raw(x + at.x(), y + at.y())];
    return mostUsed(uses);
}

bool Pixels::uniform(const QRect &box, QColor &only) const
{
    bool first = true;
    QRgb seen = 0;
    for (int y = box.top(); y <= box.bottom(); y += 2)
        for (int x = box.left(); x <= box.right(); x += 2) {
            if (!inside(x, y))
                continue;
            const QRgb c = raw(x, y);
            if (first) {
                seen = c;
                first = false;
            } else if (c != seen) {
                return false;
            }
        }
    // With no readable sample the answer is false, and the output colour is left untouched.
    if (first)
        return false;
    only = QColor::fromRgb(seen);
    return true;
}

std::vector<std::pair<QRgb, QPoint>> Pixels::countColours(const std::set<QRgb> &wanted, int least) const
{
    QHash<QRgb, std::pair<int, QPoint>> found;
    // Stopping while x + 1 is below the logical size keeps the block's right and lower neighbours
    // in the image, so raw needs no inside test.
    const int w = int(image_.width() / dpr_), h = int(image_.height() / dpr_);
    for (int y = 0; y + 1 < h; y += 2)
        for (int x = 0; x + 1 < w; x += 2) {
            const QRgb c = raw(x, y);
            if (!wanted.count(c))
                continue;
            // Only where the colour fills a block: the blended edge of a text or a line takes any
            // grey or tint on its way between two colours, a fill of the colour does not.
            if (raw(x + 1, y) != c || raw(x, y + 1) != c || raw(x + 1, y + 1) != c)
                continue;
            auto &f = found[c];
            if (f.first++ == 0)
                f.second = QPoint(x, y);
        }
    std::vector<std::pair<QRgb, QPoint>> out;
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        if (it.value().first >= least)
            out.emplace_back(it.key(), it.value().second);
    return out;
}

} // namespace vt::audit
