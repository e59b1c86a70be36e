#include "app/audit/Onscreen.h"

#include "chart/TextRecorder.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vt::audit {

namespace {

// Whether `colour` is at (x, y) of `image` or a pixel beside it.
bool nearby(const QImage &image, int x, int y, QRgb colour)
{
    for (int yy = std::max(0, y - 1); yy <= std::min(image.height() - 1, y + 1); ++yy) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(yy));
        for (int xx = std::max(0, x - 1); xx <= std::min(image.width() - 1, x + 1); ++xx)
            if (!((row[xx] ^ colour) & 0x00ffffffu))
                return true;
    }
    return false;
}

// A fresh render of the widget and where it draws its texts (the chart layer's and the grid kit's,
// in the image's pixels, a pixel wider each way).
QPixmap grabWithTexts(QWidget *widget, std::vector<QRect> &texts)
{
    // Recording already (a check of the texts): what this render adds is taken out again after.
    const bool recording = TextLayoutRecorder::active();
    const size_t from = recording ? TextLayoutRecorder::count() : 0;
    if (!recording)
        TextLayoutRecorder::start();
    const QPixmap grab = widget->grab();
    const qreal dpr = grab.devicePixelRatio();
    const std::vector<DrawnText> &drawn = TextLayoutRecorder::texts();
    for (size_t k = from; k < drawn.size(); ++k) {
        const QWidget *owner = drawn[k].owner;
        if (!owner || (owner != widget && !widget->isAncestorOf(owner)))
            continue;
        const QRect r = drawn[k].rect.translated(owner->mapTo(widget, QPoint(0, 0)));
        texts.push_back(QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr).toAlignedRect().adjusted(-1, -1, 1, 1));
    }
    if (recording)
        TextLayoutRecorder::dropSince(from);
    else
        TextLayoutRecorder::stop();
    return grab;
}

} // namespace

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
    std::vector<QRect> texts;
    const QPixmap freshGrab = grabWithTexts(widget, texts);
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
            for (int x = r.left(); x <= r.right(); ++x) {
                if (!((a[x] ^ b[x]) & 0x00ffffffu))
                    continue;
                // A line a pixel from where a fresh paint draws it (a mini chart whose newest point
                // moved a pixel): each picture shows the other's colour beside the place. Not so a
                // text, which an earlier place leaves beside the new one as it is.
                const QPoint at(x, y);
                const bool inText =
                    std::any_of(texts.begin(), texts.end(), [&](const QRect &t) { return t.contains(at); });
                if (!inText && nearby(fresh, x, y, a[x]) && nearby(shown, x, y, b[x])) {
                    ++diff.drift;
                    continue;
                }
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
