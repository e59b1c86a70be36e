#pragma once
// A window's pixels as rendered, read in its logical coordinates, and the colour sums of the
// contrast check: what is behind a text, the text's ink, a uniform panel.
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRect>

#include <set>
#include <utility>
#include <vector>

namespace vt {
struct DrawnMarks;
}

namespace vt::audit {

// WCAG contrast ratio of two colours by their relative luminance (1 to 21).
double contrastRatio(const QColor &a, const QColor &b);
// `fg` as it shows over `bg` (its alpha blended).
QColor blend(const QColor &fg, const QColor &bg);
// Sum of the channel differences.
int colourDistance(const QColor &a, const QColor &b);

class Pixels {
public:
    Pixels() = default;
    explicit Pixels(const QPixmap &grab);

    QColor at(int x, int y) const;
    // The most common colour in a ring of two pixels around `box`, within `clip`; the corners of
    // the box itself when the ring is empty. Invalid when there is nothing to read.
    QColor ringMode(const QRect &box, const QRect &clip) const;
    // The most common colour in `box`.
    QColor mode(const QRect &box) const;
    // The colour in `box` that stands out most from `bg` (a text's ink).
    QColor inkAgainst(const QRect &box, const QColor &bg) const;
    // The most common colour of a series' box where the series does not draw (`at`: the series'
    // owner in these coordinates).
    QColor modeOutside(const DrawnMarks &marks, const QPoint &at) const;
    // Whether every pixel of `box` has one colour (sampled in a fine grid), and which.
    bool uniform(const QRect &box, QColor &only) const;
    // Colours of `wanted` filling at least `least` sampled 2 x 2 blocks, each with one place it
    // shows.
    std::vector<std::pair<QRgb, QPoint>> countColours(const std::set<QRgb> &wanted, int least) const;

private:
    QRgb raw(int x, int y) const;
    bool inside(int x, int y) const;
    QImage image_;
    qreal dpr_ = 1;
};

} // namespace vt::audit
