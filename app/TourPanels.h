#pragma once
// The floating panels of a chart view (the bar tip, the legend strips over each pane) rendered by
// themselves for the scripted tour, which holds each to what the X server shows where it stands.
// A panel is a widget that stands over a chart: a child of a chart with children of its own, or a
// tip panel (Panel_TS) the window puts over its charts.
#include <QJsonObject>
#include <QString>

#include <vector>

class QWidget;

namespace vt {

// The panels of the view on screen, each rendered alone into PREFIX-NAME.ppm (the window's device
// pixels from a whole-pixel corner at or above and left of the panel, so its edges and texts fall
// on the screen pixels they fall on in its window) with PREFIX-NAME.pgm beside it: per pixel 1
// where the screen must show the render (the panel's own pixels not covered by another widget or
// window), 2 where the panel paints nothing there, 0 elsewhere. `stacking`: the native windows as
// the window manager stacks them, bottom first (another window above the view's covers it).
// {"panels":[{"name", "class", "win", "dx", "dy", "dw", "dh", "render", "mask", "compared",
// "unpainted", "x", "y", "w", "h"}]}: the render's place in its native window in device pixels,
// and the panel's own rectangle as every probe reply gives one.
QJsonObject renderPanels(QWidget *view, const QString &prefix, const std::vector<unsigned long long> &stacking);

} // namespace vt
