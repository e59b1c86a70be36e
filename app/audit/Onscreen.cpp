#include "app/audit/Onscreen.h"

#include "chart/TextRecorder.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QWidget>
#include <QWindow>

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

// The screen's pixels of the logical rectangle `r` of the window, as the screen's grab takes them
// on a scaled screen: corners and size each rounded to the nearest screen pixel.
QRect devicePixels(const QRect &r, qreal dpr)
{
    return QRect(qRound(r.x() * dpr), qRound(r.y() * dpr), qRound(r.width() * dpr), qRound(r.height() * dpr));
}

// The largest logical coordinate up to v that falls on a whole screen pixel (v itself unscaled).
int onWholePixel(int v, qreal dpr)
{
    for (int k = 0; k <= 8 && v - k >= 0; ++k) {
        const qreal d = (v - k) * dpr;
        if (std::abs(d - std::round(d)) < 1e-6)
            return v - k;
    }
    return 0;
}

// A fresh render of the screen pixels `device` of the window, where `widget` stands, and where the
// widget draws its texts there (the chart layer's and the grid kit's, in the image's pixels, a
// pixel wider each way). The window is rendered, not the widget alone: on a screen scaled by a
// fraction a widget's origin may fall between the screen's pixels, and a widget rendered on its
// own puts its cells' edges and texts half a pixel away from where its window paints them.
QImage renderInPlace(QWidget *widget, const QRect &device, qreal dpr, std::vector<QRect> &texts)
{
    QWidget *top = widget->window();
    // Recording already (a check of the texts): what this render adds is taken out again after.
    const bool recording = TextLayoutRecorder::active();
    const size_t from = recording ? TextLayoutRecorder::count() : 0;
    if (!recording)
        TextLayoutRecorder::start();
    const QPoint origin(onWholePixel(int(std::floor(device.x() / dpr)), dpr),
                        onWholePixel(int(std::floor(device.y() / dpr)), dpr));
    const QPoint end(int(std::ceil((device.right() + 1) / dpr)), int(std::ceil((device.bottom() + 1) / dpr)));
    const QImage part = top->grab(QRect(origin, end)).toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint shift = device.topLeft() - QPoint(qRound(origin.x() * dpr), qRound(origin.y() * dpr));
    const std::vector<DrawnText> &drawn = TextLayoutRecorder::texts();
    for (size_t k = from; k < drawn.size(); ++k) {
        const QWidget *owner = drawn[k].owner;
        if (!owner || (owner != widget && !widget->isAncestorOf(owner)))
            continue;
        const QRect r = drawn[k].rect.translated(owner->mapTo(top, QPoint(0, 0)));
        texts.push_back(QRectF(QPointF(r.topLeft()) * dpr - QPointF(device.topLeft()), QSizeF(r.size()) * dpr)
                            .toAlignedRect()
                            .adjusted(-1, -1, 1, 1));
    }
    if (recording)
        TextLayoutRecorder::dropSince(from);
    else
        TextLayoutRecorder::stop();
    return part.copy(QRect(shift, device.size()));
}

// The screen pixels `device` of the widget's window from its backing store, the pixels the window
// system is handed: read where the screen's grab does not come at the widget's own scale (the
// offscreen platform on a scaled screen grabs the window's logical size out of its device pixels).
QImage fromBackingStore(const QWidget *widget, const QRect &device)
{
    QBackingStore *store = widget->window()->backingStore();
    QPaintDevice *pixels = store ? store->paintDevice() : nullptr;
    if (!pixels || pixels->devType() != QInternal::Image)
        return {};
    return static_cast<const QImage *>(pixels)->copy(device).convertToFormat(QImage::Format_RGB32);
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
    const qreal dpr = widget->devicePixelRatioF();
    const QRect device = devicePixels(QRect(at, widget->size()), dpr);
    QImage shown = screen->grabWindow(top->internalWinId(), at.x(), at.y(), widget->width(), widget->height())
                       .toImage()
                       .convertToFormat(QImage::Format_RGB32);
    if (shown.size() != device.size())
        shown = fromBackingStore(widget, device);
    std::vector<QRect> texts;
    const QImage fresh = renderInPlace(widget, device, dpr, texts);
    if (shown.isNull() || fresh.isNull() || shown.size() != fresh.size())
        return diff;

    // Where the screen shows this widget: not under a sibling or another of the program's windows
    // (whose pixels a window system may hand back for the covered part), and within the screen.
    // Leaving out the outer two pixels: a line that runs out of the widget is clipped by the window
    // on screen and by the image's bounds in a fresh render, which may end it a pixel apart.
    QRegion seen = widget->visibleRegion() & widget->rect().adjusted(2, 2, -2, -2);
    const QRect onScreen(widget->mapFromGlobal(screen->geometry().topLeft()), screen->geometry().size());
    seen &= onScreen;
    // On a screen scaled by a fraction a window's edge may fall between two screen pixels, which
    // then show that window: a logical pixel more of it is left out.
    const int edge = dpr == std::floor(dpr) ? 0 : 1;
    for (QWidget *other : QApplication::topLevelWidgets()) {
        if (other == top || !other->isVisible())
            continue;
        // The frame as the window system has it now: the widget's own copy of its frame may still
        // be the bare window's when the window manager has framed it since (a title bar over the grid).
        QRect frame = other->frameGeometry();
        if (const QWindow *handle = other->windowHandle())
            frame |= handle->frameGeometry();
        seen -= QRect(widget->mapFromGlobal(frame.topLeft()), frame.size()).adjusted(-edge, -edge, edge, edge);
    }
    if (seen.isEmpty())
        return diff;
    diff.read = true;
    QRect bad;
    for (const QRect &part : seen) {
        // The part's screen pixels, in the images (whose first pixel is the window's `device`).
        const QRect r =
            QRectF(QPointF(at + part.topLeft()) * dpr - QPointF(device.topLeft()), QSizeF(part.size()) * dpr).toAlignedRect() &
            fresh.rect();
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
                const bool inText = std::any_of(texts.begin(), texts.end(),
                                                [&](const QRect &t) { return t.contains(at); });
                if (!inText && nearby(fresh, x, y, a[x]) && nearby(shown, x, y, b[x])) {
                    ++diff.drift;
                    continue;
                }
                ++diff.pixels;
                bad |= QRect(x, y, 1, 1);
            }
        }
    }
    if (diff.pixels > 0) {
        const QRect inWindow = bad.translated(device.topLeft());
        diff.rect = QRect(QPoint(int(inWindow.left() / dpr), int(inWindow.top() / dpr)) - at,
                          QPoint(int(inWindow.right() / dpr), int(inWindow.bottom() / dpr)) - at);
    }
    return diff;
}

} // namespace vt::audit
