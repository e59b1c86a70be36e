#pragma once
// The connection to the X display server.
#include <QImage>
#include <QRect>

#include <cstdint>

namespace vt {

// Lets a socket queue `bytes` before a write waits for the peer to read, as far as the system
// allows; never shrinks it. Returns the send buffer the socket has afterwards (0 when it is not a
// socket).
int widenSendBuffer(int fd, int64_t bytes);
// Widens the X connection's send buffer to a repaint of the whole virtual desktop. The terminal
// sends its repaints as plain image requests (no shared memory), and with the system's default
// buffer a chart page's repaint made the GUI thread wait for the server a dozen times a flush,
// each wait one more wake. Returns the granted size, 0 when not on X.
int widenDisplayConnection();

// A picture the X server holds for one window of this program, copied into that window on
// request. A strip that moves several times a second then costs one small request a move: no
// repaint through the widget layer and no upload of its pixels, each of which, after the wait
// between moves, runs with cold caches and was most of what an idle terminal spent.
// Unavailable off X and for a window whose pixels are not 32-bit words of 8-bit red, green and
// blue: the caller repaints the usual way.
class ServerPicture {
public:
    ServerPicture() = default;
    ~ServerPicture();
    ServerPicture(const ServerPicture &) = delete;
    ServerPicture &operator=(const ServerPicture &) = delete;

    // Hands `image` (device pixels) to the server for the native window `window`, with `paper`
    // as the colour fill() paints; false (and nothing held) when the display cannot take it.
    bool hold(quintptr window, const QImage &image, QRgb paper);
    void drop();
    // The window the picture is held for, 0 when none.
    quintptr window() const { return window_; }

    // Copies `from` (picture pixels) to `to` in the window, fills `paper` rectangles of the window
    // with the paper colour, and sends it all. Empty rectangles are left out.
    void show(const QRect &from, const QPoint &to, std::initializer_list<QRect> paper);

private:
    quintptr window_ = 0;
    uint32_t pixmap_ = 0, gc_ = 0;
    QSize size_;
};

} // namespace vt
