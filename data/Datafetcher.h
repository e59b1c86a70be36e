#pragma once
// TDataFetcher: one data-server client over one transport ("http", "udp" or "tcp"), with
// blocking requests that turn every network failure into an empty text or no stream.
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

// Raised by HttpGetAnsiText, the one request that passes its failures on.
struct TFetchError : std::runtime_error {
    using std::runtime_error::runtime_error;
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
    std::string HttpGetText(const std::string &url);      // body decoded by its charset, as GBK text
    std::string HttpGetAnsiText(const std::string &url);  // body bytes as they come; throws TFetchError
    std::optional<std::string> HttpGetStream(const std::string &url);

    // UDP: one datagram each way from a fresh socket connected to the server.
    std::string UdpGetText(const std::string &request);
    void UdpDrain();
    std::optional<std::string> UdpGetStream(const std::string &request);

    // TCP: one connection per request; a decimal length line, then exactly that many bytes.
    std::optional<std::string> TcpGetStream(const std::string &request);

    bool HasHttpClient() const { return kind_ == Kind::Http; }
    bool HasUdpClient() const { return kind_ == Kind::Udp; }
    bool HasTcpClient() const { return kind_ == Kind::Tcp; }
    const std::string &Host() const { return host_; }
    int Port() const { return port_; }

    static constexpr int ReceiveBufferSize = 65536;
    static constexpr int UdpFileBufferSize = 8192;
    const int TimeoutMs;

    // Bounds that keep a hostile or broken peer from holding or flooding a request.
    struct Limits {
        size_t maxBodyBytes = size_t(512) << 20; // TCP and HTTP bodies
        size_t maxLengthLine = 24;               // bytes of the TCP length line, CR LF included
        size_t maxHeaderBytes = 64 * 1024;       // HTTP status line and headers
        int maxRedirects = 5;
        int overallDeadlineMs = 0;               // whole request; 0: 60 s or 12 time-outs, whichever is longer
    };
    void SetLimits(const Limits &limits) { limits_ = limits; }
    const Limits &GetLimits() const { return limits_; }

private:
    enum class Kind { None, Http, Udp, Tcp };
    struct HttpReply {
        int status = 0;
        std::string contentType;
        std::string body;
    };
    // The GET with bounded redirects; nullopt on a transport failure.
    std::optional<HttpReply> httpGet(const std::string &url);
    std::optional<std::string> tcpRequest(const std::string &request);
    std::optional<std::string> udpRequest(const std::string &request, size_t bufferSize);
    int overallDeadlineMs() const;

    std::string host_;
    int port_;
    Kind kind_ = Kind::None;
    Limits limits_;
    // Requests from several threads on one fetcher wait for each other.
    std::mutex requestLock_;
};

// Builds a new fetcher into holder, replacing (and destroying) the one it held.
void MakeDataFetcher(std::unique_ptr<TDataFetcher> &holder, const std::string &host, int port,
                     const std::string &transport, int timeoutMs);
