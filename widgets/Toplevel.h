#pragma once
// What every top-level window needs besides its content: a readable title, a place on its
// owner's screen that fits that screen's available area, and a way to close it also where no
// window manager draws a frame. Views keep their caption (windowTitle, the instance name the
// registries and workers key by); the readable title goes to the window system only.
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>

class QScreen;
class QWidget;

namespace vt {

// The window a top-level window belongs to when its caller names no owner and it has no parent
// (the terminal's main window names itself when it is made): the fallbacks below read its screen,
// its title-bar controls and its title, and Esc never closes it. Unnamed once it is gone.
void setDefaultOwner(QWidget *window);

// The screen a window opened from `owner` belongs on: the owner's window's, else the default
// owner's, else the primary screen.
QScreen *ownerScreen(const QWidget *owner);

// Sizes `window` to `wish` (its present size when `wish` is empty) shrunk to the available area
// of its owner's screen, frame included, and centres it there, so its title and close stay on
// screen; moved off the default owner's title-bar controls where it would lie over them
// (keepOffTitleControls). Done by the program, so the place holds also where no window manager
// places windows.
void fitOnScreen(QWidget *window, const QWidget *owner = nullptr, QSize wish = QSize());

// For a window placed by rule (a corner, an edge of the main window): shrinks it to the available
// area of its owner's screen and moves it the least needed to lie inside, frame included; a window
// already inside stays where it is.
void keepOnScreen(QWidget *window, const QWidget *owner = nullptr);

// Moves `window` the least needed (beside `cover` or below it, inside the available area of its
// owner's screen) so that `cover`, a window kept on top of it, leaves its title bar and its own
// title strip ("Panel_Title", where its close button is) free; narrowed or shortened only where no
// move clears them. Nothing when both are not on show or the title is already free.
void keepTitleClearOf(QWidget *window, const QWidget *cover, const QWidget *owner = nullptr);

// Where the title-bar controls of `owner`'s window sit on the screen: the shrink, grow and close
// buttons of its own title strip, or the right end of the title bar a window manager draws around
// it; empty when it shows none.
QRect titleBarControls(const QWidget *owner);

// Moves `window` the least needed (beside them or below them, inside the available area of its
// owner's screen) so that it leaves the title-bar controls of `owner`'s window free: a window kept
// above its owner would otherwise hide the owner's close. Narrowed or shortened only where no move
// clears them.
void keepOffTitleControls(QWidget *window, const QWidget *owner);

// The title the window system shows for `window`; its caption is left as it is (an empty
// caption takes the title too). Kept across later caption changes and native re-creations.
void setShownTitle(QWidget *window, const QString &title);
// The title the window system shows: the one set above, else the caption.
QString shownTitle(const QWidget *window);

// Makes `owner`'s window the owner of `window` for the window system (its transient parent), so a
// modeless window of the main window stays above it when the main window is clicked; kept across
// native re-creations. A plain window becomes a dialog for it, the kind whose owner an X11 window
// manager hears of, with its frame's title, maximise and close (no minimise: a window manager
// minimises the owner with it).
void setOwnerWindow(QWidget *window, const QWidget *owner);

// A close button ("Btn_Form_Close", top right) for a window with none of its own; it is shown
// while nothing else draws one: a frameless window, or one no window manager has framed.
// Returns the window's close button, its own or the added one.
QWidget *ensureCloseControl(QWidget *window);

// All three: the shown title, the place on the owner's screen (refitted once the first show has
// laid the window out) and the close control; and the window owned (setOwnerWindow) by `owner`,
// else by its parent's window, else by the default owner, so it stays in front of it.
void prepareTopLevel(QWidget *window, const QString &title, const QWidget *owner = nullptr, QSize wish = QSize());

// A plain message box (OK) or a question box (OK and Cancel; true for OK) over the window of
// `owner`: modal to that window and titled with its shown title unless a caption is given. Once
// the box has closed, that window is raised and activated again, so a dialog that refuses an
// input stays over the main window instead of dropping behind it.
void showMessage(QWidget *owner, const QString &text, const QString &caption = QString());
bool askOkCancel(QWidget *owner, const QString &text, const QString &caption = QString());

// Looks after every top-level window the application shows from now on: a window whose title is
// empty or an instance name (its object name, "Frm_...") gets a readable shown title (the text of
// its title bar's "Label_Form_Title", else its owner's title, else the default owner's); Esc
// closes a window that has no handling of its own for it (dialogs keep theirs; the default owner
// is never closed by it). The window system's frame or the added close button gives
// the mouse a way out too.
void installTopLevelCare();

// The frame the window system adds around `window`: the real margins once it has been framed,
// an allowance for a title bar and border while that is not known yet, none for a frameless
// window or where no window manager runs.
QMargins expectedFrameMargins(const QWidget *window);

} // namespace vt
