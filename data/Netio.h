#pragma once
// Small blocking socket helpers with deadlines on a monotonic clock, used by the data-server
// client. POSIX sockets keep the client free of any event loop, so every worker thread can use it.
// Every wait also ends at once when the request is cancelled (the calling worker's stop or the
// fetcher's own cancel), so stopping a view never waits for a network time-out.
#include <poll.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TStopToken;

namespace vtdata {

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline, at least 0.
int msLeft(Clock::time_point deadline);

// The stop requests a request listens to: the calling worker's (if it runs on one) and the
// fetcher's own.
class Cancellation {
public:
    Cancellation(const TStopToken *worker, const TStopToken *fetcher) : tokens_{worker, fetcher} {}
    bool raised() const;
    // The descriptors to poll beside a socket; returns how many were written to out (at most 2).
    int fds(int out[2]) const;

private:
    const TStopToken *tokens_[2];
};

// Outcome of waiting for a socket.
enum class WaitResult { Ready, Timeout, Cancelled, Error };
WaitResult waitFor(int fd, short events, Clock::time_point deadline, const Cancellation &cancel);

// Owns one socket descriptor.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() { close(); }
    Socket(Socket &&o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Socket &operator=(Socket &&o) noexcept;
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void close();

private:
    int fd_ = -1;
};

// A host name is looked up on a helper thread, so the look-up ends, as a failure, at the
// deadline or on cancellation like every other wait of a request.
// A TCP connection to host:port, or an invalid socket when it could not be made before deadline.
Socket tcpConnect(const std::string &host, int port, Clock::time_point deadline, const Cancellation &cancel);
// A UDP socket connected to host:port: the kernel then delivers only datagrams from that peer.
Socket udpConnect(const std::string &host, int port, Clock::time_point deadline, const Cancellation &cancel);

// Sends all bytes before deadline.
bool sendAll(int fd, std::string_view data, Clock::time_point deadline, const Cancellation &cancel);
// Waits until fd is readable.
inline WaitResult waitReadable(int fd, Clock::time_point deadline, const Cancellation &cancel)
{
    return waitFor(fd, POLLIN, deadline, cancel);
}

// Result of one read: bytes (>0), closed (0), time-out, cancelled or error.
enum class ReadResult { Data, Closed, Timeout, Cancelled, Error };
ReadResult readSome(int fd, char *buf, size_t cap, size_t &got, Clock::time_point deadline, const Cancellation &cancel);

// The bounds of one request beyond each read's own time-out: a whole-request deadline that no
// trickle of bytes can renew, and a low-speed limit (once bytes flow, fewer than
// bytesPerSecond * windowMs / 1000 bytes within a window fails the transfer).
struct TransferBounds {
    int readTimeoutMs = 5000; // no byte for this long: the Part's read time-out
    int wholeRequestMs = 60000;
    size_t lowSpeedBytesPerSecond = 1024;
    int lowSpeedWindowMs = 5000;
};

class TransferMeter {
public:
    enum class Verdict { Ok, WholeRequest, Idle, TooSlow };

    explicit TransferMeter(const TransferBounds &bounds, Clock::time_point start = Clock::now());
    void received(size_t n, Clock::time_point now = Clock::now());
    // The read time-out counts again from now (after the connect, after the first-byte wait).
    void restartIdle(Clock::time_point now = Clock::now()) { lastActivity_ = now; }
    // Which bound, if any, the transfer has broken by now; moves the low-speed window on.
    Verdict check(Clock::time_point now = Clock::now());
    // When the next bound falls due: the latest a wait may last before check() is asked again.
    Clock::time_point nextDue() const;
    Clock::time_point wholeDeadline() const { return whole_; }
    size_t bytes() const { return bytes_; }

private:
    TransferBounds bounds_;
    Clock::time_point whole_;
    Clock::time_point lastActivity_;
    bool flowing_ = false;
    Clock::time_point windowStart_;
    size_t windowBytes_ = 0;
    size_t bytes_ = 0;
};

} // namespace vtdata
