#include "data/Httptransfer.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <charconv>
#include <mutex>

namespace vtdata {

namespace {

constexpr size_t kReadBufferBytes = size_t(512) << 10;

std::string_view trimOws(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A Content-Length element: one or more digits and nothing else, within range.
bool parseLength(std::string_view s, unsigned long long &out)
{
    if (s.empty() || s.size() > 19)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return std::from_chars(s.data(), s.data() + s.size(), out).ec == std::errc();
}

} // namespace

void HttpFraming::reset()
{
    haveLength_ = false;
    length_ = 0;
    transferEncoding_ = false;
    contentCoding_.clear();
}

namespace {

// "HTTP/1.0 " or "HTTP/1.1 " and a status of three digits, then the end or a space: the status
// line as this client asked for it. The library reads other first lines as replies of its own
// making (one that starts "HTTP/" and does not parse is an HTTP/1.0 200 to it, the rest of the
// reply its body), so they are refused.
bool parseStatusLine(std::string_view line, int &status)
{
    if (line.size() < 12 || !line.starts_with("HTTP/1.") || (line[7] != '0' && line[7] != '1') || line[8] != ' ')
        return false;
    for (size_t i = 9; i < 12; ++i)
        if (line[i] < '0' || line[i] > '9')
            return false;
    if (line.size() > 12 && line[12] != ' ')
        return false;
    status = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
    return true;
}

} // namespace

bool HttpFraming::line(std::string_view headerLine)
{
    if (!ok_)
        return false;
    std::string_view h = headerLine;
    if (h.ends_with('\n'))
        h.remove_suffix(1);
    if (h.ends_with('\r'))
        h.remove_suffix(1);
    // A CR or NUL within a line is read by the library's C-string code otherwise than here (a line
    // that starts with CR ends its headers to it).
    if (h.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos)
        return refuse("a CR or NUL inside a header line");
    if (expectStatus_) {
        // The first line of a response (the first, or the one after an interim 1xx).
        if (!parseStatusLine(h, status_))
            return refuse("a status line that is not HTTP/1.0 or HTTP/1.1 and a status of three digits");
        reset();
        expectStatus_ = complete_ = false;
        return true;
    }
    if (h.empty()) {
        complete_ = true;
        // End of this response's headers: a length beside a transfer coding is ambiguous.
        if (haveLength_ && transferEncoding_)
            refuse("a Content-Length beside a Transfer-Encoding");
        expectStatus_ = status_ >= 100 && status_ < 200; // the response proper follows
        return ok_;
    }
    // A line folded onto the one before (obs-fold) is a field of its own to the library and part of
    // the one before to a reader that unfolds: the two would read different headers.
    if (h.front() == ' ' || h.front() == '\t')
        return refuse("a header line folded onto the one before");
    const size_t colon = h.find(':');
    if (colon == std::string_view::npos)
        return true;
    const std::string_view name = h.substr(0, colon);
    const std::string_view value = trimOws(h.substr(colon + 1));
    if (equalsNoCase(name, "content-length")) {
        // A list of equal values counts as one; anything else is refused.
        std::string_view rest = value;
        do {
            const size_t comma = rest.find(',');
            unsigned long long n = 0;
            if (!parseLength(trimOws(rest.substr(0, comma)), n) || (haveLength_ && n != length_))
                return refuse("a Content-Length that is not one plain number");
            if (n > maxBody_)
                return refuse("a Content-Length beyond the body allowed");
            haveLength_ = true;
            length_ = n;
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            if (comma != std::string_view::npos && trimOws(rest).empty())
                return refuse("a Content-Length that is not one plain number");
        } while (!rest.empty());
    } else if (equalsNoCase(name, "transfer-encoding")) {
        // Only plain chunked is understood; a second coding header or any other coding is refused.
        if (transferEncoding_ || !equalsNoCase(value, "chunked"))
            return refuse("a transfer coding other than one plain chunked");
        transferEncoding_ = true;
    } else if (equalsNoCase(name, "content-encoding")) {
        // Every listed coding but identity is one the client did not ask for.
        for (std::string_view rest = value; !rest.empty();) {
            const size_t comma = rest.find(',');
            const std::string_view coding = trimOws(rest.substr(0, comma));
            if (!coding.empty() && !equalsNoCase(coding, "identity") && contentCoding_.empty())
                contentCoding_ = std::string(value.substr(0, 64));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
    }
    return true;
}

const std::vector<std::string> kPrivateNets = {
    "0.0.0.0/8",                                         // "this network": 0.0.0.0 reaches the machine itself
    "10.0.0.0/8",     "172.16.0.0/12", "192.168.0.0/16", // private
    "100.64.0.0/10",  // shared (carrier and cloud networks; 100.100.100.200 is a metadata service)
    "127.0.0.0/8",    // loopback
    "169.254.0.0/16", // link-local (169.254.169.254 is a metadata service)
    "::/128",         "::1/128",
    "fc00::/7",                    // unique local
    "fe80::/10",      "fec0::/10", // link- and site-local
};

namespace {

// "address/prefix" or an address alone; false for anything else.
bool parseNet(std::string_view text, bool &v6, unsigned char bytes[16], int &prefix)
{
    const size_t slash = text.find('/');
    const std::string address(text.substr(0, slash));
    v6 = address.find(':') != std::string::npos;
    if (inet_pton(v6 ? AF_INET6 : AF_INET, address.c_str(), bytes) != 1)
        return false;
    const int most = v6 ? 128 : 32;
    prefix = most;
    if (slash != std::string_view::npos) {
        const std::string_view digits = text.substr(slash + 1);
        if (digits.empty() ||
            std::from_chars(digits.data(), digits.data() + digits.size(), prefix).ptr != digits.data() + digits.size() ||
            prefix < 0 || prefix > most)
            return false;
    }
    return true;
}

bool samePrefix(const unsigned char *a, const unsigned char *b, int bits)
{
    for (int i = 0; bits > 0; ++i, bits -= 8) {
        const unsigned char mask = bits >= 8 ? 0xff : static_cast<unsigned char>(0xff << (8 - bits));
        if ((a[i] & mask) != (b[i] & mask))
            return false;
    }
    return true;
}

// The numeric text of an address, for the log.
std::string numericText(const sockaddr *a)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (a->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(a)->sin_addr, text, sizeof text);
    else if (a->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(a)->sin6_addr, text, sizeof text);
    return text;
}

} // namespace

PrivateNets::PrivateNets() : PrivateNets(kPrivateNets, InterfaceAddresses()) {}

PrivateNets::PrivateNets(const std::vector<std::string> &ranges) : PrivateNets(ranges, {}) {}

PrivateNets::PrivateNets(const std::vector<std::string> &ranges, const std::vector<std::string> &ownAddresses)
{
    for (const auto *list : {&ranges, &ownAddresses})
        for (const std::string &r : *list) {
            Net n;
            if (parseNet(r, n.v6, n.bytes, n.prefix))
                nets_.push_back(n);
        }
}

std::vector<std::string> InterfaceAddresses()
{
    std::vector<std::string> out;
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0)
        return out;
    for (const ifaddrs *i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || (i->ifa_addr->sa_family != AF_INET && i->ifa_addr->sa_family != AF_INET6))
            continue;
        std::string text = numericText(i->ifa_addr);
        if (!text.empty() && std::find(out.begin(), out.end(), text) == out.end())
            out.push_back(std::move(text));
    }
    ::freeifaddrs(list);
    return out;
}

bool PrivateNets::contains(bool v6, const unsigned char *bytes) const
{
    // An IPv4 address written as IPv6 (::ffff:a.b.c.d) is connected to as the IPv4 one.
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (v6 && std::equal(mapped, mapped + 12, bytes))
        return contains(false, bytes + 12);
    return std::any_of(nets_.begin(), nets_.end(),
                       [&](const Net &n) { return n.v6 == v6 && samePrefix(n.bytes, bytes, n.prefix); });
}

bool PrivateNets::contains(const sockaddr *address) const
{
    if (address->sa_family == AF_INET)
        return contains(false,
                        reinterpret_cast<const unsigned char *>(&reinterpret_cast<const sockaddr_in *>(address)->sin_addr));
    if (address->sa_family == AF_INET6)
        return contains(true, reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr.s6_addr);
    return false;
}

bool PrivateNets::contains(std::string_view numeric) const
{
    bool v6 = false;
    unsigned char bytes[16] = {};
    int prefix = 0;
    return numeric.find('/') == std::string_view::npos && parseNet(numeric, v6, bytes, prefix) && contains(v6, bytes);
}

namespace {

struct TransferState {
    HttpFraming framing;
    TransferMeter meter;
    size_t maxBody;
    size_t maxHeader;
    size_t headerBytes = 0;
    std::string body;
    const BodySink *sink = nullptr;
    const LengthCheck *check = nullptr; // asked once, when the final reply's headers are in
    void *easy = nullptr;
    const PrivateNets *refused = nullptr; // addresses this hop may not connect to
    std::vector<std::string> refusedAddresses{};
    size_t bodyBytes = 0;
    const char *headerFault = nullptr; // why the headers ended the transfer
    bool declined = false;             // the length check or the sink ended it
    bool codingRefused = false;        // the transfer was ended at a body of a coding not asked for
    enum class Route { Unknown, Collect, Sink } route = Route::Unknown;
};

size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *st = static_cast<TransferState *>(user);
    const size_t n = size * count;
    st->meter.received(n);
    st->headerBytes += n;
    if (st->headerBytes > st->maxHeader) {
        st->headerFault = "headers beyond the bytes allowed";
        return 0; // aborts the transfer
    }
    if (!st->framing.line(std::string_view(data, n))) {
        st->headerFault = st->framing.fault();
        return 0;
    }
    if (st->check && *st->check && trimOws(std::string_view(data, n)).empty()) {
        // The headers are in: a 200 reply's body is taken only at a length its reader takes.
        long status = 0;
        curl_easy_getinfo(static_cast<CURL *>(st->easy), CURLINFO_RESPONSE_CODE, &status);
        if (status == 200) {
            const LengthCheck &check = *st->check;
            st->check = nullptr; // not again at the end of a chunked body's trailers
            if (!check(st->framing.announcedLength())) {
                st->declined = true;
                return 0;
            }
        }
    }
    return n;
}

size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *st = static_cast<TransferState *>(user);
    const size_t n = size * count;
    st->meter.received(n);
    if (n > st->maxBody - std::min(st->bodyBytes, st->maxBody))
        return 0; // a chunked or close-delimited body beyond the cap
    st->bodyBytes += n;
    if (!st->framing.contentCoding().empty()) {
        st->codingRefused = true; // not the file: nothing of it reaches a reader
        return 0;
    }
    if (st->route == TransferState::Route::Unknown) {
        long status = 0;
        curl_easy_getinfo(static_cast<CURL *>(st->easy), CURLINFO_RESPONSE_CODE, &status);
        st->route = st->sink && *st->sink && status == 200 ? TransferState::Route::Sink : TransferState::Route::Collect;
    }
    if (st->route == TransferState::Route::Sink) {
        if ((*st->sink)(std::string_view(data, n), st->framing.announcedLength()))
            return n;
        st->declined = true;
        return 0;
    }
    if (st->body.empty())
        st->body.reserve(std::max(n, st->framing.announcedLength())); // taken once, not grown by doubling
    st->body.append(data, n);
    return n;
}

// Every connection the library makes is opened here, after its host name is resolved: the address
// checked is the one connected to.
curl_socket_t onOpenSocket(void *user, curlsocktype purpose, curl_sockaddr *address)
{
    auto *st = static_cast<TransferState *>(user);
    if (purpose == CURLSOCKTYPE_IPCXN && st->refused && st->refused->contains(&address->addr)) {
        std::string text = numericText(&address->addr);
        if (std::find(st->refusedAddresses.begin(), st->refusedAddresses.end(), text) == st->refusedAddresses.end())
            st->refusedAddresses.push_back(std::move(text));
        return CURL_SOCKET_BAD; // the library tries the name's next address, if any
    }
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

HttpTransfer::HttpTransfer()
{
    initCurlOnce();
}

HttpTransfer::~HttpTransfer() = default;

namespace {

// The library's handles of one request, made for it and freed with it: a handle that served an
// earlier request keeps state of it through a reset (a folded header line on a later reply made
// the library read memory it had freed).
struct RequestHandles {
    CURLM *multi = curl_multi_init();
    CURL *easy = curl_easy_init();
    bool added = false;
    ~RequestHandles()
    {
        if (added)
            curl_multi_remove_handle(multi, easy);
        if (easy)
            curl_easy_cleanup(easy);
        if (multi)
            curl_multi_cleanup(multi);
    }
};

} // namespace

namespace {

// The statuses that name the same resource elsewhere (300 offers choices, 304 and 305 name none).
bool FollowableStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A redirect's target (absolute, as the library resolved it) read by the library's own URL parser,
// the one that reads the next hop's URL: without the user, password and login options it may carry
// ("http://user:pw@host/"), so they are neither sent on as Basic authentication nor written to the
// log. Empty when that parser finds no URL there, or an http URL without a host; plainHttp tells
// whether its scheme is http (a file may move on its server or to a mirror, never to another scheme).
std::string RedirectTarget(const std::string &target, bool &plainHttp)
{
    plainHttp = false;
    CURLU *u = curl_url();
    if (!u)
        return {};
    std::string out;
    char *scheme = nullptr, *host = nullptr, *url = nullptr;
    if (curl_url_set(u, CURLUPART_URL, target.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_USER, nullptr, 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_PASSWORD, nullptr, 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_OPTIONS, nullptr, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && scheme &&
        curl_url_get(u, CURLUPART_URL, &url, 0) == CURLUE_OK && url) {
        plainHttp = equalsNoCase(scheme, "http");
        const bool hasHost = curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host;
        if (hasHost || !plainHttp)
            out = url;
        else
            plainHttp = false;
    }
    curl_free(url);
    curl_free(host);
    curl_free(scheme);
    curl_url_cleanup(u);
    return out;
}

} // namespace

namespace {

// How far a body came: "X of the Y bytes announced", or "X bytes of the body" without a length.
std::string bodySoFar(const TransferState &st)
{
    const size_t announced = st.framing.announcedLength();
    if (announced > 0)
        return std::to_string(st.bodyBytes) + " of the " + std::to_string(announced) + " bytes announced";
    return std::to_string(st.bodyBytes) + " bytes of the body";
}

// Why a transfer that ran gave no reply: the bound it broke, or what the library says of it.
std::string failureText(const TransferState &st, const HttpLimits &limits, TransferMeter::Verdict broken, CURLcode result)
{
    const TransferBounds &b = limits.bounds;
    if (st.headerFault)
        return std::string("a reply refused for its headers: ") + st.headerFault;
    switch (broken) {
    case TransferMeter::Verdict::WholeRequest:
        return "not done within " + std::to_string(b.wholeRequestMs) + " ms, after " + bodySoFar(st);
    case TransferMeter::Verdict::Idle:
        return "no byte for " + std::to_string(b.readTimeoutMs) + " ms, after " + bodySoFar(st);
    case TransferMeter::Verdict::TooSlow:
        return "slower than " + std::to_string(b.lowSpeedBytesPerSecond) + " bytes a second over " +
               std::to_string(b.lowSpeedWindowMs) + " ms, after " + bodySoFar(st);
    case TransferMeter::Verdict::Ok: break;
    }
    switch (result) {
    case CURLE_OK: break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT: return std::string("no connection to the server (") + curl_easy_strerror(result) + ")";
    case CURLE_PARTIAL_FILE: return "the connection closed after " + bodySoFar(st);
    case CURLE_WRITE_ERROR:
        if (st.declined)
            return "its reader stopped it after " + bodySoFar(st);
        break;
    case CURLE_FILESIZE_EXCEEDED: return "a body beyond the " + std::to_string(limits.maxBodyBytes) + " bytes allowed";
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
        // Lines the library refuses before they reach the framing rules (a NUL in a header, a
        // status line of no HTTP it knows).
        return std::string("a reply refused for its headers: a status line or header the HTTP library refuses (") +
               curl_easy_strerror(result) + ")";
    default: return std::string(curl_easy_strerror(result)) + ", after " + bodySoFar(st);
    }
    if (!st.framing.ok())
        return std::string("a reply refused for its headers: ") + st.framing.fault();
    if (result != CURLE_OK)
        return std::string(curl_easy_strerror(result)) + ", after " + bodySoFar(st);
    return "the connection closed within the reply's headers";
}

} // namespace

// The clocks of one request, which its hops share: a redirect gives the request no new time.
struct HttpTransfer::RequestClock {
    Clock::time_point start = Clock::now(); // the whole-request bound counts from here
    // Since when the request has waited for its answer: the first hop's connection. A redirect is
    // no answer, so the read time-out counts on through every later hop, its connect included,
    // until a reply that is not a redirect begins.
    std::optional<Clock::time_point> waitingSince;
};

std::optional<HttpReply> HttpTransfer::get(const std::string &url, const HttpLimits &limits, const Cancellation &cancel,
                                           const BodySink &sink, std::vector<std::string> *hops, const LengthCheck &check)
{
    // A redirect to an HTTP URL not asked before on the way is followed, at most kMaxRedirects of
    // them, within the request's one clock; any other redirect is the reply, and so is one from a
    // server on a public address whose target connects to a private one.
    // Read at the first redirect (a machine's interface addresses can change while it runs).
    std::optional<PrivateNets> nets;
    const auto privateNets = [&]() -> const PrivateNets & {
        if (!nets) {
            static const std::vector<std::string> none;
            if (limits.privateNets)
                nets.emplace(*limits.privateNets, limits.ownAddresses ? *limits.ownAddresses : none);
            else
                nets.emplace(kPrivateNets, limits.ownAddresses ? *limits.ownAddresses : InterfaceAddresses());
        }
        return *nets;
    };
    RequestClock clock;
    std::vector<std::string> asked{url};
    std::optional<HttpReply> redirect; // the reply that sent the request to the hop being asked
    bool fromPublic = false;           // and whether its server is on a public address
    for (int hop = 0;; ++hop) {
        Hop now;
        now.followed = hop > 0;
        now.refused = now.followed && fromPublic ? &privateNets() : nullptr;
        std::optional<HttpReply> reply = getOnce(asked.back(), limits, cancel, sink, check, clock, now);
        lastFailure_ = reply ? std::string() : std::move(now.failure);
        lastFailureKind_ = reply ? Failure::None : now.failureKind;
        if (!reply && !now.refusedAddresses.empty() && redirect) {
            if (hops && !hops->empty())
                hops->pop_back(); // not followed after all
            redirect->privateTargets = std::move(now.refusedAddresses);
            return redirect;
        }
        if (!reply || !FollowableStatus(reply->status) || reply->location.empty() || hop >= kMaxRedirects ||
            !reply->plainHttpLocation || std::find(asked.begin(), asked.end(), reply->location) != asked.end())
            return reply;
        if (hops)
            hops->push_back(std::to_string(reply->status) + ": " + asked.back() + " -> " + reply->location);
        asked.push_back(reply->location);
        // A server whose address is not known counts as public.
        fromPublic = !privateNets().contains(std::string_view(now.connectedAddress));
        redirect = std::move(reply);
    }
}

std::optional<HttpReply> HttpTransfer::getOnce(const std::string &url, const HttpLimits &limits,
                                               const Cancellation &cancel, const BodySink &sink,
                                               const LengthCheck &check, RequestClock &clock, Hop &hop)
{
    TransferState st{HttpFraming(limits.maxBodyBytes),
                     TransferMeter(limits.bounds, clock.start),
                     limits.maxBodyBytes,
                     limits.maxHeaderBytes,
                     0,
                     std::string()};
    if (clock.waitingSince)
        st.meter.restartIdle(*clock.waitingSince);
    if (cancel.raised() || st.meter.check() != TransferMeter::Verdict::Ok) {
        hop.failure = cancel.raised() ? "stopped" : "no time left within the whole request's bound";
        hop.failureKind = cancel.raised() ? Failure::Stopped : Failure::Transport;
        return std::nullopt;
    }
    RequestHandles handles;
    if (!handles.multi || !handles.easy) {
        hop.failure = "the HTTP library could not start a request";
        hop.failureKind = Failure::Transport;
        return std::nullopt;
    }
    CURLM *multi = handles.multi;
    CURL *easy = handles.easy;

    st.sink = &sink;
    st.check = &check;
    st.easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // A hop's URL comes stripped of any user and password; should the parser still find one there,
    // the hop fails rather than send it.
    if (hop.followed)
        curl_easy_setopt(easy, CURLOPT_DISALLOW_USERNAME_IN_URL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L); // get decides which redirect to follow
    curl_easy_setopt(easy, CURLOPT_PROXY, ""); // the data hosts are reached directly, whatever the environment says
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);   // a cancelled name lookup is left behind, not waited for
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L); // one connection per request, as the servers expect
    // A later hop's connect has what is left of the wait for the answer, and every hop what is
    // left of the whole request.
    int connectMs = limits.connectTimeoutMs;
    if (clock.waitingSince && limits.bounds.readTimeoutMs > 0)
        connectMs = std::min(connectMs,
                             msLeft(*clock.waitingSince + std::chrono::milliseconds(limits.bounds.readTimeoutMs)));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(std::max(connectMs, 1)));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(std::max(msLeft(st.meter.wholeDeadline()), 1)));
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.maxBodyBytes));
    // Reads of up to half a megabyte: a 130 MB bulk file in 16 KB reads took eight thousand rounds
    // of wait, read and hand-over on the thread that inflates it, the sign-in's longest path.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, long(kReadBufferBytes));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &st);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &st);
    if (hop.refused) {
        st.refused = hop.refused;
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &onOpenSocket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &st);
    }
    // Compressed files travel as they are: no content decoding is asked for.

    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        hop.failure = "the HTTP library could not start a request";
        hop.failureKind = Failure::Transport;
        return std::nullopt;
    }
    handles.added = true;
    CURLcode result = CURLE_OK;
    bool done = false, failed = false;
    TransferMeter::Verdict broken = TransferMeter::Verdict::Ok;
    while (!done && !failed) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            hop.failure = "the HTTP library failed";
            hop.failureKind = Failure::Transport;
            failed = true;
            break;
        }
        int queued = 0;
        while (CURLMsg *m = curl_multi_info_read(multi, &queued)) {
            if (m->msg == CURLMSG_DONE && m->easy_handle == easy) {
                result = m->data.result;
                done = true;
            }
        }
        if (done || running == 0) {
            done = true;
            break;
        }
        if (cancel.raised()) {
            hop.failure = "stopped";
            hop.failureKind = Failure::Stopped;
            failed = true;
            break;
        }
        if (!clock.waitingSince) {
            // The first hop's read time-out counts from its connection, as the connect has its own
            // (until then only the connect time-out and the whole bound apply).
            const Clock::time_point now = Clock::now();
            st.meter.restartIdle(now);
            curl_off_t connectUs = 0;
            if (curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectUs) == CURLE_OK && connectUs > 0)
                clock.waitingSince = now;
        }
        if ((broken = st.meter.check()) != TransferMeter::Verdict::Ok) {
            failed = true;
            break;
        }
        int extra[2];
        const int n = cancel.fds(extra);
        curl_waitfd waits[2];
        for (int i = 0; i < n; ++i)
            waits[i] = {extra[i], CURL_WAIT_POLLIN, 0};
        curl_multi_poll(multi, waits, unsigned(n), std::max(1, std::min(msLeft(st.meter.nextDue()), 1000)), nullptr);
    }
    curl_multi_remove_handle(multi, easy);
    handles.added = false;
    hop.refusedAddresses = std::move(st.refusedAddresses);
    if (failed || (result != CURLE_OK && !st.codingRefused) || !st.framing.ok() || !st.framing.complete()) {
        if (hop.failure.empty())
            hop.failure = failureText(st, limits, broken, result);
        if (hop.failureKind == Failure::None)
            hop.failureKind = st.headerFault || !st.framing.ok() || result == CURLE_WEIRD_SERVER_REPLY ||
                                      result == CURLE_UNSUPPORTED_PROTOCOL
                                  ? Failure::BadReply
                              : st.declined ? Failure::Declined
                                            : Failure::Transport;
        return std::nullopt;
    }
    HttpReply reply;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (status != st.framing.status())
        return std::nullopt; // the library read another reply than the one whose headers were checked
    reply.status = int(status);
    char *address = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_PRIMARY_IP, &address) == CURLE_OK && address)
        hop.connectedAddress = address;
    char *type = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        reply.contentType = type;
    if (IsRedirectStatus(reply.status)) {
        char *target = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target) {
            reply.location = RedirectTarget(target, reply.plainHttpLocation);
            reply.unreadableLocation = reply.location.empty();
        }
    }
    reply.unaskedCoding = st.framing.contentCoding();
    if (reply.unaskedCoding.empty())
        reply.body = std::move(st.body);
    return reply;
}

} // namespace vtdata
