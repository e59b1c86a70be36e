#include "data/Datafetcher.h"

#include "data/Bytes.h"
#include "data/Httptransfer.h"
#include "data/Netio.h"
#include "platform/ErrorLog.h"
#include "platform/Gbk.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <vector>
#include <cstring>

using namespace vtdata;

TFetchError::TFetchError(std::string_view narrow) : std::runtime_error(vt::gbkToUtf16(narrow).toStdString()) {}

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

int TDataFetcher::wholeRequestMs() const
{
    if (limits_.wholeRequestMs > 0)
        return limits_.wholeRequestMs;
    return std::max(60000, TimeoutMs > 0 ? TimeoutMs * 12 : 0);
}

TransferBounds TDataFetcher::bounds() const
{
    TransferBounds b;
    b.readTimeoutMs = std::max(TimeoutMs, 0);
    b.wholeRequestMs = wholeRequestMs();
    b.lowSpeedBytesPerSecond = limits_.lowSpeedBytesPerSecond;
    b.lowSpeedWindowMs = limits_.lowSpeedWindowMs;
    return b;
}

bool TDataFetcher::RequestSlot::acquire(const Cancellation &cancel)
{
    std::unique_lock lock(mutex_);
    while (busy_) {
        if (cancel.raised())
            return false;
        cv_.wait_for(lock, std::chrono::milliseconds(5)); // a stop raised meanwhile is seen within one slice
    }
    busy_ = true;
    return true;
}

void TDataFetcher::RequestSlot::release()
{
    {
        std::lock_guard lock(mutex_);
        busy_ = false;
    }
    cv_.notify_one();
}

// Holds the fetcher's request slot for one request, with the cancellation that request listens to.
class TDataFetcher::SlotGuard {
public:
    explicit SlotGuard(TDataFetcher &f) : cancel(CurrentStopToken(), &f.cancel_), slot_(f.slot_)
    {
        held_ = !cancel.raised() && slot_.acquire(cancel);
    }
    ~SlotGuard()
    {
        if (held_)
            slot_.release();
    }
    explicit operator bool() const { return held_; }
    const Cancellation cancel;

private:
    RequestSlot &slot_;
    bool held_ = false;
};

// ---------------------------------------------------------------- UDP

std::optional<std::string> TDataFetcher::udpRequest(const std::string &request, size_t bufferSize,
                                                    const Cancellation &cancel, bool *tooLarge, int withinMs)
{
    if (kind_ != Kind::Udp)
        return std::nullopt;
    // A fresh socket connected to the server: a late reply to an earlier request, or a datagram
    // from any other sender, can never be taken as this request's answer.
    const int waitMs = withinMs >= 0 ? std::min(withinMs, std::max(TimeoutMs, 0)) : std::max(TimeoutMs, 0);
    auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    Socket s = udpConnect(host_, port_, deadline, cancel); // the look-up counts against the same time-out
    if (!s.valid())
        return std::nullopt;
    if (::send(s.fd(), request.data(), request.size(), MSG_NOSIGNAL) < 0)
        return std::nullopt;
    std::string buf(bufferSize + 1, '\0'); // one spare byte tells an oversized datagram
    for (;;) {
        if (waitReadable(s.fd(), deadline, cancel) != WaitResult::Ready)
            return std::nullopt;
        ssize_t n = ::recv(s.fd(), buf.data(), buf.size(), MSG_TRUNC);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return std::nullopt; // e.g. the port is reported unreachable
        }
        if (size_t(n) > bufferSize) {
            if (tooLarge)
                *tooLarge = true;
            return std::nullopt; // does not fit the receive buffer: the receive fails
        }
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

std::string TDataFetcher::UdpGetText(const std::string &request, int withinMs)
{
    SlotGuard guard(*this);
    if (!guard)
        return {};
    auto reply = udpRequest(request, ReceiveBufferSize, guard.cancel, nullptr, withinMs);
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
    bool tooLarge = false;
    return UdpGetStream(request, tooLarge);
}

std::optional<std::string> TDataFetcher::UdpGetStream(const std::string &request, bool &tooLarge, int withinMs)
{
    tooLarge = false;
    SlotGuard guard(*this);
    if (!guard)
        return std::nullopt;
    auto reply = udpRequest(request, UdpFileBufferSize, guard.cancel, &tooLarge, withinMs);
    if (!reply || reply->empty())
        return std::nullopt;
    return reply;
}

// ---------------------------------------------------------------- TCP

std::optional<std::string> TDataFetcher::TcpGetStream(const std::string &request, int withinMs,
                                                      const std::function<bool(size_t)> &wantBody)
{
    SlotGuard guard(*this);
    if (!guard)
        return std::nullopt;
    return tcpRequest(request, guard.cancel, withinMs, wantBody);
}

std::optional<std::string> TDataFetcher::tcpRequest(const std::string &request, const Cancellation &cancel,
                                                    int withinMs, const std::function<bool(size_t)> &wantBody)
{
    if (kind_ != Kind::Tcp)
        return std::nullopt;
    TransferBounds requestBounds = bounds();
    if (withinMs >= 0)
        requestBounds.wholeRequestMs = std::max(1, std::min(requestBounds.wholeRequestMs, withinMs));
    TransferMeter meter(requestBounds);
    auto capped = [&](Clock::time_point t) { return std::min(t, meter.wholeDeadline()); };
    const int readTimeout = std::max(TimeoutMs, 0);

    Socket s = tcpConnect(host_, port_, capped(Clock::now() + std::chrono::milliseconds(std::max(readTimeout, 1000))), cancel);
    if (!s.valid())
        return std::nullopt;
    if (!sendAll(s.fd(), request + "\r\n", capped(Clock::now() + std::chrono::milliseconds(readTimeout)), cancel))
        return std::nullopt;

    // Up to 1,000 ms for the first bytes, then the read time-out for the length line.
    if (waitReadable(s.fd(), capped(Clock::now() + std::chrono::milliseconds(1000)), cancel) == WaitResult::Cancelled)
        return std::nullopt;
    meter.restartIdle();

    // Reads once, waking for the next bound that falls due; Timeout only when the read time-out
    // passed, Error when the whole-request or low-speed bound broke.
    char buf[65536];
    auto read = [&](size_t cap, size_t &got) {
        for (;;) {
            ReadResult r = readSome(s.fd(), buf, cap, got, meter.nextDue(), cancel);
            if (r == ReadResult::Data)
                meter.received(got);
            if (r != ReadResult::Timeout)
                return r;
            switch (meter.check()) {
            case TransferMeter::Verdict::Ok: continue; // woke only to move the speed window on
            case TransferMeter::Verdict::Idle: return ReadResult::Timeout;
            default: return ReadResult::Error;
            }
        }
    };

    // The length line: up to LF, CR dropped; a line that does not come in time counts as empty.
    std::string line;
    std::string body;
    bool gotLine = false;
    while (!gotLine) {
        size_t got = 0;
        ReadResult r = read(sizeof buf, got);
        if (r == ReadResult::Timeout)
            return std::string(); // no length line: the empty stream
        if (r != ReadResult::Data)
            return std::nullopt; // closed, failed, cancelled or out of bounds before the length line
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
    if (wantBody && !wantBody(n > 0 ? size_t(n) : 0))
        return std::nullopt;
    if (n > 0 && size_t(n) > limits_.maxBodyBytes)
        return std::nullopt;

    // The body: exactly n bytes; a short body (closed, timed out, too slow, past the whole
    // request's deadline or cancelled) is a failure, not data. Bytes beyond n are not read.
    size_t want = n > 0 ? size_t(n) : limits_.maxBodyBytes;
    if (n > 0) {
        body.reserve(size_t(n));
        if (body.size() > want)
            body.resize(want);
    }
    while (body.size() < want) {
        size_t got = 0;
        ReadResult r = read(std::min(sizeof buf, want - body.size()), got);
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

} // namespace

namespace {

// A server's text as it may reach the log: its printable bytes, and not too many.
std::string printable(std::string_view text, size_t most)
{
    std::string out;
    for (char c : text.substr(0, most))
        out += static_cast<unsigned char>(c) >= 0x20 && c != 0x7f ? c : '?';
    return out;
}

} // namespace

std::string RedirectRefusal(const std::string &url, const vtdata::HttpReply &reply)
{
    std::string target = printable(reply.location, 512);
    if (reply.unreadableLocation)
        target = "(a Location that reads as no URL with a host)";
    else if (reply.location.empty())
        target = "(no Location)";
    if (!reply.privateTargets.empty()) {
        std::string addresses;
        for (const std::string &a : reply.privateTargets)
            addresses += (addresses.empty() ? "" : ", ") + a;
        target += " (from a server on a public address to this machine or its network: " + addresses + ")";
    }
    return "<data - HTTP> redirect refused (" + std::to_string(reply.status) + "): " + url + " -> " + target;
}

namespace {

// The log line (and error text) of a reply in a content coding the client did not ask for (it
// asks for none): such a reply is a failure of every request.
std::string CodingRefusal(const std::string &url, const vtdata::HttpReply &reply)
{
    std::string coding;
    for (char c : reply.unaskedCoding)
        coding += static_cast<unsigned char>(c) >= 0x20 && c != 0x7f ? c : '?';
    return "<data - HTTP> content coding refused (" + coding + "), nothing stored: " + url;
}

} // namespace

std::optional<HttpReply> TDataFetcher::httpGet(const std::string &url, const Cancellation &cancel,
                                               const std::function<bool(std::string_view, size_t)> &onBody,
                                               const std::function<bool(size_t)> &wantBody, THttpFailure *failure)
{
    if (kind_ != Kind::Http) {
        if (failure)
            *failure = {THttpFault::Transport, 0, false, "no HTTP client"};
        return std::nullopt;
    }
    if (!http_)
        http_ = std::make_unique<HttpTransfer>();
    HttpLimits limits;
    limits.maxBodyBytes = limits_.maxBodyBytes;
    limits.maxHeaderBytes = limits_.maxHeaderBytes;
    limits.connectTimeoutMs = TimeoutMs > 0 ? TimeoutMs : wholeRequestMs();
    limits.bounds = bounds();
    limits.privateNets = limits_.privateNets;
    limits.ownAddresses = limits_.ownAddresses;
    std::vector<std::string> hops;
    auto reply = http_->get(url, limits, cancel, onBody, &hops, wantBody);
    if (failure) {
        *failure = {};
        if (!reply) {
            using F = vtdata::HttpTransfer::Failure;
            switch (http_->lastFailureKind()) {
            case F::BadReply: failure->fault = THttpFault::BadReply; break;
            case F::Declined: failure->fault = THttpFault::Declined; break;
            case F::Stopped: failure->fault = THttpFault::Stopped; break;
            case F::None:
            case F::Transport: failure->fault = THttpFault::Transport; break;
            }
            failure->text = http_->lastFailure();
        } else if (vtdata::IsRedirectStatus(reply->status)) {
            failure->fault = THttpFault::Redirect;
            failure->status = reply->status;
            failure->toThisMachine = !reply->privateTargets.empty();
            failure->text = "status " + std::to_string(reply->status) +
                            (failure->toThisMachine ? ", a redirect to this machine or its network refused"
                                                    : ", a redirect not followed");
        } else if (reply->status != 200) {
            failure->fault = THttpFault::Status;
            failure->status = reply->status;
            failure->text = "status " + std::to_string(reply->status);
        } else if (!reply->unaskedCoding.empty()) {
            failure->fault = THttpFault::Coding;
            failure->status = reply->status;
            failure->text = "a content coding not asked for";
        }
    }
    for (const std::string &hop : hops)
        vt::appendErrorLog("<data - HTTP> redirect followed (" + printable(hop, 1100) + ")");
    if (reply && vtdata::IsRedirectStatus(reply->status))
        vt::appendErrorLog(RedirectRefusal(url, *reply));
    if (reply && reply->status == 200 && !reply->unaskedCoding.empty())
        vt::appendErrorLog(CodingRefusal(url, *reply));
    return reply;
}

std::optional<std::string> TDataFetcher::HttpGetStream(const std::string &url)
{
    SlotGuard guard(*this);
    if (!guard)
        return std::nullopt;
    auto reply = httpGet(url, guard.cancel);
    if (!reply || reply->status != 200 || !reply->unaskedCoding.empty())
        return std::nullopt;
    return std::move(reply->body);
}

bool TDataFetcher::HttpGetStreamInto(const std::string &url, const std::function<bool(std::string_view, size_t)> &onBody,
                                     const std::function<bool(size_t)> &wantBody, std::string *failure)
{
    THttpFailure why;
    const bool whole = HttpGetStreamInto(url, onBody, wantBody, failure ? &why : nullptr);
    if (failure)
        *failure = std::move(why.text);
    return whole;
}

bool TDataFetcher::HttpGetStreamInto(const std::string &url, const std::function<bool(std::string_view, size_t)> &onBody,
                                     const std::function<bool(size_t)> &wantBody, THttpFailure *failure)
{
    SlotGuard guard(*this);
    if (!guard) {
        if (failure)
            *failure = {THttpFault::Stopped, 0, false, "stopped"};
        return false;
    }
    auto reply = httpGet(url, guard.cancel, onBody, wantBody, failure);
    return reply && reply->status == 200 && reply->unaskedCoding.empty();
}

std::string TDataFetcher::HttpGetAnsiText(const std::string &url)
{
    if (kind_ != Kind::Http)
        throw TFetchError("no HTTP client");
    SlotGuard guard(*this);
    if (!guard)
        throw TFetchError("HTTP request cancelled: " + url);
    auto reply = httpGet(url, guard.cancel);
    if (!reply)
        throw TFetchError("HTTP request failed: " + url);
    if (vtdata::IsRedirectStatus(reply->status))
        throw TFetchError(RedirectRefusal(url, *reply));
    if (reply->status != 200)
        return {};
    if (!reply->unaskedCoding.empty())
        throw TFetchError(CodingRefusal(url, *reply));
    return std::move(reply->body);
}

std::string TDataFetcher::HttpGetText(const std::string &url)
{
    SlotGuard guard(*this);
    if (!guard)
        return {};
    auto reply = httpGet(url, guard.cancel);
    if (!reply || reply->status != 200 || !reply->unaskedCoding.empty())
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
