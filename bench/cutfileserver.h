#pragma once
// The trading-day bench's stand-in for the data server during a 1-minute supplement that is cut
// short.
#include "tests/support/TestServers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <string_view>

namespace vtbench {

// Stands in for the data server during a supplement that is cut short: the root's 1-minute file
// is served with its full length announced and closed after nine tenths of it, sent from the
// file a chunk at a time (its memory is not what is measured). Every other request (the live
// views' quotes and new bars go on meanwhile) is relayed to the data server itself, so the step
// measures the failed supplement and nothing else: answering those with the cut file too made
// the live refresh read 125 MiB of it into memory after the supplement had ended.
class CutFileServer {
public:
    CutFileServer(std::string path, const std::string &serverHost)
        : path_(std::move(path)), serverPort_(std::atoi(serverHost.c_str() + serverHost.rfind(':') + 1)),
          server_([this](int c, const std::atomic<bool> &stop) { answer(c, stop); })
    {
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(server_.port()); }

private:
    using Server = vttest::ScriptedTcpServer;

    void answer(int c, const std::atomic<bool> &stop)
    {
        const auto request = Server::readHead(c, stop);
        if (!request)
            return;
        if (request->rfind("GET /userdata/bc/min1_all.cps ", 0) == 0)
            sendCut(c, stop);
        else
            relay(c, *request, stop);
    }

    void sendCut(int c, const std::atomic<bool> &stop)
    {
        const int file = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (file >= 0 && ::fstat(file, &st) == 0) {
            bool ok = Server::send(c, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(st.st_size) + "\r\n\r\n");
            const off_t cut = st.st_size / 10 * 9;
            char chunk[1 << 16];
            for (off_t sent = 0; ok && sent < cut && !stop;) {
                const ssize_t n = ::read(file, chunk, size_t(std::min<off_t>(sizeof chunk, cut - sent)));
                ok = n > 0 && Server::send(c, std::string_view(chunk, size_t(n)));
                sent += n > 0 ? n : 0;
            }
        }
        if (file >= 0)
            ::close(file);
    }

    // The request to the data server, and its reply back, until either side closes.
    void relay(int c, const std::string &request, const std::atomic<bool> &stop)
    {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(serverPort_));
        if (s < 0 || ::connect(s, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0 || !Server::send(s, request)) {
            if (s >= 0)
                ::close(s);
            return;
        }
        char chunk[1 << 16];
        pollfd p[2] = {{c, POLLIN, 0}, {s, POLLIN, 0}};
        for (bool open = true; open && !stop;) {
            if (::poll(p, 2, 50) <= 0)
                continue;
            for (int i = 0; i < 2 && open; ++i)
                if (p[i].revents) {
                    const ssize_t n = ::recv(p[i].fd, chunk, sizeof chunk, 0);
                    open = n > 0 && Server::send(p[1 - i].fd, std::string_view(chunk, size_t(n)));
                }
        }
        ::close(s);
    }

    const std::string path_;
    const int serverPort_;
    Server server_; // last: its threads run answer, which reads the members above
};

} // namespace vtbench
