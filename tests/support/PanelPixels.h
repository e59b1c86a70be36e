#pragma once
// What a window shows of one of its widgets: the pixels of the window's backing store (what the
// window system is handed) that the widget covers. A floating panel over a chart is held to its own
// render, so a repaint of the chart under it that leaves the panel's place to the chart shows.
#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <string>

namespace vttest {

// The widget's rectangle in the window's device pixels: every pixel it touches (`inner` false), or
// only those wholly inside it (on a screen scaled by a fraction an edge may fall inside a pixel,
// which the window shares with what lies beside the widget).
inline QRect deviceRectOf(const QWidget *widget, bool inner)
{
    const QWidget *top = widget->window();
    const qreal dpr = top->devicePixelRatioF();
    const QRectF at(QPointF(widget->mapTo(top, QPoint(0, 0))) * dpr, QSizeF(widget->size()) * dpr);
    if (!inner)
        return at.toAlignedRect();
    const int left = int(std::ceil(at.left() - 1e-6)), top_ = int(std::ceil(at.top() - 1e-6));
    const int right = int(std::floor(at.right() + 1e-6)), bottom = int(std::floor(at.bottom() + 1e-6));
    return QRect(QPoint(left, top_), QPoint(right - 1, bottom - 1));
}

// The window's pixels in that rectangle, once the repaints asked for are done; null when the
// window's backing store is no image (a platform other than offscreen).
inline QImage shownPixels(const QWidget *widget, bool inner = false)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    const QWidget *top = widget->window();
    QPaintDevice *device = top->backingStore() ? top->backingStore()->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return {};
    const QImage &image = *static_cast<const QImage *>(device);
    return image.copy(deviceRectOf(widget, inner)).convertToFormat(QImage::Format_RGB32);
}

// The widget painted by itself (its background, its painting and its children's) into the pixels
// wholly inside it, painted where the window paints it (the same device pixels, so on a scaled
// screen its edges and texts fall on them as they do in the window).
inline QImage ownPixels(QWidget *widget)
{
    const QWidget *top = widget->window();
    const QRect device = deviceRectOf(widget, true);
    if (device.isEmpty())
        return {};
    QImage image(device.right() + 1, device.bottom() + 1, QImage::Format_RGB32);
    image.setDevicePixelRatio(top->devicePixelRatioF());
    image.fill(Qt::magenta); // what no panel paints
    widget->render(&image, widget->mapTo(top, QPoint(0, 0)), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image.copy(device);
}

// What of the widget its window does not show: where its parents end (a strip wider than its chart)
// and what stands in front of it (the visible widgets after it or after one of its parents among
// their siblings), in the window's device pixels.
inline QRegion coveredPixels(const QWidget *widget)
{
    const QWidget *top = widget->window();
    const QRect own(widget->mapTo(top, QPoint(0, 0)), widget->size());
    QRect inside = own;
    for (const QWidget *p = widget->parentWidget(); p && p != top; p = p->parentWidget())
        inside &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
    const qreal dpr = top->devicePixelRatioF();
    // The pixels the parents' edges touch count as outside.
    QRegion covered =
        QRegion(deviceRectOf(widget, false)) -
        QRegion(QRectF(QPointF(inside.topLeft()) * dpr, QSizeF(inside.size()) * dpr).toRect().adjusted(1, 1, -1, -1));
    if (inside == own)
        covered = QRegion();
    for (const QWidget *w = widget; w && w != top; w = w->parentWidget()) {
        const QObjectList &siblings = w->parentWidget()->children();
        for (qsizetype i = siblings.indexOf(const_cast<QWidget *>(w)) + 1; i < siblings.size(); ++i) {
            const auto *s = qobject_cast<const QWidget *>(siblings[i]);
            if (!s || !s->isVisible() || s->isWindow())
                continue;
            const QRect r(s->mapTo(top, QPoint(0, 0)), s->size());
            if (r.intersects(own))
                covered += deviceRectOf(s, false);
        }
    }
    return covered;
}

// "" when the window shows the panel exactly as the panel paints itself, where nothing stands in
// front of it; else where it differs. The first few differences of a run are kept in test-output/
// (shown and own pixels) for a look.
inline std::string panelAgainstItsRender(QWidget *panel, const std::string &when)
{
    const QImage shown = shownPixels(panel, true);
    const QImage own = ownPixels(panel);
    const std::string name = panel->objectName().toStdString();
    if (shown.isNull() || shown.size() != own.size())
        return "\n  " + when + ": the window's pixels of " + name + " could not be read";
    const QRegion covered = coveredPixels(panel).translated(-deviceRectOf(panel, true).topLeft());
    int pixels = 0;
    QRect bad;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (((shown.pixel(x, y) ^ own.pixel(x, y)) & 0x00ffffffu) && !covered.contains(QPoint(x, y))) {
                ++pixels;
                bad |= QRect(x, y, 1, 1);
            }
    if (pixels == 0)
        return {};
    static int kept = 0;
    if (kept < 6) {
        const QString out = QStringLiteral(VT_BINARY_DIR) + QStringLiteral("/test-output");
        QDir().mkpath(out);
        const QString stem = out + QStringLiteral("/%1-%2").arg(QString::fromStdString(name)).arg(++kept);
        shown.save(stem + QStringLiteral("-shown.png"));
        own.save(stem + QStringLiteral("-own.png"));
    }
    return "\n  " + when + ": " + std::to_string(pixels) + " of " + std::to_string(shown.width() * shown.height()) +
           " pixels of " + name + " show otherwise than it paints itself, within device pixels (" +
           std::to_string(bad.x()) + "," + std::to_string(bad.y()) + " " + std::to_string(bad.width()) + "x" +
           std::to_string(bad.height()) + ")";
}

// What the last steps asked for done: a window resized lays its parts out over several turns of the
// event loop, each asking for repaints of its own.
inline void settle()
{
    for (int i = 0; i < 6; ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
}

// The pointer at a point of a top-level window: the move goes to the widget under it, as the window
// system delivers it (a widget that ignores it hands it to its parent).
inline void pointerAt(QWidget *top, QPoint at, QEvent::Type type = QEvent::MouseMove)
{
    QWidget *under = top->childAt(at);
    if (!under)
        under = top;
    const QPointF local = under->mapFrom(top, QPointF(at));
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, local, QPointF(top->mapToGlobal(at)), button,
                  type == QEvent::MouseMove ? Qt::MouseButtons() : Qt::MouseButtons(Qt::LeftButton), Qt::NoModifier);
    QApplication::sendEvent(under, &e);
}

// The pointer swept over a chart in small steps past a floating panel, the panel held to its own
// render after each step: up and down beside it (the crosshair's horizontal line through it) and
// sideways at its middle and below it (the vertical line under it, the bar changing). `plot` is the
// chart's plot rectangle in the window's coordinates. The differences found, at most `most` of them.
inline std::string sweepPast(QWidget *top, QWidget *panel, const QRect &plot, const std::string &when, int most = 4)
{
    std::string faults;
    int found = 0;
    auto step = [&](QPoint at, const char *how) {
        if (found >= most)
            return;
        pointerAt(top, at);
        settle();
        const std::string f = panelAgainstItsRender(panel, when + ", pointer " + how + " at " + std::to_string(at.x()) +
                                                               "," + std::to_string(at.y()));
        if (!f.empty()) {
            faults += f;
            ++found;
        }
    };
    const QRect r(panel->mapTo(top, QPoint(0, 0)), panel->size());
    const int beside = std::min(plot.right() - 4, r.right() + 120);
    const int low = std::min(plot.bottom() - 2, r.bottom() + 12), high = std::max(plot.top() + 2, r.top() - 12);
    for (int y = low; y >= high; y -= 3)
        step({beside, y}, "going up");
    for (int y = high; y <= low; y += 3)
        step({beside, y}, "going down");
    const int middle = std::clamp(r.center().y(), plot.top() + 2, plot.bottom() - 2);
    for (int x = beside; x <= std::min(plot.right() - 4, beside + 160); x += 4)
        step({x, middle}, "going sideways");
    const int below = std::min(plot.bottom() - 2, r.bottom() + 6);
    for (int x = std::max(plot.left() + 2, r.left() - 20); x <= r.right() + 20 && x < plot.right(); x += 4)
        step({x, below}, "going sideways under it");
    return faults;
}

// A floating panel held to its render through what the window does around it: as shown, then
// maximised, restored and resized to `resized`, each time as it stands (`check`) and with the
// pointer swept past it (`sweep`); both take the moment's name and give the differences found.
template <class Check, class Sweep>
std::string throughWindowMoves(QWidget *top, QSize resized, Check &&check, Sweep &&sweep)
{
    std::string faults = check("shown");
    faults += sweep("the first sweep");
    top->showMaximized();
    faults += check("maximised");
    faults += sweep("maximised");
    top->showNormal();
    faults += check("restored");
    faults += sweep("restored");
    top->resize(resized);
    faults += check("resized");
    faults += sweep("resized");
    return faults;
}

} // namespace vttest
