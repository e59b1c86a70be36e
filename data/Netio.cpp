/*
 * Opens TCP and UDP sockets and moves bytes over them without blocking past an absolute deadline
 * or a raised stop token. Sockets are created non-blocking, so an operation that cannot finish at
 * once goes through waitFor, which polls the socket together with the stop tokens' descriptors.
 * Connecting runs resolve first, then tries the addresses it found in order. The deadline is
 * passed down unchanged, so retries and partial transfers all spend the same time. TransferMeter
 * does no I/O: its owner reports bytes with received, asks check for a verdict, and can sleep
 * until nextDue.
 */
#include "data/Netio.h"

#include "platform/WorkerThread.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <system_error>
#include <thread>

namespace vtdata {

// Fractions of a millisecond are cut off, so 0.9 ms left reads as 0. The upper clamp keeps a far
// deadline within the int that poll takes.
int msLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left < 0)
        return 0;
    if (left > 0x3fffffff)
        return 0x3fffffff;
    return int(left);
}

bool Cancellation::raised() const
{
    for (const TStopToken *t : tokens_)
        if (t && t->Raised())
            return true;
    return false;
}

// Fills at most two entries and returns how many; a token without a descriptor is skipped, so only
// raised() can tell of that one.
int Cancellation::fds(int out[2]) const
{
    int n = 0;
    for (const TStopToken *t : tokens_)
        if (t && t->WaitFd() >= 0)
            out[n++] = t->WaitFd();
    return n;
}

// Cancellation wins over readiness, and readiness over the time-out. A deadline already past still
// polls once with a zero wait, so a descriptor that is ready then is reported Ready.
WaitResult waitFor(int fd, short events, Clock::time_point deadline, const Cancellation &cancel)
{
    pollfd p[3];
    p[0] = {fd, events, 0};
    int extra[2];
    const int n = cancel.fds(extra);
    for (int i = 0; i < n; ++i)
        p[1 + i] = {extra[i], POLLIN, 0};
    for (;;) {
        if (cancel.raised())
            return WaitResult::Cancelled;
        int rc = ::poll(p, nfds_t(1 + n), msLeft(deadline));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0)
            return WaitResult::Error;
        if (cancel.raised())
            return WaitResult::Cancelled;
        if (p[0].revents)
            return WaitResult::Ready; // errors and hang-ups show in the next call on the socket
        if (rc == 0 || msLeft(deadline) == 0)
            return WaitResult::Timeout;
    }
}

Socket &Socket::operator=(Socket &&o) noexcept
{
    // Moving a socket onto itself must change nothing; without this test it would close its own
    // descriptor.
    if (this != &o) {
        close();
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

void Socket::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

namespace {

struct AddrList {
    addrinfo *head = nullptr;
    ~AddrList()
    {
        if (head)
            freeaddrinfo(head);
    }
};

// One name look-up on a helper thread of its own: the system's resolver blocks for as long as the
// name servers take, and a worker's stop must not wait for that. The helper owns what it shares
// with the waiter; a waiter that gives up leaves it to free the result when it is done.
struct Lookup {
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); // readable once the look-up has ended
    std::atomic<bool> done{false};
    addrinfo *head = nullptr;
    ~Lookup()
    {
        if (head)
            freeaddrinfo(head);
        if (fd >= 0)
            ::close(fd);
    }
};

bool resolve(const std::string &host, int port, int sockType, AddrList &out, Clock::time_point deadline,
             const Cancellation &cancel)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = sockType;
    hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
    const std::string service = std::to_string(port & 0xffff);
    // An address needs no name server: taken at once, on this thread.
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &out.head) == 0 && out.head)
        return true;
    // After a failure the list is not ours to free, so the pointer is cleared before AddrList's
    // destructor can see it.
    out.head = nullptr;
    if (cancel.raised())
        return false;
    auto lookup = std::make_shared<Lookup>();
    if (lookup->fd < 0)
        return false;
    hints.ai_flags = AI_NUMERICSERV;
    try {
        // The lambda takes copies of everything, because the caller may have returned long before
        // getaddrinfo does.
        std::thread([lookup, host, service, hints] {
            addrinfo *head = nullptr;
            if (getaddrinfo(host.c_str(), service.c_str(), &hints, &head) != 0)
                head = nullptr;
            lookup->head = head;
            // The order matters: head is written first, the release store publishes it, and the
            // eventfd wakes the waiter last, so a waiter that wakes finds done set and may read
            // head.
            lookup->done.store(true, std::memory_order_release);
            const uint64_t one = 1;
            (void)!::write(lookup->fd, &one, sizeof one);
        }).detach();
    } catch (const std::system_error &) {
        return false; // no thread to be had: the request fails like an unknown name
    }
    if (waitFor(lookup->fd, POLLIN, deadline, cancel) != WaitResult::Ready || !lookup->done.load(std::memory_order_acquire))
        return false; // stopped or out of time: the helper ends on its own and frees what it found
    // Ownership passes to the caller's list; were the helper's pointer left set, both destructors
    // would free the same result. A name that was not found arrives here as null and gives false.
    out.head = lookup->head;
    lookup->head = nullptr;
    return out.head != nullptr;
}

} // namespace

Socket tcpConnect(const std::string &host, int port, Clock::time_point deadline, const Cancellation &cancel)
{
    AddrList addrs;
    if (!resolve(host, port, SOCK_STREAM, addrs, deadline, cancel))
        return {};
    for (addrinfo *a = addrs.head; a; a = a->ai_next) {
        Socket s(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
        if (!s.valid())
            continue;
        int rc = ::connect(s.fd(), a->ai_addr, a->ai_addrlen);
        if (rc != 0 && errno != EINPROGRESS)
            continue;
        if (rc != 0) {
            WaitResult w = waitFor(s.fd(), POLLOUT, deadline, cancel);
            // Cancellation ends the whole attempt, while any other failure moves on to the next
            // address.
            if (w == WaitResult::Cancelled)
                return {};
            if (w != WaitResult::Ready)
                continue;
            // A refused connection makes the socket writable too, so only SO_ERROR tells whether
            // the connect succeeded.
            int err = 0;
            socklen_t len = sizeof err;
            if (getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
                continue;
        }
        // Small requests go out at once instead of being held back until earlier data is
        // acknowledged.
        int one = 1;
        setsockopt(s.fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return s;
    }
    return {};
}

Socket udpConnect(const std::string &host, int port, Clock::time_point deadline, const Cancellation &cancel)
{
    AddrList addrs;
    if (!resolve(host, port, SOCK_DGRAM, addrs, deadline, cancel))
        return {};
    for (addrinfo *a = addrs.head; a; a = a->ai_next) {
        Socket s(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
        if (!s.valid())
            continue;
        // Connecting a datagram socket only fixes its peer and sends nothing, so there is nothing
        // to wait for, and success does not show that a server is there.
        if (::connect(s.fd(), a->ai_addr, a->ai_addrlen) == 0)
            return s;
    }
    return {};
}

// False may come after part of the data has gone out; empty data succeeds without touching the
// socket.
bool sendAll(int fd, std::string_view data, Clock::time_point deadline, const Cancellation &cancel)
{
    size_t sent = 0;
    while (sent < data.size()) {
        // The kernel may take less than offered: if it takes 4096 of 10000 bytes, the next call
        // offers the remaining 5904. MSG_NOSIGNAL turns a write to a closed connection into an
        // error instead of a SIGPIPE.
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (waitFor(fd, POLLOUT, deadline, cancel) != WaitResult::Ready)
                return false;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
    return true;
}

ReadResult readSome(int fd, char *buf, size_t cap, size_t &got, Clock::time_point deadline, const Cancellation &cancel)
{
    got = 0;
    for (;;) {
        if (cancel.raised())
            return ReadResult::Cancelled;
        // Reading comes before waiting, so bytes already buffered are returned even when the
        // deadline has passed.
        ssize_t n = ::recv(fd, buf, cap, 0);
        if (n > 0) {
            got = size_t(n);
            return ReadResult::Data;
        }
        if (n == 0)
            return ReadResult::Closed;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return ReadResult::Error;
        switch (waitReadable(fd, deadline, cancel)) {
        case WaitResult::Ready: break;
        case WaitResult::Timeout: return ReadResult::Timeout;
        case WaitResult::Cancelled: return ReadResult::Cancelled;
        case WaitResult::Error: return ReadResult::Error;
        }
    }
}

// A negative whole-request bound counts as 0, which is due at the start itself; it does not switch
// the bound off, as 0 does for the others.
TransferMeter::TransferMeter(const TransferBounds &bounds, Clock::time_point start)
    : bounds_(bounds), whole_(start + std::chrono::milliseconds(std::max(bounds.wholeRequestMs, 0))),
      lastActivity_(start), windowStart_(start)
{
}

void TransferMeter::received(size_t n, Clock::time_point now)
{
    if (n == 0)
        return;
    // An empty read has returned above, so it cannot put off the idle time-out.
    bytes_ += n;
    lastActivity_ = now;
    if (!flowing_) {
        // The speed counts from the first byte: waiting for the reply is the read time-out's business.
        flowing_ = true;
        windowStart_ = now;
        windowBytes_ = 0;
    }
    windowBytes_ += n;
}

TransferMeter::Verdict TransferMeter::check(Clock::time_point now)
{
    if (now >= whole_)
        return Verdict::WholeRequest;
    if (bounds_.readTimeoutMs > 0 && now - lastActivity_ >= std::chrono::milliseconds(bounds_.readTimeoutMs))
        return Verdict::Idle;
    if (flowing_ && bounds_.lowSpeedWindowMs > 0 && bounds_.lowSpeedBytesPerSecond > 0 &&
        now - windowStart_ >= std::chrono::milliseconds(bounds_.lowSpeedWindowMs)) {
        // With 100 bytes per second over a 3000 ms window, need is 300: 299 bytes are too slow,
        // 300 pass and a new window opens at now with a zero count.
        const double need = double(bounds_.lowSpeedBytesPerSecond) * bounds_.lowSpeedWindowMs / 1000.0;
        if (double(windowBytes_) < need)
            return Verdict::TooSlow;
        windowStart_ = now;
        windowBytes_ = 0;
    }
    return Verdict::Ok;
}

// The earliest moment at which check has something to decide, under the same conditions as there.
// With the whole bound at 60 s, the last byte at 4 s, a 10 s read time-out and a 5 s window begun
// at 4 s, that is 9 s. As check compares with >=, waking exactly then is enough.
Clock::time_point TransferMeter::nextDue() const
{
    Clock::time_point due = whole_;
    if (bounds_.readTimeoutMs > 0)
        due = std::min(due, lastActivity_ + std::chrono::milliseconds(bounds_.readTimeoutMs));
    if (flowing_ && bounds_.lowSpeedWindowMs > 0 && bounds_.lowSpeedBytesPerSecond > 0)
        due = std::min(due, windowStart_ + std::chrono::milliseconds(bounds_.lowSpeedWindowMs));
    return due;
}

} // namespace vtdata
