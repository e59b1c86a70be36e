#pragma once
// TDataFetcher: one data-server client over one transport ("http", "udp" or "tcp"), with
// blocking requests that turn every network failure into an empty text or no stream.
// A request ends at once, as a failure, when the worker thread it runs on is stopped
// (TWorkerThread::Terminate) or when Cancel() is called; view code needs nothing for the first.
#include "common/Inflate.h"
#include "platform/WorkerThread.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vtdata {
class Cancellation;
class HttpTransfer;
struct HttpReply;
struct TransferBounds;
}

// Raised by HttpGetAnsiText, the one request that passes its failures on. Made from narrow (GBK)
// text, such as a server's header value; its what() is that text in UTF-8, as every exception's
// text is, so the log shows it as the request's own line does.
struct TFetchError : std::runtime_error {
    explicit TFetchError(std::string_view narrow);
};

// Why an HTTP request gave no 200 body.
enum class THttpFault {
    None,      // a 200 body came whole
    Transport, // no connection, a time-out or bound broken, the connection closed early
    BadReply,  // a status line or header the client refuses (folded, a CR or NUL, an unclear length)
    Status,    // the server answered with another status (status holds it)
    Redirect,  // a redirect not followed (to another scheme, in a loop, one too many, to this machine)
    Coding,    // a content coding the client did not ask for
    Declined,  // its reader declined or stopped the body
    Stopped,   // the request was stopped (its worker's stop, Cancel())
};
struct THttpFailure {
    THttpFault fault = THttpFault::None;
    int status = 0;             // the reply's status, when one came
    bool toThisMachine = false; // Redirect: refused as leading to this machine or its network
    std::string text;           // in a few words for the log
};

class TDataFetcher {
public:
    // A transport name other than the three lower-case words gives a fetcher without a client,
    // whose requests fail like a transport failure.
    TDataFetcher(std::string host, int port, std::string transport, int timeoutMs);
    ~TDataFetcher();
    TDataFetcher(const TDataFetcher &) = delete;
    TDataFetcher &operator=(const TDataFetcher &) = delete;

    // HTTP: whole URLs "http://host[:port]/path"; host and port of the fetcher are not used.
    // A redirect to an HTTP URL is followed (three hops at most, never in a loop, never from a
    // server on a public address to one of this machine or its network) and each hop is logged; one
    // that is not followed is a failure, and the log names its target.
    std::string HttpGetText(const std::string &url);     // body decoded by its charset, as GBK text
    std::string HttpGetAnsiText(const std::string &url); // body bytes as they come; throws TFetchError
    std::optional<std::string> HttpGetStream(const std::string &url);
    // The same body handed to onBody piece by piece as it arrives (with the length the headers
    // announced, 0 when none), so its reader need not wait for the last byte; false from onBody
    // ends the request. True when a 200 reply's whole body went to onBody.
    // wantBody, when given, hears the announced length first, before any of the body: false ends
    // the request there, the body not taken.
    // failure, when given, hears why the request gave no 200 body, in a few words for the log
    // ("status 404", "the connection closed after 3600000 of the 4000000 bytes announced"); it is
    // emptied by a good one. The request's own: a fetcher shared by threads keeps none of it.
    bool HttpGetStreamInto(const std::string &url,
                           const std::function<bool(std::string_view piece, size_t announcedLength)> &onBody,
                           const std::function<bool(size_t announcedLength)> &wantBody = {}, std::string *failure = nullptr);
    // The same, failure telling what kind of failure it was beside its text.
    bool HttpGetStreamInto(const std::string &url,
                           const std::function<bool(std::string_view piece, size_t announcedLength)> &onBody,
                           const std::function<bool(size_t announcedLength)> &wantBody, THttpFailure *failure);

    // UDP: one datagram each way from a fresh socket connected to the server. withinMs (when >= 0)
    // shortens the wait to that.
    std::string UdpGetText(const std::string &request, int withinMs = -1);
    void UdpDrain();
    std::optional<std::string> UdpGetStream(const std::string &request);
    // The same; tooLarge tells whether the reply that came was more than one file reply carries.
    // withinMs (when >= 0) shortens the wait to that: for a caller that shares one wait among
    // several requests.
    std::optional<std::string> UdpGetStream(const std::string &request, bool &tooLarge, int withinMs = -1);

    // TCP: one connection per request; a decimal length line, then exactly that many bytes.
    // withinMs (when >= 0) ends the whole request by then, if the fetcher's bounds do not first.
    // wantBody, when given, hears the length line's count (0 for none above 0) before the body:
    // false ends the request there (no stream), the body not taken.
    std::optional<std::string> TcpGetStream(const std::string &request, int withinMs = -1,
                                            const std::function<bool(size_t announcedLength)> &wantBody = {});

    // Ends the pending request (and any made before ResetCancel) as a failure; callable from any
    // thread. For fetchers used off a worker; a worker's own stop needs no call.
    void Cancel() { cancel_.Raise(); }
    void ResetCancel() { cancel_.Reset(); }
    bool Cancelled() const { return cancel_.Raised(); }

    bool HasHttpClient() const { return kind_ == Kind::Http; }
    bool HasUdpClient() const { return kind_ == Kind::Udp; }
    bool HasTcpClient() const { return kind_ == Kind::Tcp; }
    const std::string &Host() const { return host_; }
    int Port() const { return port_; }

    static constexpr int ReceiveBufferSize = 65536;
    static constexpr int UdpFileBufferSize = 8192;
    const int TimeoutMs;

    // Bounds that keep a hostile or broken peer from holding or flooding a request. The read and
    // connect time-outs stay TimeoutMs; these come on top.
    struct Limits {
        size_t maxBodyBytes = vt::kDefaultInflateCap; // TCP and HTTP bodies: a compressed file is below its text
        size_t maxLengthLine = 24;                    // bytes of the TCP length line, CR LF included
        size_t maxHeaderBytes = 64 * 1024;            // HTTP status line and headers
        int wholeRequestMs = 0;                       // whole request; 0: 60 s or 12 time-outs, whichever is longer
        size_t lowSpeedBytesPerSecond = 1024;         // once a reply flows, slower than this ...
        int lowSpeedWindowMs = 5000;                  // ... over this long fails the request
        // The addresses that count as this machine's and its network's, which a redirect from a
        // server elsewhere may not lead to; unset: loopback, link-local, private, shared and
        // unspecified (vtdata::kPrivateNets). Tests name others to stand a "public" server on loopback.
        std::optional<std::vector<std::string>> privateNets;
        // This machine's own addresses, which count as its own whatever their range; unset: those
        // of its network interfaces (vtdata::InterfaceAddresses) beside the real ranges, none
        // beside ranges a test names.
        std::optional<std::vector<std::string>> ownAddresses;
    };
    void SetLimits(const Limits &limits) { limits_ = limits; }
    const Limits &GetLimits() const { return limits_; }

private:
    enum class Kind { None, Http, Udp, Tcp };
    // The GET; nullopt on a transport failure. A redirect comes back as the reply it is, logged
    // with its target, and every caller treats it as a failure. failure, when given, hears why no
    // 200 body came (empty when one did).
    std::optional<vtdata::HttpReply> httpGet(const std::string &url, const vtdata::Cancellation &cancel,
                                             const std::function<bool(std::string_view, size_t)> &onBody = {},
                                             const std::function<bool(size_t)> &wantBody = {},
                                             THttpFailure *failure = nullptr);
    std::optional<std::string> tcpRequest(const std::string &request, const vtdata::Cancellation &cancel, int withinMs,
                                          const std::function<bool(size_t)> &wantBody);
    std::optional<std::string> udpRequest(const std::string &request, size_t bufferSize,
                                          const vtdata::Cancellation &cancel, bool *tooLarge = nullptr, int withinMs = -1);
    int wholeRequestMs() const;
    vtdata::TransferBounds bounds() const;

    // Requests from several threads on one fetcher wait for each other; a waiting request still
    // ends at once when its own worker stops.
    class RequestSlot {
    public:
        bool acquire(const vtdata::Cancellation &cancel);
        void release();

    private:
        std::mutex mutex_;
        std::condition_variable cv_;
        bool busy_ = false;
    };
    class SlotGuard;

    std::string host_;
    int port_;
    Kind kind_ = Kind::None;
    Limits limits_;
    TStopToken cancel_;
    RequestSlot slot_;
    std::unique_ptr<vtdata::HttpTransfer> http_;
};

// The log line (and error text) of a refused redirect: status, the URL asked for and the target.
std::string RedirectRefusal(const std::string &url, const vtdata::HttpReply &reply);

// Builds a new fetcher into holder, replacing (and destroying) the one it held.
void MakeDataFetcher(std::unique_ptr<TDataFetcher> &holder, const std::string &host, int port,
                     const std::string &transport, int timeoutMs);
