#pragma once
// The local data server: speaks the data servers' HTTP, TCP and UDP protocols from the files of
// a data root, for development, the demo and the tests. Loopback use; paths stay inside the root.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace dataserver {

// Faults a test can switch on: lost or late UDP replies, a stalled or cut TCP body, a slow HTTP
// host, an oversized code table and a garbage line in the tick files.
struct Faults {
    double udpDropShare = 0;  // share of UDP requests left unanswered
    double udpDelayShare = 0; // share answered late
    int udpDelayMs = 0;
    int tcpStallMs = 0;       // pause between the length line and the body
    bool tcpCutBody = false;  // send half the body, then close
    bool tcpTrickle = false;  // send the body one byte at a time, 100 ms apart
    int httpDelayMs = 0;      // pause before every HTTP answer (a slow file host)
    int codeTableLines = 0;   // the code table served as this many valid contract lines
    int tickGarbageBytes = 0; // one line of this many garbage bytes in the middle of each tick file
    int bulkRebuildMs = 0; // the live market's rebuilds of the bulk files take this much longer (a large market's takes a minute)
};

struct Options {
    std::string root;
    std::string host = "127.0.0.1";
    int httpPort = 10070; // 0: any free port
    int tcpPort = 10051;
    int udpPort = 16010;
    bool live = false;
    uint64_t seed = 1;
    int liveIntervalMs = 3000; // one market minute per interval
    int liveBulkEvery = 20;    // market minutes between rebuilds of the bulk files
    // Bars of each period the incremental bar files carry per contract: 2, the newest and the one
    // before it of every contract; 1, only the running bar of the contracts that traded in the step.
    int liveNewBars = 2;
    // HHMM: before the server answers, the market steps on at once until its clock reads this
    // minute (e.g. 1450, shortly before a trading day closes); -1 leaves it where the root has it.
    int liveFrom = -1;
    Faults faults;
    std::map<std::string, std::string> redirects; // HTTP path -> Location (for tests; "{self}" is this server's host:port)
    // A stuck or slow client must not exhaust the server. A connection is served once its request
    // has come in whole; until then it waits on the front thread, counts for nothing, and is
    // closed when the request is not whole within idleCloseMs (at most maxWaiting wait: the
    // oldest goes first). Requests beyond maxConnections being served are closed at once, and a
    // reply that cannot be sent within the send time-out (no progress for sendStallMs, or not
    // done in sendWholeMs) is dropped with its connection.
    int maxConnections = 32;
    int idleCloseMs = 3000;
    int maxWaiting = 512;
    int sendStallMs = 5000;
    int sendWholeMs = 60000;
};

class LiveMarket;

// A reply's body: bytes in memory, or a prepared file sent from the system's file cache (the
// file stays open, so the bytes are the ones it held when opened, whatever replaces it later).
class ReplyBody {
public:
    explicit ReplyBody(std::string bytes) : bytes_(std::move(bytes)), size_(bytes_.size()) {}
    // Takes the descriptor of an open file of size bytes.
    ReplyBody(int fileFd, size_t size) : fd_(fileFd), size_(size) {}
    ~ReplyBody();
    ReplyBody(const ReplyBody &) = delete;
    ReplyBody &operator=(const ReplyBody &) = delete;

    size_t size() const { return size_; }
    // The bytes, a file's read whole (empty when it cannot be read whole).
    std::string bytes() const;
    // The bytes in memory, or -1 and the file's descriptor.
    const std::string &inMemory() const { return bytes_; }
    int fileFd() const { return fd_; }

private:
    std::string bytes_;
    int fd_ = -1;
    size_t size_ = 0;
};
using Body = std::shared_ptr<const ReplyBody>;

class DataServer {
public:
    explicit DataServer(Options options);
    ~DataServer();
    DataServer(const DataServer &) = delete;
    DataServer &operator=(const DataServer &) = delete;

    bool start(std::string *error);
    void stop();

    int httpPort() const { return httpPort_; }
    // Connections being served now (their request read, the reply on its way).
    int connections() const { return connections_; }
    // Connections accepted whose request has not come in whole yet.
    int waiting() const { return waiting_; }
    int tcpPort() const { return tcpPort_; }
    int udpPort() const { return udpPort_; }
    const std::string &root() const { return root_; }

    void setFaults(const Faults &faults);
    // Advances the live market by one minute now, and returns once the bulk files are rebuilt when
    // that minute made a rebuild due. The --live clock steps on its own and never waits for one.
    void stepMarket();
    // The live market's minute as a time code (yyMMddhhmm); its first read loads the market.
    std::string marketMinute();

    // The file under the root that a request path names, or nothing when the path is refused
    // (absolute, "..", a link out of the root) or the file is missing.
    std::optional<std::string> resolve(std::string_view relativePath) const;

    // The UDP reply to a request text; nothing for an unknown or unanswerable request.
    std::optional<std::string> udpReply(std::string_view request) const;

private:
    void frontLoop();
    void serve(int fd, bool http, std::string head);
    void udpLoop();
    void liveLoop();
    void makeMarket();
    void handleTcp(int fd, const std::string &head);
    void handleHttp(int fd, const std::string &head);
    void spawn(std::function<void()> fn);
    bool sendAll(int fd, std::string_view data) const;
    // The body whole, under the same send time-outs; a file's straight from the file cache.
    bool sendBody(int fd, const ReplyBody &body) const;
    Faults faults() const;
    bool sleepUnlessStopped(int ms) const;

    // A file's bytes. The compressed data files (".cps") are kept in memory once read, as a real
    // data server serves prepared files; one rewritten since (other size, time or inode) is read again.
    Body fileBody(const std::string &path) const;
    // The body served for a request path under the faults: fileBody, or what a fault makes of it.
    Body servedBody(std::string_view relativePath) const;

    Options options_;
    std::string root_; // canonical
    struct CachedFile {
        uint64_t size = 0, mtimeNs = 0, inode = 0;
        Body body;
    };
    mutable std::mutex cacheLock_;
    mutable std::map<std::string, CachedFile> cache_;
    int httpFd_ = -1, tcpFd_ = -1, udpFd_ = -1, wakeFd_[2] = {-1, -1};
    int httpPort_ = 0, tcpPort_ = 0, udpPort_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex faultsLock_;
    Faults faults_;
    std::mutex threadsLock_;
    struct Task {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Task> threads_; // connection and delayed-reply threads, reaped as they finish
    std::vector<std::thread> mainThreads_;
    std::unique_ptr<LiveMarket> market_;
    std::atomic<uint64_t> udpCounter_{0};
    std::atomic<int> connections_{0};
    std::atomic<int> waiting_{0};
    mutable std::mutex madeLock_; // bodies the faults make, kept while the fault stays the same
    mutable std::pair<int, Body> madeCodeTable_;
};

} // namespace dataserver
