#include "data/Datafetcher.h"

#include "data/Bytes.h"
#include "data/Netio.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <cstring>

using namespace vtdata;

TDataFetcher::TDataFetcher(std::string host, int port, std::string transport, int timeoutMs)
    : TimeoutMs(timeoutMs), host_(std::move(host)), port_(port & 0xffff)
{
    if (transport == "http")
        kind_ = Kind::Http;
    else if (transport == "udp")
        kind_ = Kind::Udp;
    else if (transport == "tcp")
        kind_ = Kind::Tcp;
}

TDataFetcher::~TDataFetcher() = default;

void MakeDataFetcher(std::unique_ptr<TDataFetcher> &holder, const std::string &host, int port,
                     const std::string &transport, int timeoutMs)
{
    holder = std::make_unique<TDataFetcher>(host, port, transport, timeoutMs);
}

int TDataFetcher::overallDeadlineMs() const
{
    if (limits_.overallDeadlineMs > 0)
        return limits_.overallDeadlineMs;
    return std::max(60000, TimeoutMs > 0 ? TimeoutMs * 12 : 0);
}

// ---------------------------------------------------------------- UDP

std::optional<std::string> TDataFetcher::udpRequest(const std::string &request, size_t bufferSize)
{
    if (kind_ != Kind::Udp)
        return std::nullopt;
    // A fresh socket connected to the server: a late reply to an earlier request, or a datagram
    // from any other sender, can never be taken as this request's answer.
    Socket s = udpConnect(host_, port_);
    if (!s.valid())
        return std::nullopt;
    auto deadline = Clock::now() + std::chrono::milliseconds(std::max(TimeoutMs, 0));
    if (::send(s.fd(), request.data(), request.size(), MSG_NOSIGNAL) < 0)
        return std::nullopt;
    std::string buf(bufferSize + 1, '\0'); // one spare byte tells an oversized datagram
    for (;;) {
        if (!waitReadable(s.fd(), deadline))
            return std::nullopt;
        ssize_t n = ::recv(s.fd(), buf.data(), buf.size(), MSG_TRUNC);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return std::nullopt; // e.g. the port is reported unreachable
        }
        if (size_t(n) > bufferSize)
            return std::nullopt; // does not fit the receive buffer: the receive fails
        buf.resize(size_t(n));
        return buf;
    }
}

namespace {

// The contract a request names and, for replies that carry it, whether the reply is about it.
bool replyMatchesRequest(const std::string &request, const std::string &reply)
{
    std::string_view req(request);
    auto fieldAfter = [&](std::string_view prefix) -> std::string_view {
        std::string_view rest = req.substr(prefix.size());
        return rest.substr(0, rest.find("__"));
    };
    if (req.starts_with("FB__")) {
        // stamp "__" snapshot line; field 1 of the snapshot is the contract
        size_t sep = reply.find("__");
        if (sep == std::string::npos)
            return true; // the caller ignores it anyway
        std::string_view line = std::string_view(reply).substr(sep + 2);
        Fields f;
        splitFields(line.substr(0, line.find_first_of("\r\n")), ',', f);
        return f.count < 2 || f[1] == fieldAfter("FB__");
    }
    if (req.starts_with("KCODE_MIN__")) {
        std::string mark = "_" + std::string(fieldAfter("KCODE_MIN__"));
        return reply.find(mark) != std::string::npos;
    }
    return true;
}

} // namespace

std::string TDataFetcher::UdpGetText(const std::string &request)
{
    std::lock_guard<std::mutex> guard(requestLock_);
    auto reply = udpRequest(request, ReceiveBufferSize);
    if (!reply || !replyMatchesRequest(request, *reply))
        return {};
    return std::move(*reply);
}

void TDataFetcher::UdpDrain()
{
    // Every request has its own socket, so nothing can be left waiting between requests.
}

std::optional<std::string> TDataFetcher::UdpGetStream(const std::string &request)
{
    std::lock_guard<std::mutex> guard(requestLock_);
    auto reply = udpRequest(request, UdpFileBufferSize);
    if (!reply || reply->empty())
        return std::nullopt;
    return reply;
}

// ---------------------------------------------------------------- TCP

std::optional<std::string> TDataFetcher::TcpGetStream(const std::string &request)
{
    std::lock_guard<std::mutex> guard(requestLock_);
    return tcpRequest(request);
}

std::optional<std::string> TDataFetcher::tcpRequest(const std::string &request)
{
    if (kind_ != Kind::Tcp)
        return std::nullopt;
    auto start = Clock::now();
    auto overall = start + std::chrono::milliseconds(overallDeadlineMs());
    auto capped = [&](Clock::time_point t) { return std::min(t, overall); };
    int readTimeout = std::max(TimeoutMs, 0);

    Socket s = tcpConnect(host_, port_, capped(start + std::chrono::milliseconds(std::max(readTimeout, 1000))));
    if (!s.valid())
        return std::nullopt;
    if (!sendAll(s.fd(), request + "\r\n", capped(Clock::now() + std::chrono::milliseconds(readTimeout))))
        return std::nullopt;

    // The length line: up to LF, CR dropped; a line that does not come in time counts as empty.
    waitReadable(s.fd(), capped(Clock::now() + std::chrono::milliseconds(1000)));
    auto lineDeadline = capped(Clock::now() + std::chrono::milliseconds(readTimeout));
    std::string line;
    std::string body;
    char buf[65536];
    bool gotLine = false;
    while (!gotLine) {
        size_t got = 0;
        ReadResult r = readSome(s.fd(), buf, sizeof buf, got, lineDeadline);
        if (r == ReadResult::Timeout)
            return std::string(); // no length line: the empty stream
        if (r != ReadResult::Data)
            return std::nullopt; // closed or failed before the length line
        std::string_view chunk(buf, got);
        size_t lf = chunk.find('\n');
        line.append(chunk.substr(0, lf));
        if (line.size() > limits_.maxLengthLine)
            return std::string(); // no decimal count is that long: a bad length line
        if (lf != std::string_view::npos) {
            body.append(chunk.substr(lf + 1));
            gotLine = true;
        }
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.empty())
        return std::string();
    long long n = 0;
    auto res = std::from_chars(line.data(), line.data() + line.size(), n);
    if (res.ec != std::errc() || res.ptr != line.data() + line.size())
        return std::string(); // not an integer
    if (n > 0 && size_t(n) > limits_.maxBodyBytes)
        return std::nullopt;

    // The body: exactly n bytes; a short body (closed, timed out or past the whole request's
    // deadline) is a failure, not data. Bytes beyond n are not read.
    size_t want = n > 0 ? size_t(n) : limits_.maxBodyBytes;
    if (n > 0) {
        body.reserve(size_t(n));
        if (body.size() > want)
            body.resize(want);
    }
    while (body.size() < want) {
        size_t got = 0;
        auto deadline = capped(Clock::now() + std::chrono::milliseconds(readTimeout));
        ReadResult r = readSome(s.fd(), buf, std::min(sizeof buf, want - body.size()), got, deadline);
        if (r == ReadResult::Data) {
            body.append(buf, got);
            continue;
        }
        if (n <= 0 && r == ReadResult::Closed)
            return body; // no count given: whatever came before the close
        return std::nullopt;
    }
    if (n <= 0)
        return std::nullopt; // an uncounted body beyond the cap
    return body;
}

// ---------------------------------------------------------------- HTTP

namespace {

struct Url {
    std::string host;
    int port = 80;
    std::string hostHeader;
    std::string path;
};

bool parseUrl(std::string_view url, Url &out)
{
    constexpr std::string_view scheme = "http://";
    if (url.size() < scheme.size())
        return false;
    for (size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i])
            return false;
    url.remove_prefix(scheme.size());
    size_t slash = url.find('/');
    std::string_view authority = url.substr(0, slash);
    out.path = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
    if (authority.empty() || authority.find_first_of(" \r\n@") != std::string_view::npos)
        return false;
    out.hostHeader = std::string(authority);
    size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && authority.find(']') == std::string_view::npos) {
        int port = 0;
        auto p = authority.substr(colon + 1);
        auto res = std::from_chars(p.data(), p.data() + p.size(), port);
        if (res.ec != std::errc() || res.ptr != p.data() + p.size() || port <= 0 || port > 65535)
            return false;
        out.port = port;
        authority = authority.substr(0, colon);
    }
    if (authority.size() > 2 && authority.front() == '[' && authority.back() == ']')
        authority = authority.substr(1, authority.size() - 2);
    out.host = std::string(authority);
    for (char &c : out.path)
        if (c == ' ' || c == '\r' || c == '\n')
            return false;
    return true;
}

std::string lower(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Reads from the socket into `pending` until it holds at least `need` bytes.
bool fill(int fd, std::string &pending, size_t need, Clock::time_point deadline, bool &closed)
{
    char buf[65536];
    while (pending.size() < need) {
        size_t got = 0;
        ReadResult r = readSome(fd, buf, sizeof buf, got, deadline);
        if (r == ReadResult::Data) {
            pending.append(buf, got);
            continue;
        }
        closed = r == ReadResult::Closed;
        return false;
    }
    return true;
}

} // namespace

std::optional<TDataFetcher::HttpReply> TDataFetcher::httpGet(const std::string &startUrl)
{
    if (kind_ != Kind::Http)
        return std::nullopt;
    auto overall = Clock::now() + std::chrono::milliseconds(overallDeadlineMs());
    int timeout = TimeoutMs > 0 ? TimeoutMs : 0x3fffffff;
    auto step = [&] { return std::min(overall, Clock::now() + std::chrono::milliseconds(timeout)); };
    std::string url = startUrl;
    for (int hop = 0; hop <= limits_.maxRedirects; ++hop) {
        Url u;
        if (!parseUrl(url, u))
            return std::nullopt;
        Socket s = tcpConnect(u.host, u.port, step());
        if (!s.valid())
            return std::nullopt;
        std::string req = "GET " + u.path + " HTTP/1.1\r\nHost: " + u.hostHeader +
                          "\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n";
        if (!sendAll(s.fd(), req, step()))
            return std::nullopt;

        std::string pending;
        size_t headerEnd;
        for (;;) {
            headerEnd = pending.find("\r\n\r\n");
            if (headerEnd != std::string::npos)
                break;
            if (pending.size() > limits_.maxHeaderBytes)
                return std::nullopt;
            bool closed = false;
            if (!fill(s.fd(), pending, pending.size() + 1, step(), closed))
                return std::nullopt;
        }
        std::string_view head(pending.data(), headerEnd);
        HttpReply reply;
        // status line "HTTP/1.x NNN reason"
        size_t eol = head.find("\r\n");
        std::string_view statusLine = head.substr(0, eol);
        if (!statusLine.starts_with("HTTP/1.") || statusLine.size() < 12)
            return std::nullopt;
        auto code = statusLine.substr(9, 3);
        if (std::from_chars(code.data(), code.data() + 3, reply.status).ec != std::errc())
            return std::nullopt;
        long long contentLength = -1;
        bool chunked = false;
        std::string location;
        size_t pos = eol == std::string_view::npos ? head.size() : eol + 2;
        while (pos < head.size()) {
            size_t next = head.find("\r\n", pos);
            if (next == std::string_view::npos)
                next = head.size();
            std::string_view h = head.substr(pos, next - pos);
            pos = next + 2;
            size_t colon = h.find(':');
            if (colon == std::string_view::npos)
                continue;
            std::string name = lower(trim(h.substr(0, colon)));
            std::string_view value = trim(h.substr(colon + 1));
            if (name == "content-length") {
                auto res = std::from_chars(value.data(), value.data() + value.size(), contentLength);
                if (res.ec != std::errc() || contentLength < 0)
                    return std::nullopt;
            } else if (name == "transfer-encoding") {
                chunked = lower(value).find("chunked") != std::string::npos;
            } else if (name == "location") {
                location = std::string(value);
            } else if (name == "content-type") {
                reply.contentType = std::string(value);
            }
        }
        pending.erase(0, headerEnd + 4);

        if (reply.status >= 300 && reply.status < 400 && reply.status != 304 && !location.empty()) {
            if (location.starts_with("/"))
                url = "http://" + u.hostHeader + location;
            else
                url = location;
            continue; // the body of a redirect is not read
        }

        bool closed = false;
        if (chunked) {
            std::string body;
            for (;;) {
                size_t lineEnd;
                while ((lineEnd = pending.find("\r\n")) == std::string::npos) {
                    if (pending.size() > 64 || !fill(s.fd(), pending, pending.size() + 1, step(), closed))
                        return std::nullopt;
                }
                unsigned long long size = 0;
                std::string_view sizeText(pending.data(), lineEnd);
                sizeText = sizeText.substr(0, sizeText.find(';'));
                auto res = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size, 16);
                if (res.ec != std::errc() || sizeText.empty())
                    return std::nullopt;
                pending.erase(0, lineEnd + 2);
                if (size == 0)
                    break;
                if (size > limits_.maxBodyBytes - std::min(body.size(), limits_.maxBodyBytes))
                    return std::nullopt;
                if (!fill(s.fd(), pending, size_t(size) + 2, step(), closed))
                    return std::nullopt;
                body.append(pending, 0, size_t(size));
                pending.erase(0, size_t(size) + 2);
            }
            reply.body = std::move(body);
        } else if (contentLength >= 0) {
            if (size_t(contentLength) > limits_.maxBodyBytes)
                return std::nullopt;
            if (!fill(s.fd(), pending, size_t(contentLength), step(), closed))
                return std::nullopt; // a short body is a failure
            pending.resize(size_t(contentLength));
            reply.body = std::move(pending);
        } else {
            // no length: the body runs to the close
            for (;;) {
                if (pending.size() > limits_.maxBodyBytes)
                    return std::nullopt;
                if (!fill(s.fd(), pending, pending.size() + 1, step(), closed)) {
                    if (!closed)
                        return std::nullopt;
                    break;
                }
            }
            reply.body = std::move(pending);
        }
        return reply;
    }
    return std::nullopt; // too many redirects
}

std::optional<std::string> TDataFetcher::HttpGetStream(const std::string &url)
{
    std::lock_guard<std::mutex> guard(requestLock_);
    auto reply = httpGet(url);
    if (!reply || reply->status != 200)
        return std::nullopt;
    return std::move(reply->body);
}

std::string TDataFetcher::HttpGetAnsiText(const std::string &url)
{
    std::lock_guard<std::mutex> guard(requestLock_);
    if (kind_ != Kind::Http)
        throw TFetchError("no HTTP client");
    auto reply = httpGet(url);
    if (!reply)
        throw TFetchError("HTTP request failed: " + url);
    if (reply->status != 200)
        return {};
    return std::move(reply->body);
}

std::string TDataFetcher::HttpGetText(const std::string &url)
{
    std::lock_guard<std::mutex> guard(requestLock_);
    auto reply = httpGet(url);
    if (!reply || reply->status != 200)
        return {};
    // Decode by the charset the response names, then write the text as GBK.
    std::string type = lower(reply->contentType);
    size_t cs = type.find("charset=");
    if (cs == std::string::npos)
        return std::move(reply->body);
    std::string charset(trim(std::string_view(type).substr(cs + 8)));
    charset = charset.substr(0, charset.find_first_of("; "));
    if (!charset.empty() && charset.front() == '"')
        charset = charset.substr(1, charset.find('"', 1) - 1);
    if (charset == "gbk" || charset == "gb2312" || charset == "gb18030" || charset == "cp936")
        return std::move(reply->body);
    QStringDecoder decoder(charset.c_str());
    if (!decoder.isValid())
        return std::move(reply->body);
    QString text = decoder.decode(QByteArray::fromRawData(reply->body.data(), qsizetype(reply->body.size())));
    QStringEncoder encoder("GBK");
    QByteArray narrow = encoder.encode(text);
    return std::string(narrow.constData(), size_t(narrow.size()));
}
