#pragma once
// A test-only window into the running terminal for the scripted tour: when the environment
// variable VT_TOUR_GEOMETRY names a socket path, the terminal listens there and answers, one
// JSON line per request line, where named widgets, tabs, grid cells and menu items sit on the
// screen and when windows last painted (on the monotonic clock, milliseconds). The tour clicks
// and types through the X server itself; this only tells it where to aim. Without the variable
// nothing is created.
#include <QObject>

#include <memory>

namespace vt {

// The probe for VT_TOUR_GEOMETRY, or none when the variable is unset or the socket cannot listen.
std::unique_ptr<QObject> startTourProbe();

} // namespace vt
