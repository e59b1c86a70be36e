#pragma once
// Small misbehaving servers on loopback for the data-client tests: each connection (or datagram)
// is handed to a script that writes whatever bytes, at whatever pace, the test wants.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vttest {

// A TCP server on 127.0.0.1 (or another loopback address) that runs script(fd, stop) for every
// connection on its own thread. The script's stop flag rises when the server is destroyed, so a slow
// script can end early.
class ScriptedTcpServer {
public:
    using Script = std::function<void(int fd, const std::atomic<bool> &stop)>;

    explicit ScriptedTcpServer(Script script, std::string address = "127.0.0.1")
        : script_(std::move(script)), address_(std::move(address))
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, address_.c_str(), &a.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(fd_, 16);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
        acceptor_ = std::thread([this] {
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0)
                    continue;
                int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0)
                    continue;
                ++connections_;
                std::lock_guard lock(mutex_);
                workers_.emplace_back([this, c] {
                    script_(c, stop_);
                    ::close(c);
                });
            }
        });
    }
    ~ScriptedTcpServer()
    {
        stop_ = true;
        acceptor_.join();
        for (auto &t : workers_)
            t.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    int connections() const { return connections_; }
    std::string url(std::string_view path = "/x") const
    {
        return "http://" + address_ + ":" + std::to_string(port_) + std::string(path);
    }

    // Reads what the client sent (its request), at most once, without waiting long.
    static void readRequest(int fd)
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) > 0) {
            char buf[4096];
            (void)!::recv(fd, buf, sizeof buf, 0);
        }
    }
    // Reads a request up to the end of its head ("\r\n\r\n", 64 KiB at most) in slices of 50 ms
    // until the server stops. Nothing when the client closes first, or sends nothing for quietMs
    // (never given up on while quietMs is negative); what came, when the server stops or the head
    // runs past 64 KiB.
    static std::optional<std::string> readHead(int fd, const std::atomic<bool> &stop, int quietMs = -1)
    {
        std::string request;
        char buf[1 << 16];
        for (int quiet = 0; request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 && !stop;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                quiet += 50;
                if (quietMs >= 0 && quiet >= quietMs)
                    return std::nullopt;
                continue;
            }
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return std::nullopt;
            request.append(buf, size_t(n));
            quiet = 0;
        }
        return request;
    }
    static bool send(int fd, std::string_view bytes)
    {
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // Sleeps ms unless the server stops first (false then).
    static bool pause(int ms, const std::atomic<bool> &stop)
    {
        for (int waited = 0; waited < ms; waited += 5) {
            if (stop)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return !stop;
    }
    // Answers with head at once, then trickles the tail one byte every gapMs until it ends or the server stops.
    static Script trickle(std::string head, std::string tail, int gapMs)
    {
        return [head, tail, gapMs](int fd, const std::atomic<bool> &stop) {
            readRequest(fd);
            if (!send(fd, head))
                return;
            for (char c : tail)
                if (!pause(gapMs, stop) || !send(fd, std::string_view(&c, 1)))
                    return;
        };
    }
    // Reads the request and never answers (until the server stops).
    static Script silent()
    {
        return [](int fd, const std::atomic<bool> &stop) {
            readRequest(fd);
            while (pause(20, stop)) {
            }
        };
    }
    // Answers with the whole reply and closes.
    static Script reply(std::string bytes)
    {
        return [bytes](int fd, const std::atomic<bool> &) {
            readRequest(fd);
            send(fd, bytes);
        };
    }

private:
    Script script_;
    std::string address_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> workers_;
};

// A UDP socket bound to a free port of 127.0.0.1, which `port` is set to.
inline int loopbackUdpSocket(int &port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

// A UDP port on 127.0.0.1 that takes datagrams and never answers.
class SilentUdpServer {
public:
    SilentUdpServer() : fd_(loopbackUdpSocket(port_)) {}
    ~SilentUdpServer() { ::close(fd_); }
    int port() const { return port_; }
    // True once a datagram has come in (it is consumed).
    bool received(int waitMs = 0) const
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0)
            return false;
        char buf[65536];
        return ::recv(fd_, buf, sizeof buf, 0) >= 0;
    }

private:
    int port_ = 0; // before fd_: the socket sets it
    int fd_ = -1;
};

// A UDP port on 127.0.0.1 that answers every datagram with what script(request) gives (nothing
// for an empty answer), from a thread of its own, until it is destroyed.
class ScriptedUdpServer {
public:
    using Script = std::function<std::string(std::string_view request)>;

    explicit ScriptedUdpServer(Script script) : script_(std::move(script)), fd_(loopbackUdpSocket(port_))
    {
        thread_ = std::thread([this] {
            std::string buf(65536, '\0');
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0)
                    continue;
                sockaddr_in from{};
                socklen_t fromLen = sizeof from;
                const ssize_t n = ::recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr *>(&from), &fromLen);
                if (n < 0)
                    continue;
                const std::string reply = script_(std::string_view(buf.data(), size_t(n)));
                if (!reply.empty())
                    ::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&from), fromLen);
            }
        });
    }
    ~ScriptedUdpServer()
    {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }

private:
    Script script_;
    int port_ = 0; // before fd_: the socket sets it
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace vttest
