#pragma once
// What every window that floats above the main window needs: a title a reader understands, a
// place on the screen of the window it was opened from (inside that screen's free area, shrunk
// where the wanted size does not fit), and a way to close it.
#include <QRect>
#include <QSize>
#include <QString>

class QScreen;
class QWidget;

namespace vt {

// The dynamic property that keeps a floating view's instance name (the caption its worker asks
// the registry of shown views with) once its window title is a readable one.
inline constexpr const char *kInstanceCaption = "vtInstanceCaption";

// The place of a window of the wanted size on an available area: shrunk to fit it, centred.
QRect FitCentred(QSize wanted, const QRect &available);

// The screen a window opened from owner belongs on: owner's, else the primary screen.
QScreen *OwnerScreen(const QWidget *owner);

// Makes window a top-level window titled title (unless title is empty; the title it had is kept
// as its instance name in kInstanceCaption unless that is set already), sized wanted (or its
// own size when wanted is not valid) fitted into the available area of owner's screen and
// centred there. A frameless window keeps its frame off only when it has its own visible close
// button ("Btn_Form_Close"); otherwise the window manager's frame gives it one. Call before show.
void PlaceFloatingWindow(QWidget *window, const QWidget *owner, const QString &title, QSize wanted = {});

} // namespace vt
