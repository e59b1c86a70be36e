#include "platform/Display.h"

#include <gtest/gtest.h>

#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace {

struct SocketPair {
    int fd[2] = {-1, -1};
    SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0); }
    ~SocketPair()
    {
        ::close(fd[0]);
        ::close(fd[1]);
    }
};

int sendBuffer(int fd)
{
    int size = 0;
    socklen_t len = sizeof size;
    getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, &len);
    return size;
}

} // namespace

// A chart's repaint queued at once: written without waiting, with nobody reading yet (where the
// system's limit allows a buffer that size; the default one takes about 200 KiB).
TEST(Display, AWidenedSocketTakesAWholeRepaintInOneWrite)
{
    SocketPair s;
    const int64_t repaint = int64_t(600) * 400 * 4;
    const int granted = vt::widenSendBuffer(s.fd[0], repaint);
    ASSERT_GT(granted, 0);
    EXPECT_GE(granted, sendBuffer(s.fd[1])) << "the peer's untouched buffer is the default";
    if (granted / 2 < repaint)
        GTEST_SKIP() << "the system caps send buffers at " << granted << " bytes";
    const std::vector<char> image(size_t(repaint), '\x7f');
    EXPECT_EQ(send(s.fd[0], image.data(), image.size(), MSG_DONTWAIT), ssize_t(image.size()));
}

TEST(Display, ABufferIsNeverShrunkAndABadDescriptorIsRefused)
{
    SocketPair s;
    const int before = sendBuffer(s.fd[0]);
    EXPECT_EQ(vt::widenSendBuffer(s.fd[0], 1), before);
    EXPECT_EQ(sendBuffer(s.fd[0]), before);
    EXPECT_EQ(vt::widenSendBuffer(-1, 1 << 20), 0);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    EXPECT_EQ(vt::widenSendBuffer(pipeFds[1], 1 << 20), 0) << "not a socket";
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

// The test programs draw offscreen: there is no display connection to widen.
TEST(Display, NothingToWidenOffTheDisplayServer)
{
    EXPECT_EQ(vt::widenDisplayConnection(), 0);
}
