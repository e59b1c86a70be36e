#include "platform/Display.h"

#include <QGuiApplication>
#include <QScreen>

#include <QSysInfo>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include <sys/socket.h>
#include <xcb/xcb.h>

namespace vt {

int widenSendBuffer(int fd, int64_t bytes)
{
    int granted = 0;
    socklen_t len = sizeof granted;
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &granted, &len) != 0)
        return 0;
    if (granted >= bytes)
        return granted;
    // The system caps the request at its own limit (and counts twice what is asked, for its
    // bookkeeping): asking for more than it allows is not an error.
    const int asked = int(std::min<int64_t>(bytes, INT_MAX / 2));
    if (setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &asked, sizeof asked) != 0)
        return granted;
    len = sizeof granted;
    return getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &granted, &len) == 0 ? granted : 0;
}

int widenDisplayConnection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return 0;
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 0;
    // 32-bit pixels, in device pixels, plus room for the requests around them.
    const QSize desk = screen->virtualSize() * screen->devicePixelRatio();
    const int64_t bytes = int64_t(desk.width()) * desk.height() * 4 + (int64_t(64) << 10);
    return widenSendBuffer(xcb_get_file_descriptor(x11->connection()), bytes);
}

} // namespace vt

namespace vt {

namespace {

xcb_connection_t *displayConnection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The depth of `window` when its pixels are the 32-bit words QImage::Format_RGB32 holds
// (0x..RRGGBB, least significant byte first); 0 when they are not.
uint8_t rgb32Depth(xcb_connection_t *c, xcb_window_t window)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        return 0;
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const uint8_t depth = geometry ? geometry->depth : 0;
    const xcb_visualid_t visual = attributes ? attributes->visual : 0;
    std::free(geometry);
    std::free(attributes);
    if (depth != 24 && depth != 32)
        return 0;
    bool wordPixels = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth)
            wordPixels = f.data->bits_per_pixel == 32 && f.data->scanline_pad == 32;
    if (!wordPixels)
        return 0;
    for (auto root = xcb_setup_roots_iterator(setup); root.rem; xcb_screen_next(&root))
        for (auto d = xcb_screen_allowed_depths_iterator(root.data); d.rem; xcb_depth_next(&d))
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == visual)
                    return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xff0000 &&
                                   v.data->green_mask == 0xff00 && v.data->blue_mask == 0xff
                               ? depth
                               : 0;
    return 0;
}

} // namespace

ServerPicture::~ServerPicture() { drop(); }

void ServerPicture::drop()
{
    // Without the connection (the application already gone) the server freed them with it.
    if (xcb_connection_t *c = displayConnection(); c && pixmap_) {
        xcb_free_gc(c, gc_);
        xcb_free_pixmap(c, pixmap_);
    }
    window_ = 0;
    pixmap_ = gc_ = 0;
    size_ = QSize();
}

bool ServerPicture::hold(quintptr window, const QImage &image, QRgb paper)
{
    drop();
    xcb_connection_t *c = displayConnection();
    if (!c || !window || image.isNull())
        return false;
    const uint8_t depth = rgb32Depth(c, xcb_window_t(window));
    if (!depth)
        return false;
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    const uint32_t pixmap = xcb_generate_id(c);
    if (xcb_generic_error_t *e = xcb_request_check(
            c, xcb_create_pixmap_checked(c, depth, pixmap, xcb_window_t(window), uint16_t(pixels.width()),
                                         uint16_t(pixels.height())))) {
        std::free(e);
        return false;
    }
    // No exposure events: a copy never waits for, nor wakes anyone with, an answer.
    const uint32_t gc = xcb_generate_id(c);
    const uint32_t values[2] = {(paper & 0xffffffu) | (depth == 32 ? 0xff000000u : 0u), 0};
    xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
    // In bands of rows that each fit one request.
    const size_t stride = size_t(pixels.bytesPerLine());
    const size_t room = size_t(xcb_get_maximum_request_length(c)) * 4;
    const int rows = int(std::max<size_t>(1, (room > 64 ? room - 64 : 0) / stride));
    for (int y = 0; y < pixels.height(); y += rows) {
        const int n = std::min(rows, pixels.height() - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(pixels.width()), uint16_t(n), 0, int16_t(y),
                      0, depth, uint32_t(stride * size_t(n)), pixels.constScanLine(y));
    }
    window_ = window;
    pixmap_ = pixmap;
    gc_ = gc;
    size_ = pixels.size();
    return true;
}

void ServerPicture::show(const QRect &from, const QPoint &to, std::initializer_list<QRect> paper)
{
    xcb_connection_t *c = displayConnection();
    if (!c || !pixmap_)
        return;
    const QRect part = from & QRect(QPoint(0, 0), size_);
    if (!part.isEmpty())
        xcb_copy_area(c, pixmap_, xcb_window_t(window_), gc_, int16_t(part.x()), int16_t(part.y()),
                      int16_t(to.x() + part.x() - from.x()), int16_t(to.y() + part.y() - from.y()),
                      uint16_t(part.width()), uint16_t(part.height()));
    xcb_rectangle_t fills[4];
    uint32_t n = 0;
    for (const QRect &r : paper)
        if (!r.isEmpty() && n < 4)
            fills[n++] = {int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())};
    if (n)
        xcb_poly_fill_rectangle(c, xcb_window_t(window_), gc_, n, fills);
    xcb_flush(c);
}

} // namespace vt
