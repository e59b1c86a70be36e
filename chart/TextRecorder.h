#pragma once
// Where each text of a paint went: the chart layer and the grid kit report every text they draw
// here, so a check can tell a text drawn over another, outside its room, or cut. Recording is off
// unless a check switches it on; the cost when off is one flag test per text. GUI thread only.

#include <QRect>
#include <QString>

#include <vector>

class QPainter;
class QWidget;

namespace vt {

struct DrawnText {
    QString text;
    QRect rect;                     // the whole text, in its owner's coordinates, as if nothing clipped it
    QRect area;                     // the room it was given (plot, cell, widget), same coordinates
    const QWidget *owner = nullptr; // the widget it was drawn on
    bool elided = false;            // shortened on purpose to fit its room
};

class TextLayoutRecorder {
public:
    // Clears what was kept and records from now on.
    static void start();
    static void stop();
    static bool active() { return active_; }
    static const std::vector<DrawnText> &texts();

    // A text about to be drawn: `rect` and `area` in the painter's logical coordinates. Without an
    // area the text's room is the painter's clip, else the owner's whole rectangle.
    static void record(QPainter *p, const QString &text, const QRect &rect, const QRect *area = nullptr,
                       bool elided = false);

    // Texts painted inside belong to `w` (drawing into a cached picture rather than the widget).
    class OwnerScope {
    public:
        explicit OwnerScope(const QWidget *w);
        ~OwnerScope();
        OwnerScope(const OwnerScope &) = delete;
        OwnerScope &operator=(const OwnerScope &) = delete;

    private:
        const QWidget *previous_;
    };

private:
    static inline bool active_ = false;
};

}  // namespace vt
