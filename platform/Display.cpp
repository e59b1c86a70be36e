#include "platform/Display.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <climits>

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
