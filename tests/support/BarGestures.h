#pragma once
// Presses on a window's bar and what follows them, as the window system delivers them: every window
// that moves by a bar (the main window, the small titled windows, the wizard, the side windows, the
// divergence window) is played the same table.
#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPoint>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace vttest {

struct BarGesture {
    const char *label;
    std::vector<std::pair<QEvent::Type, QPoint>> events; // moves with a button held unless after the release
    QPoint moved;                                        // how far the window went: the pointer's way, or none
    bool clicks;                                         // a bar that answers a click takes it as one
};

inline std::vector<BarGesture> barGestures()
{
    const int far = QApplication::startDragDistance() * 3;
    const int near = std::max(0, QApplication::startDragDistance() - 2);
    using E = QEvent;
    // clang-format off
    return {
        {"a tap: press and release in the same instant", {{E::MouseButtonPress, {0, 0}}, {E::MouseButtonRelease, {0, 0}},
                                                          {E::MouseMove, {far, far}}}, {}, true},
        {"a click that wavers a pixel", {{E::MouseButtonPress, {0, 0}}, {E::MouseMove, {1, 0}},
                                         {E::MouseButtonRelease, {1, 1}}}, {}, true},
        {"a click that wavers within the drag distance", {{E::MouseButtonPress, {0, 0}}, {E::MouseMove, {near, 0}},
                                                          {E::MouseButtonRelease, {near, 0}}, {E::MouseMove, {far, 0}}}, {}, false},
        {"a drag past the drag distance", {{E::MouseButtonPress, {0, 0}}, {E::MouseMove, {far, 0}}, {E::MouseMove, {far, far}},
                                          {E::MouseButtonRelease, {far, far}}}, {far, far}, false},
        {"a drag in several steps, up and left", {{E::MouseButtonPress, {0, 0}}, {E::MouseMove, {-near, -near}},
                                                  {E::MouseMove, {-far, -near}}, {E::MouseMove, {-far * 2, -far}},
                                                  {E::MouseMove, {-far * 3, -far * 2}}, {E::MouseButtonRelease, {-far * 3, -far * 2}}},
         {-far * 3, -far * 2}, false},
        {"a drag, then the pointer goes on after the release", {{E::MouseButtonPress, {0, 0}}, {E::MouseMove, {far, 0}},
                                                                 {E::MouseMove, {far, far}}, {E::MouseButtonRelease, {far, far}},
                                                                 {E::MouseMove, {far * 2, far * 2}}}, {far, far}, false},
    };
    // clang-format on
}

// Plays the gesture on the bar from a spot of it.
inline void playGesture(QWidget *bar, QPoint spot, const BarGesture &g)
{
    const QPoint origin = bar->mapToGlobal(spot); // where the pointer stands on the screen
    bool held = false;
    for (const auto &[type, offset] : g.events) {
        const QPoint global = origin + offset;
        const QPoint local = bar->mapFromGlobal(global);
        if (type == QEvent::MouseButtonPress)
            held = true;
        if (type == QEvent::MouseButtonRelease)
            held = false;
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = held ? Qt::MouseButtons(Qt::LeftButton) : Qt::MouseButtons();
        QMouseEvent e(type, QPointF(local), QPointF(global), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(bar, &e);
    }
}

// A spot of the bar clear of its buttons: on the bar itself or on one of the children given
// (its caption), searched from startX rightwards; x is -1 where there is none.
inline QPoint freeSpotOfBar(const QWidget *bar, int startX = 0, std::initializer_list<const QWidget *> allowed = {})
{
    const int y = bar->height() / 2;
    for (int x = startX; x < bar->width(); ++x) {
        const QWidget *at = bar->childAt(x, y);
        if (!at || std::find(allowed.begin(), allowed.end(), at) != allowed.end())
            return {x, y};
    }
    return {-1, y};
}

} // namespace vttest
