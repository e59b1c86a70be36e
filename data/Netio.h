#pragma once
// Small blocking socket helpers with deadlines on a monotonic clock, used by the data-server
// client. POSIX sockets keep the client free of any event loop, so every worker thread can use it.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace vtdata {

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline, at least 0.
int msLeft(Clock::time_point deadline);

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

// A TCP connection to host:port, or an invalid socket when it could not be made before deadline.
Socket tcpConnect(const std::string &host, int port, Clock::time_point deadline);
// A UDP socket connected to host:port: the kernel then delivers only datagrams from that peer.
Socket udpConnect(const std::string &host, int port);

// Sends all bytes before deadline.
bool sendAll(int fd, std::string_view data, Clock::time_point deadline);
// Waits until fd is readable; false on time-out or error.
bool waitReadable(int fd, Clock::time_point deadline);

// Result of one read: bytes (>0), closed (0), time-out or error.
enum class ReadResult { Data, Closed, Timeout, Error };
ReadResult readSome(int fd, char *buf, size_t cap, size_t &got, Clock::time_point deadline);

} // namespace vtdata
