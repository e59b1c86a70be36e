/*
 * Turns a widget into a top-level window and places it centred on its owner's screen.
 * PlaceFloatingWindow settles the window flags first, because they decide whether room for a frame
 * is set aside, then fits the size with FitCentred and moves the window.
 */
#include "shell/Floating.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace vt {

QRect FitCentred(QSize wanted, const QRect &available)
{
    // The inner max keeps the upper bound at 1 or more, as std::clamp needs. A width of 2000 on
    // 1280 available becomes 1280 at the left edge; 600 stays 600, starting 340 pixels in.
    const int w = std::clamp(wanted.width(), 1, std::max(1, available.width()));
    const int h = std::clamp(wanted.height(), 1, std::max(1, available.height()));
    return {available.left() + (available.width() - w) / 2, available.top() + (available.height() - h) / 2, w, h};
}

QScreen *OwnerScreen(const QWidget *owner)
{
    if (owner)
        if (QScreen *s = owner->window() ? owner->window()->screen() : owner->screen())
            return s;
    return QGuiApplication::primaryScreen();
}

namespace {

// A close button of the window's own title bar that will be on screen once the window shows.
bool hasOwnCloseButton(const QWidget *window)
{
    const auto *close = window->findChild<QAbstractButton *>(QStringLiteral("Btn_Form_Close"));
    if (!close)
        return false;
    // isHidden() is used because isVisible() is false for everything before the window shows. The
    // walk stops below the window, which is itself still hidden then.
    for (const QWidget *w = close; w && w != window; w = w->parentWidget())
        if (w->isHidden())
            return false;
    return true;
}

} // namespace

void PlaceFloatingWindow(QWidget *window, const QWidget *owner, const QString &title, QSize wanted)
{
    if (!window)
        return;
    if (!window->isWindow())
        window->setParent(nullptr, window->windowFlags() | Qt::Window);
    if (!title.isEmpty()) {
        // Only the first call stores the old title, so a second one cannot overwrite the instance
        // name with a readable title.
        if (!window->property(kInstanceCaption).isValid())
            window->setProperty(kInstanceCaption, window->windowTitle());
        window->setWindowTitle(title);
    }
    const bool frameless = window->windowFlags().testFlag(Qt::FramelessWindowHint);
    const bool ownFrame = frameless && hasOwnCloseButton(window);
    if (frameless && !ownFrame)
        window->setWindowFlag(Qt::FramelessWindowHint, false);
    QScreen *screen = OwnerScreen(owner);
    if (screen)
        window->setScreen(screen);
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    // Room for a window manager's frame (its size is known only once the window shows); move()
    // places the frame's corner, resize() the inside.
    const QSize frame = ownFrame ? QSize(0, 0) : QSize(8, 34);
    // For 600x400 on a free area of 1920x1040 at the origin, the framed size is 608x434, placed at
    // (656, 303), and the inside is resized to 600x400.
    const QSize size = (wanted.isValid() ? wanted : window->size()) + frame;
    const QRect place = FitCentred(size, avail);
    window->resize((place.size() - frame).expandedTo(QSize(1, 1)));
    window->move(place.topLeft());
}

} // namespace vt
