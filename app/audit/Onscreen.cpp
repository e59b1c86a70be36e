#include "app/audit/Onscreen.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace vt::audit {

OnscreenDiff diffOnscreen(QWidget *widget)
{
    OnscreenDiff diff;
    if (!widget || !widget->isVisible() || widget->size().isEmpty())
        return diff;
    // Updates asked for and not yet painted are not stale pixels.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QWidget *top = widget->window();
    QScreen *screen = top->screen();
    if (!screen || !top->internalWinId())
        return diff;
    const QPoint at = widget->mapTo(top, QPoint(0, 0));
    const QImage shown = screen->grabWindow(top->internalWinId(), at.x(), at.y(), widget->width(), widget->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    const QPixmap freshGrab = widget->grab();
    const QImage fresh = freshGrab.toImage().convertToFormat(QImage::Format_RGB32);
    if (shown.isNull() || fresh.isNull() || shown.size() != fresh.size())
        return diff;
    const qreal dpr = freshGrab.devicePixelRatio();

    // Where the screen shows this widget: not under a sibling or another of the program's windows
    // (whose pixels a window system may hand back for the covered part), and within the screen.
    // Leaving out the outer two pixels: a line that runs out of the widget is clipped by the window
    // on screen and by the image's bounds in a fresh render, which may end it a pixel apart.
    QRegion seen = widget->visibleRegion() & widget->rect().adjusted(2, 2, -2, -2);
    const QRect onScreen(widget->mapFromGlobal(screen->geometry().topLeft()), screen->geometry().size());
    seen &= onScreen;
    for (QWidget *other : QApplication::topLevelWidgets()) {
        if (other == top || !other->isVisible())
            continue;
        seen -= QRect(widget->mapFromGlobal(other->frameGeometry().topLeft()), other->frameGeometry().size());
    }
    if (seen.isEmpty())
        return diff;
    diff.read = true;
    QRect bad;
    for (const QRect &part : seen) {
        const QRect device(int(std::floor(part.left() * dpr)), int(std::floor(part.top() * dpr)),
                           int(std::ceil(part.width() * dpr)), int(std::ceil(part.height() * dpr)));
        const QRect r = device & fresh.rect();
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const auto *a = reinterpret_cast<const QRgb *>(shown.constScanLine(y));
            const auto *b = reinterpret_cast<const QRgb *>(fresh.constScanLine(y));
            for (int x = r.left(); x <= r.right(); ++x)
                if ((a[x] ^ b[x]) & 0x00ffffffu) {
                    ++diff.pixels;
                    bad |= QRect(x, y, 1, 1);
                }
        }
    }
    if (diff.pixels > 0)
        diff.rect = QRect(QPoint(int(bad.left() / dpr), int(bad.top() / dpr)),
                          QPoint(int(bad.right() / dpr), int(bad.bottom() / dpr)));
    return diff;
}

} // namespace vt::audit
