#pragma once
// The HTTP GET of the data-server client, on libcurl: chunked bodies and short-body checks come
// from the library; this unit adds the strict framing rules (one Content-Length, all
// digits, never beside Transfer-Encoding), the body and header caps, the whole-request and
// low-speed bounds, and a wait that ends at once on cancellation. A redirect is followed to any
// host over plain HTTP (a file moved on its server, or to a mirror), a few hops at most, never
// back to where it has been and within the request's own limits; one to another scheme is not, nor
// one from a server on a public address to the user's own machine or network.
#include "data/Netio.h"

#include <sys/socket.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

namespace vtdata {

struct HttpReply {
    int status = 0;
    std::string contentType;
    std::string body;
    // Where a redirect (3xx) points, resolved against the URL asked for and without any user and
    // password; empty when there is none, or when the library's URL parser reads no URL there or an
    // http URL without a host (unreadableLocation then).
    std::string location;
    bool plainHttpLocation = false; // location's scheme is http
    bool unreadableLocation = false;
    // The redirect was not followed because it leads from a server on a public address to these
    // private ones (the addresses its host name resolved to, or the one it names).
    std::vector<std::string> privateTargets;
    // A content coding the reply names though none was asked for ("gzip"): the body is not the
    // file and is dropped (left empty); the caller refuses the reply.
    std::string unaskedCoding;
};

// True for a status that asks the client to fetch from elsewhere.
inline bool IsRedirectStatus(int status)
{
    return status >= 300 && status < 400;
}

// The addresses that stand for the user's own machine and network: loopback, link-local, private,
// shared and unspecified ranges (0.0.0.0 reaches the machine itself, 169.254.169.254 and
// 100.100.100.200 are clouds' metadata services). A server on a public address may not redirect
// the terminal to one of them.
class PrivateNets {
public:
    PrivateNets(); // the real ranges (kPrivateNets)
    // Other ranges, "address/prefix" or a single address; an entry that does not read as one is
    // left out.
    explicit PrivateNets(const std::vector<std::string> &ranges);
    // With these addresses of this machine ("127.0.0.1", "192.0.2.2") counted too, whatever their
    // range.
    PrivateNets(const std::vector<std::string> &ranges, const std::vector<std::string> &ownAddresses);
    bool contains(const sockaddr *address) const;
    // A numeric address ("127.0.0.1", "::1"); false for text that is none.
    bool contains(std::string_view numeric) const;

private:
    struct Net {
        bool v6 = false;
        unsigned char bytes[16] = {};
        int prefix = 0;
    };
    bool contains(bool v6, const unsigned char *bytes) const;
    std::vector<Net> nets_;
};
extern const std::vector<std::string> kPrivateNets;

// The addresses of this machine's network interfaces (numeric, IPv4 and IPv6), read now: a
// machine's public address is its own as much as its loopback one.
std::vector<std::string> InterfaceAddresses();

struct HttpLimits {
    size_t maxBodyBytes = size_t(64) << 20;
    size_t maxHeaderBytes = 64 * 1024;
    int connectTimeoutMs = 10000;
    TransferBounds bounds;
    // Which addresses count as private, unset: kPrivateNets. For tests, which must stand a
    // "public" server on loopback.
    std::optional<std::vector<std::string>> privateNets;
    // This machine's own addresses beside the ranges; unset: its interfaces' beside the real
    // ranges (InterfaceAddresses), none beside ranges a test names.
    std::optional<std::vector<std::string>> ownAddresses;
};

// Takes a successful (200) reply's body piece by piece as it arrives, instead of its being
// collected: announcedLength is the length the headers gave (0 when none did). False ends the
// transfer as a failure.
using BodySink = std::function<bool(std::string_view piece, size_t announcedLength)>;
// Told a successful (200) reply's announced length (0 when the headers gave none) once its headers
// are in, before any of its body: false ends the transfer there, as a failure.
using LengthCheck = std::function<bool(size_t announcedLength)>;

// The HTTP client of one fetcher; serves one request at a time, each on library handles of its own.
class HttpTransfer {
public:
    HttpTransfer();
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer &) = delete;
    HttpTransfer &operator=(const HttpTransfer &) = delete;

    // The server's reply, or nullopt on any transport failure, refused framing, broken bound or
    // cancellation. A redirect (301, 302, 303, 307, 308) to an HTTP URL is followed, at most
    // kMaxRedirects hops; a redirect to another scheme, to a URL already asked on the way (a loop),
    // or one more than that, is the reply (with its location). A redirect gives the request no new
    // time: its hops share one whole-request deadline, and the read time-out counts on from the
    // first connection through every hop until a reply that is not a redirect begins. A user or
    // password in a Location is dropped (never sent on, nor in the reply's location). A redirect
    // from a server on a public address to a private one (limits.privateNets) is the reply too,
    // with privateTargets: decided by the address the library connects to, whether the Location
    // names it or a host name that resolves to it. Each
    // redirect followed is added to hops (when given), "status: from -> to", whatever the
    // request's end.
    // With a sink, a 200 reply's body goes to it and the reply's body stays empty; with a check, a
    // 200 reply's body is taken only when the check takes its announced length.
    std::optional<HttpReply> get(const std::string &url, const HttpLimits &limits, const Cancellation &cancel,
                                 const BodySink &sink = {}, std::vector<std::string> *hops = nullptr,
                                 const LengthCheck &check = {});

    static constexpr int kMaxRedirects = 3;

    // Why the last get gave no reply, in a few words with the bytes that came ("the connection
    // closed after 3600000 of the 4000000 bytes announced"); empty after a reply.
    const std::string &lastFailure() const { return lastFailure_; }
    // What kind of failure it was.
    enum class Failure {
        None,
        Transport, // no connection, a bound broken, the connection closed early, the library's failure
        BadReply,  // a status line or header refused by the framing rules, or headers beyond their cap
        Declined,  // its reader declined the announced length or stopped the body
        Stopped,   // cancelled
    };
    Failure lastFailureKind() const { return lastFailureKind_; }

private:
    struct RequestClock;
    // One hop of a request: the first URL, or a redirect's target.
    struct Hop {
        bool followed = false;                     // a redirect's target
        const PrivateNets *refused = nullptr;      // addresses it may not connect to (the server that
                                                   // sent the redirect is on a public one)
        std::vector<std::string> refusedAddresses; // out: those it would have connected to
        std::string connectedAddress;              // out: the server's address, once it answered
        std::string failure;                       // out: why it gave no reply
        Failure failureKind = Failure::None;       // out: and what kind of failure that was
    };
    std::string lastFailure_;
    Failure lastFailureKind_ = Failure::None;
    std::optional<HttpReply> getOnce(const std::string &url, const HttpLimits &limits, const Cancellation &cancel,
                                     const BodySink &sink, const LengthCheck &check, RequestClock &clock, Hop &hop);
};

// Framing of one response's headers as RFC 9112 wants it unambiguous: false for a first line that
// is no HTTP/1.0 or HTTP/1.1 status line, differing or non-digit Content-Length values, a length
// beside Transfer-Encoding, a transfer coding other than plain chunked, a folded line, or a CR or
// NUL within a line. Fed the header lines one by one, as the library passes them (each with its
// line end); after an interim 1xx a new response begins.
class HttpFraming {
public:
    explicit HttpFraming(size_t maxBodyBytes) : maxBody_(maxBodyBytes) {}
    bool line(std::string_view headerLine);
    bool ok() const { return ok_; }
    // Why the headers were refused, in a few words (empty while ok).
    const char *fault() const { return fault_; }
    // A response's headers have come to their end (the empty line): a connection closed within
    // them gives no reply, however far its status line said it had come.
    bool complete() const { return complete_; }
    // The status of the response whose headers were read last.
    int status() const { return status_; }
    // The body's size as the headers so far announce it (within the cap), 0 when none is.
    size_t announcedLength() const { return haveLength_ && !transferEncoding_ ? size_t(length_) : 0; }
    // The client asks for no content coding (compressed files travel as they are), so a
    // Content-Encoding other than identity names a body that is not the file: its value, or "".
    const std::string &contentCoding() const { return contentCoding_; }

private:
    void reset();
    size_t maxBody_;
    bool refuse(const char *why)
    {
        fault_ = why;
        return ok_ = false;
    }
    bool ok_ = true;
    const char *fault_ = "";
    bool expectStatus_ = true;
    bool complete_ = false;
    int status_ = 0;
    bool haveLength_ = false;
    unsigned long long length_ = 0;
    bool transferEncoding_ = false;
    std::string contentCoding_;
};

} // namespace vtdata
