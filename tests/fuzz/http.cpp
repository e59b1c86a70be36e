// The HTTP transfer against a loopback server that answers its connections in turn with the pieces
// of the input (a redirect's hop takes the next piece): whatever the bytes, nothing crashes, a reply
// the transfer refuses (its framing, its body cap, the reader's length check or the reader itself)
// is a failure, a body taken is within its cap and as long as its headers announced, the body
// handed piece by piece is the one collected, and a reply framed by its length or by chunks that is
// cut short is never taken as a whole body of another content. A second request on the same
// transfer meets the remaining pieces.
//
// Input: three bytes of settings, then the pieces, separated by "@@NEXT@@". "{self}" in a piece
// stands for the server's host and port; a Location that names another host is rewritten to a path
// of this server, so nothing leaves the machine.
#include "tests/fuzz/Fuzz.h"

#include "data/Httptransfer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

namespace {

bool startsNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    return true;
}

// A server on 127.0.0.1 for one input: each connection's request is read, then the next piece is
// sent whole (or nothing, once they are used up) and the connection closed.
class PieceServer {
public:
    PieceServer()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            vtfuzz::fail("loopback server", __FILE__, __LINE__);
        port_ = ntohs(a.sin_port);
        wake_ = ::eventfd(0, EFD_CLOEXEC);
        thread_ = std::thread([this] { run(); });
    }
    ~PieceServer()
    {
        const uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
        thread_.join();
        ::close(wake_);
        ::close(fd_);
    }
    std::string self() const { return "127.0.0.1:" + std::to_string(port_); }
    // How many pieces have been sent so far.
    size_t served() const { return served_; }
    // Sets the pieces before a request (none is being served then).
    void setPieces(std::vector<std::string> pieces, size_t next)
    {
        std::lock_guard lock(mutex_);
        pieces_ = std::move(pieces);
        served_ = next;
    }

private:
    void run()
    {
        for (;;) {
            pollfd p[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
            if (::poll(p, 2, -1) < 0)
                continue;
            if (p[1].revents)
                return;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            serve(c);
            ::close(c);
        }
    }
    void serve(int c)
    {
        // The whole request first: closing on unread bytes would reset the connection and lose
        // the reply.
        std::string request;
        char buf[2048];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0)
                return;
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                return;
            request.append(buf, size_t(n));
        }
        std::string piece;
        {
            std::lock_guard lock(mutex_);
            if (served_ < pieces_.size())
                piece = pieces_[served_];
            ++served_;
        }
        for (size_t sent = 0; sent < piece.size();) {
            const ssize_t n = ::send(c, piece.data() + sent, piece.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return; // the client gave up on the reply
            sent += size_t(n);
        }
    }

    std::vector<std::string> pieces_;
    std::mutex mutex_;
    std::atomic<size_t> served_{0};
    int fd_ = -1, wake_ = -1, port_ = 0;
    std::thread thread_;
};

// The piece as served: "{self}" made the server's address, and every Location that names another
// host made a path here (a Location the transfer follows reaches only this server).
std::string servedPiece(std::string_view raw, const std::string &self)
{
    std::string text(raw);
    for (size_t at; (at = text.find("{self}")) != std::string::npos;)
        text.replace(at, 6, self);
    std::string out;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string_view line(text.data() + pos, end - pos);
        if (startsNoCase(line, "location:")) {
            std::string_view value = line.substr(9);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            const std::string here = "http://" + self + "/";
            const bool path = value.size() > 1 && value[0] == '/' && value[1] != '/' && value[1] != '\\';
            if (!path && !startsNoCase(value, here)) {
                out += "Location: /elsewhere";
                out += line.back() == '\n' ? (line.size() > 1 && line[line.size() - 2] == '\r' ? "\r\n" : "\n") : "";
                pos = end;
                continue;
            }
        }
        out.append(line);
        pos = end;
    }
    return out;
}

// The framing a piece's final reply (after any 1xx) claims: by its length or by chunks.
bool claimsFraming(std::string_view piece)
{
    bool headers = false, interim = false, framed = false;
    for (size_t pos = 0; pos < piece.size();) {
        size_t end = piece.find('\n', pos);
        std::string_view line = piece.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? piece.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!headers) {
            const size_t space = line.find(' ');
            interim = line.starts_with("HTTP/") && space != std::string_view::npos && space + 1 < line.size() &&
                      line[space + 1] == '1';
            headers = true;
            framed = false;
            continue;
        }
        if (line.empty()) {
            if (!interim)
                return framed;
            headers = false; // the next response's status line
            continue;
        }
        framed = framed || startsNoCase(line, "content-length:") || startsNoCase(line, "transfer-encoding:");
    }
    return false; // no body
}

struct Outcome {
    std::optional<vtdata::HttpReply> reply;
    std::string sunk;     // what the sink was given
    size_t announced = 0; // the length the check or the sink heard (the first time)
    bool heard = false;
    bool checkRefused = false; // the check said no
    bool sinkRefused = false;  // the sink said no
    size_t lastPiece = 0;      // the index of the last piece served for the request
};

struct Settings {
    size_t cap = 0;
    bool sink = false, check = false, sinkStops = false, twice = false;
    size_t checkMost = 0, sinkMost = 0;
    vtdata::HttpLimits limits;
};

Outcome fetch(vtdata::HttpTransfer &t, PieceServer &server, const Settings &s, const std::string &path)
{
    Outcome o;
    const vtdata::Cancellation none(nullptr, nullptr);
    const auto hear = [&](size_t announced) {
        if (!o.heard)
            o.announced = announced;
        FUZZ_CHECK(o.announced == announced); // one reply, one length
        o.heard = true;
    };
    const vtdata::BodySink sink = [&](std::string_view piece, size_t announced) {
        hear(announced);
        FUZZ_CHECK(!o.sinkRefused && !o.checkRefused); // nothing more once refused
        if (s.sinkStops && o.sunk.size() + piece.size() > s.sinkMost) {
            o.sinkRefused = true;
            return false;
        }
        o.sunk.append(piece);
        return true;
    };
    const vtdata::LengthCheck check = [&](size_t announced) {
        hear(announced);
        FUZZ_CHECK(o.sunk.empty());
        o.checkRefused = announced > s.checkMost;
        return !o.checkRefused;
    };
    std::vector<std::string> hops;
    o.reply = t.get("http://" + server.self() + path, s.limits, none, s.sink ? sink : vtdata::BodySink(), &hops,
                    s.check ? check : vtdata::LengthCheck());
    o.lastPiece = server.served() - 1;
    FUZZ_CHECK(hops.size() <= size_t(vtdata::HttpTransfer::kMaxRedirects));
    return o;
}

// What must hold of one request's outcome; true when a body was taken whole.
bool checkOutcome(const Outcome &o, const Settings &s)
{
    FUZZ_CHECK(o.sunk.size() <= s.cap);
    if (o.checkRefused || o.sinkRefused)
        FUZZ_CHECK(!o.reply); // a refused reply is a failure
    if (!o.reply)
        return false;
    const vtdata::HttpReply &r = *o.reply;
    FUZZ_CHECK(r.body.size() <= s.cap);
    if (r.status != 200 || !r.unaskedCoding.empty()) {
        FUZZ_CHECK(r.unaskedCoding.empty() || r.body.empty()); // not the file: nothing of it kept
        return false;
    }
    if (s.sink)
        FUZZ_CHECK(r.body.empty()); // the body went to the sink
    const size_t taken = s.sink ? o.sunk.size() : r.body.size();
    if (o.heard && o.announced > 0)
        FUZZ_CHECK(taken == o.announced); // never a half body
    return true;
}

} // namespace

VT_FUZZ_TARGET(http)
{
    vtfuzz::Input in(data, size);
    const uint8_t a = in.byte(), b = in.byte(), c = in.byte();
    Settings s;
    static const size_t caps[] = {16, 300, 4096, size_t(1) << 20};
    s.cap = caps[a & 3];
    s.sink = a & 4;
    s.check = a & 8;
    const size_t checkMosts[] = {s.cap, s.cap / 2, 10, 0};
    s.checkMost = checkMosts[(a >> 4) & 3];
    s.sinkStops = a & 64;
    s.sinkMost = size_t(c) * 7;
    s.twice = a & 128;
    static const size_t headerCaps[] = {64 * 1024, 256, 64, 32};
    s.limits.maxBodyBytes = s.cap;
    s.limits.maxHeaderBytes = headerCaps[c & 3];
    s.limits.connectTimeoutMs = 2000;
    s.limits.bounds.readTimeoutMs = 2000;
    s.limits.bounds.wholeRequestMs = 4000;
    s.limits.bounds.lowSpeedBytesPerSecond = 1;
    s.limits.bounds.lowSpeedWindowMs = 4000;
    // Every address but loopback counts as private and 127.0.0.1 as public: a hop that the rewrite
    // let through to anywhere else is refused before it connects.
    s.limits.privateNets = std::vector<std::string>{"0.0.0.0/2",   "64.0.0.0/3",  "96.0.0.0/4",
                                                    "112.0.0.0/5", "120.0.0.0/6", "124.0.0.0/7",
                                                    "126.0.0.0/8", "128.0.0.0/1", "::/0"};

    std::vector<std::string> raw;
    while (!in.empty())
        raw.emplace_back(in.piece("@@NEXT@@"));
    if (raw.empty())
        raw.emplace_back();
    PieceServer server;
    std::vector<std::string> pieces;
    for (const std::string &r : raw)
        pieces.push_back(servedPiece(r, server.self()));
    server.setPieces(pieces, 0);

    vtdata::HttpTransfer transfer;
    const Outcome first = fetch(transfer, server, s, "/first");
    const bool whole = checkOutcome(first, s);
    if (s.twice) {
        const Outcome second = fetch(transfer, server, s, "/second");
        checkOutcome(second, s);
    }

    // The same reply cut short, when its headers frame its body: taken, it is the same body.
    if (whole && first.lastPiece < pieces.size() && claimsFraming(pieces[first.lastPiece]) &&
        pieces[first.lastPiece].size() > 1) {
        std::vector<std::string> cut = pieces;
        std::string &last = cut[first.lastPiece];
        last.resize(last.size() - 1 - b % std::min<size_t>(last.size() - 1, 16));
        server.setPieces(cut, 0);
        vtdata::HttpTransfer again;
        const Outcome shorter = fetch(again, server, s, "/first");
        if (checkOutcome(shorter, s)) {
            const std::string &was = s.sink ? first.sunk : first.reply->body;
            const std::string &now = s.sink ? shorter.sunk : shorter.reply->body;
            FUZZ_CHECK(now == was);
        }
    }
    return 0;
}
