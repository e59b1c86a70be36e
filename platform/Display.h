#pragma once
// The connection to the X display server.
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

} // namespace vt
