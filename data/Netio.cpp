#include "data/Netio.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vtdata {

int msLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left < 0)
        return 0;
    if (left > 0x3fffffff)
        return 0x3fffffff;
    return int(left);
}

Socket &Socket::operator=(Socket &&o) noexcept
{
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

bool resolve(const std::string &host, int port, int sockType, AddrList &out)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = sockType;
    hints.ai_flags = AI_NUMERICSERV;
    std::string service = std::to_string(port & 0xffff);
    return getaddrinfo(host.c_str(), service.c_str(), &hints, &out.head) == 0 && out.head;
}

} // namespace

Socket tcpConnect(const std::string &host, int port, Clock::time_point deadline)
{
    AddrList addrs;
    if (!resolve(host, port, SOCK_STREAM, addrs))
        return {};
    for (addrinfo *a = addrs.head; a; a = a->ai_next) {
        Socket s(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
        if (!s.valid())
            continue;
        int rc = ::connect(s.fd(), a->ai_addr, a->ai_addrlen);
        if (rc != 0 && errno != EINPROGRESS)
            continue;
        if (rc != 0) {
            pollfd p{s.fd(), POLLOUT, 0};
            if (::poll(&p, 1, msLeft(deadline)) <= 0)
                continue;
            int err = 0;
            socklen_t len = sizeof err;
            if (getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
                continue;
        }
        int one = 1;
        setsockopt(s.fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return s;
    }
    return {};
}

Socket udpConnect(const std::string &host, int port)
{
    AddrList addrs;
    if (!resolve(host, port, SOCK_DGRAM, addrs))
        return {};
    for (addrinfo *a = addrs.head; a; a = a->ai_next) {
        Socket s(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
        if (!s.valid())
            continue;
        if (::connect(s.fd(), a->ai_addr, a->ai_addrlen) == 0)
            return s;
    }
    return {};
}

bool sendAll(int fd, std::string_view data, Clock::time_point deadline)
{
    size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, msLeft(deadline)) <= 0)
                return false;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
    return true;
}

bool waitReadable(int fd, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        int rc = ::poll(&p, 1, msLeft(deadline));
        if (rc > 0)
            return true;
        if (rc < 0 && errno == EINTR)
            continue;
        return false;
    }
}

ReadResult readSome(int fd, char *buf, size_t cap, size_t &got, Clock::time_point deadline)
{
    got = 0;
    for (;;) {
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
        pollfd p{fd, POLLIN, 0};
        int rc = ::poll(&p, 1, msLeft(deadline));
        if (rc == 0)
            return ReadResult::Timeout;
        if (rc < 0 && errno != EINTR)
            return ReadResult::Error;
    }
}

} // namespace vtdata
