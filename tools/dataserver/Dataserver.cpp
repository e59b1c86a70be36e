/*
 * Serves the files below one data root over HTTP, a one-line TCP request and UDP datagrams, with
 * faults that can be switched on and an optional live market stepped on a timer. frontLoop()
 * gathers the requests of accepted connections without blocking and hands each whole one to its
 * own thread through serve(), while udpLoop() answers datagrams itself. Requests for files meet in
 * servedBody(), which applies the body faults, has resolve() check the path and gets the content
 * from fileBody(). The loops and the sends share stopping_ and the wake pipe, through which stop()
 * ends them before it closes the sockets.
 */
#include "tools/dataserver/Dataserver.h"

#include "data/Bytes.h"
#include "data/Inflate.h"
#include "tools/dataserver/Livemarket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace dataserver {

namespace {

// The largest UDP payload over IPv4: 65535 less 20 bytes of IP header and 8 of UDP header. File
// replies above it are not sent; replies made of records are trimmed to it.
constexpr size_t kMaxDatagram = 65507;

// Reads until the end of the file, so an empty file gives an empty string and only a failed open
// or read gives nullopt.
std::optional<std::string> readFile(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string out;
    struct stat st {};
    // The size is only a hint for the allocation: a file that grows or shrinks meanwhile is still
    // read to its real end.
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        out.reserve(size_t(st.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        out.append(chunk, size_t(n));
    }
    ::close(fd);
    return out;
}

Body bodyOf(std::string text)
{
    return std::make_shared<const ReplyBody>(std::move(text));
}

// A prepared file, sent from the file cache. Read into the server's memory, a 130 MB file cost
// close to a second before its first byte went out in a virtual machine, whose fresh memory is
// slow to touch (ten seconds under load, past the clients' read time-out).
Body openPreparedFile(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    // The body owns the descriptor from here and closes it when its last holder lets go, so a
    // reply under way keeps its file even after the cache has replaced the entry. The size is
    // fixed at this moment.
    return std::make_shared<const ReplyBody>(fd, size_t(st.st_size));
}

} // namespace

ReplyBody::~ReplyBody()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// pread takes its own offset and leaves the descriptor's alone, so several threads can read one
// shared body at once. A failure gives an empty string, never a part, while size() still tells the
// full length.
std::string ReplyBody::bytes() const
{
    if (fd_ < 0)
        return bytes_;
    std::string out(size_, '\0');
    size_t got = 0;
    while (got < size_) {
        const ssize_t n = ::pread(fd_, out.data() + got, size_ - got, off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {}; // an error, or the file cut short since
        got += size_t(n);
    }
    return out;
}

namespace {

// Keeps empty parts and gives at least one part: "a//b" split on "/" gives "a", "" and "b", and an
// empty text gives one empty part, which is why udpReply() may read f[0] unchecked. The parts are
// views into s, which must outlive them. An empty sep would never advance pos.
std::vector<std::string_view> splitOn(std::string_view s, std::string_view sep)
{
    std::vector<std::string_view> out;
    size_t pos = 0;
    for (;;) {
        size_t hit = s.find(sep, pos);
        if (hit == std::string_view::npos) {
            out.push_back(s.substr(pos));
            return out;
        }
        out.push_back(s.substr(pos, hit - pos));
        pos = hit + sep.size();
    }
}

// One to eight letters or digits. The code is put into file names and reply markers, so no slash,
// dot or underscore may come in with it.
bool plainCode(std::string_view code)
{
    if (code.empty() || code.size() > 8)
        return false;
    for (char c : code)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Binds the first address the host resolves to. With port 0 the system picks a free port, so the
// number is read back from the socket into actualPort. On failure returns -1, leaves actualPort
// alone and puts the reason in error if there is one.
int bindSocket(const std::string &host, int port, int type, int &actualPort, std::string *error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = type;
    hints.ai_flags = AI_NUMERICSERV | AI_PASSIVE;
    addrinfo *res = nullptr;
    std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &res) != 0 || !res) {
        if (error)
            *error = "cannot resolve " + host;
        return -1;
    }
    int fd = ::socket(res->ai_family, res->ai_socktype | SOCK_CLOEXEC, res->ai_protocol);
    int one = 1;
    if (fd >= 0)
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (fd < 0 || ::bind(fd, res->ai_addr, res->ai_addrlen) != 0 || (type == SOCK_STREAM && ::listen(fd, 64) != 0)) {
        // The message is made before close() and freeaddrinfo(), which could change errno.
        if (error)
            *error = "cannot bind " + host + ":" + service + ": " + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        freeaddrinfo(res);
        return -1;
    }
    freeaddrinfo(res);
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    getsockname(fd, reinterpret_cast<sockaddr *>(&ss), &len);
    actualPort = ss.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6 *>(&ss)->sin6_port)
                                          : ntohs(reinterpret_cast<sockaddr_in *>(&ss)->sin_port);
    return fd;
}

// The end of a request (CR LF CR LF for HTTP, LF for the TCP request) and the most it may take.
std::string_view headMarker(bool http)
{
    return http ? std::string_view("\r\n\r\n") : std::string_view("\n");
}
size_t headCap(bool http)
{
    return http ? 16 * 1024 : 4096;
}

// A connection accepted whose request is still coming in.
struct Waiting {
    // Set to -1 once the connection has been closed or handed to serve(); such an entry is erased
    // in the same round.
    int fd;
    bool http;
    // The time of the accept, not refreshed by later bytes, so a client that sends its request a
    // byte at a time is still closed after the idle time.
    std::chrono::steady_clock::time_point since;
    std::string head;
};

// A code table of lines valid contracts, as a test's oversized table.
std::string madeCodeTable(int lines)
{
    std::string out;
    out.reserve(size_t(lines) * 40);
    char line[64];
    for (int i = 0; i < lines; ++i) {
        const int n = std::snprintf(line, sizeof line, "sc,zz%07d,ZZ,ZZ,10,0,0.1,2300,1\r\n", i);
        out.append(line, size_t(n));
    }
    return out;
}

// A tick file with one garbage line of bytes bytes between its two halves (a byte that repeats, so
// the file still compresses as a damaged real one would).
std::string withGarbageLine(std::string_view text, int bytes)
{
    // The cut falls after the first line end at or past the middle, so no real line is split.
    // "aa\nbb\ncc\n" is searched from 4, finds the end at 5 and is cut at 6: "aa\nbb\n", the
    // garbage line, then "cc\n". With no line end there, the garbage goes last.
    size_t mid = text.find('\n', text.size() / 2);
    mid = mid == std::string_view::npos ? text.size() : mid + 1;
    std::string out(text.substr(0, mid));
    if (!out.empty() && out.back() != '\n')
        out += '\n';
    out.append(size_t(bytes), 'Z');
    out += '\n';
    out.append(text.substr(mid));
    return out;
}

// Decodes once and leaves "+" as it is. "%2e%2e" becomes ".." and "%2F" a slash, so the path
// checks must run on the result, as resolve() does. A "%" without two hex digits after it, as in
// "a%4", sets ok to false and gives an empty string.
std::string percentDecode(std::string_view s, bool &ok)
{
    std::string out;
    ok = true;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            if (i + 2 >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
                ok = false;
                return {};
            }
            out += char(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

} // namespace

// faults_ is copied from the member, as the parameter has been moved from by then. This needs
// options_ declared before faults_ in the class.
DataServer::DataServer(Options options) : options_(std::move(options)), faults_(options_.faults) {}

DataServer::~DataServer()
{
    stop();
}

bool DataServer::start(std::string *error)
{
    std::error_code ec;
    // The root is kept in canonical form because resolve() compares it as text with the canonical
    // path of each file; a root given through a link would otherwise match nothing.
    fs::path canon = fs::canonical(options_.root, ec);
    if (ec || !fs::is_directory(canon)) {
        if (error)
            *error = "no data root at " + options_.root;
        return false;
    }
    root_ = canon.string();
    if (options_.liveFrom >= 0) {
        makeMarket();
        if (!market_->moveTo(options_.liveFrom)) {
            if (error)
                *error = "the market's clock never reads " + std::to_string(options_.liveFrom);
            market_.reset();
            return false;
        }
    }
    if (::pipe2(wakeFd_, O_CLOEXEC) != 0) {
        if (error)
            *error = "pipe failed";
        return false;
    }
    httpFd_ = bindSocket(options_.host, options_.httpPort, SOCK_STREAM, httpPort_, error);
    // Each socket is tried only if the one before it was bound, so udpFd_ below zero stands for a
    // failure of any of them and error keeps the first reason. stop() then closes what was opened.
    // It leaves stopping_ set, so a server is started once only.
    tcpFd_ = httpFd_ < 0 ? -1 : bindSocket(options_.host, options_.tcpPort, SOCK_STREAM, tcpPort_, error);
    udpFd_ = tcpFd_ < 0 ? -1 : bindSocket(options_.host, options_.udpPort, SOCK_DGRAM, udpPort_, error);
    if (udpFd_ < 0) {
        stop();
        return false;
    }
    // The market must exist before liveLoop() starts, which uses it without a check.
    if (options_.live && !market_)
        makeMarket();
    mainThreads_.emplace_back([this] { frontLoop(); });
    mainThreads_.emplace_back([this] { udpLoop(); });
    if (options_.live)
        mainThreads_.emplace_back([this] { liveLoop(); });
    return true;
}

// The order matters. The main threads are joined first, since they are the ones that spawn tasks;
// after that the list of tasks can no longer grow. The market and the descriptors go last because
// the threads use them until they end. A second call returns at once.
void DataServer::stop()
{
    if (stopping_.exchange(true))
        return;
    if (wakeFd_[1] >= 0) {
        // Nobody reads this byte, so the pipe stays readable and wakes every poll that watches it,
        // however many threads are waiting.
        char c = 1;
        (void)!::write(wakeFd_[1], &c, 1);
    }
    for (auto &t : mainThreads_)
        if (t.joinable())
            t.join();
    mainThreads_.clear();
    std::vector<Task> rest;
    {
        std::lock_guard<std::mutex> guard(threadsLock_);
        rest.swap(threads_);
    }
    for (auto &t : rest)
        if (t.thread.joinable())
            t.thread.join();
    market_.reset(); // a rebuild of the bulk files under way stops at its next file
    for (int *fd : {&httpFd_, &tcpFd_, &udpFd_, &wakeFd_[0], &wakeFd_[1]})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

void DataServer::setFaults(const Faults &faults)
{
    std::lock_guard<std::mutex> guard(faultsLock_);
    faults_ = faults;
}

// Returns a copy taken under the lock, so the caller works from one consistent set even while
// setFaults() runs on another thread.
Faults DataServer::faults() const
{
    std::lock_guard<std::mutex> guard(faultsLock_);
    return faults_;
}

// Two limits hold: sendStallMs for one wait without room, and sendWholeMs from the call on. With
// limits of 3000 and 10000 ms, a wait that begins after 8500 ms gets only the 1500 left. False
// means an error, a time-out or a stop, and part of the data may have gone out.
bool DataServer::sendAll(int fd, std::string_view data) const
{
    using Clock = std::chrono::steady_clock;
    const auto whole = Clock::now() + std::chrono::milliseconds(options_.sendWholeMs);
    while (!data.empty()) {
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            data.remove_prefix(size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        // The client reads slowly or not at all: wait for room, but never past the send time-out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(whole - Clock::now()).count();
        const int wait = int(std::min<long long>(left, options_.sendStallMs));
        pollfd p[2] = {{fd, POLLOUT, 0}, {wakeFd_[0], POLLIN, 0}};
        if (wait <= 0 || ::poll(p, 2, wait) <= 0 || p[1].revents || stopping_)
            return false;
    }
    return true;
}

// A body in memory goes to sendAll(); one with a descriptor goes by sendfile under the same two
// time limits.
bool DataServer::sendBody(int fd, const ReplyBody &body) const
{
    if (body.fileFd() < 0)
        return sendAll(fd, body.inMemory());
    using Clock = std::chrono::steady_clock;
    const auto whole = Clock::now() + std::chrono::milliseconds(options_.sendWholeMs);
    // sendfile has no flag for a single call like MSG_DONTWAIT, so the socket itself is made
    // non-blocking for the duration. Otherwise a client that stops reading would hold the thread
    // past the time-outs.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return false;
    off_t offset = 0;
    bool ok = true;
    while (ok && size_t(offset) < body.size()) {
        // sendfile moves the local offset and not the descriptor's own, so replies that share one
        // cached body don't disturb each other, and a partial send goes on where it ended.
        const ssize_t n = ::sendfile(fd, body.fileFd(), &offset, body.size() - size_t(offset));
        if (n > 0)
            continue;
        if (n == 0) {
            ok = false; // the file is shorter than when it was opened
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            ok = false;
            break;
        }
        // The client reads slowly or not at all: wait for room, but never past the send time-out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(whole - Clock::now()).count();
        const int wait = int(std::min<long long>(left, options_.sendStallMs));
        pollfd p[2] = {{fd, POLLOUT, 0}, {wakeFd_[0], POLLIN, 0}};
        ok = wait > 0 && ::poll(p, 2, wait) > 0 && !p[1].revents && !stopping_;
    }
    ::fcntl(fd, F_SETFL, flags);
    return ok;
}

// Sleeps in steps of 10 ms so that stop() need not wait out a long delay. False tells the caller
// to give up; zero or less returns at once.
bool DataServer::sleepUnlessStopped(int ms) const
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (stopping_)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !stopping_;
}

// Called from both frontLoop() and udpLoop(), hence the lock.
void DataServer::spawn(std::function<void()> fn)
{
    std::lock_guard<std::mutex> guard(threadsLock_);
    // join the threads that have finished, so a long-running server holds only live ones
    for (auto it = threads_.begin(); it != threads_.end();) {
        // done is set as the last act of the thread, so this join hardly waits although the lock
        // is held.
        if (it->done->load()) {
            it->thread.join();
            it = threads_.erase(it);
        } else {
            ++it;
        }
    }
    // Shared between the thread and its entry: the entries move within the vector when others are
    // erased, so the thread could not keep a pointer into one.
    auto done = std::make_shared<std::atomic<bool>>(false);
    threads_.push_back({std::thread([fn = std::move(fn), done] {
                            // sendfile has no MSG_NOSIGNAL: a client gone before its reply ends
                            // (one that gave up while the server stood still) would raise SIGPIPE,
                            // whose default ends the whole server. Blocked, the send fails with
                            // EPIPE and only that reply ends; the pending signal goes with the thread.
                            sigset_t pipe;
                            sigemptyset(&pipe);
                            sigaddset(&pipe, SIGPIPE);
                            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
                            fn();
                            done->store(true);
                        }),
                        done});
}

void DataServer::makeMarket()
{
    // The delay is asked for through a callback, so a later setFaults() also reaches a market that
    // already exists.
    market_ = std::make_unique<LiveMarket>(root_, options_.seed, options_.liveBulkEvery,
                                           [this] { return faults().bulkRebuildMs; });
    market_->setIncrementalBars(options_.liveNewBars);
}

void DataServer::stepMarket()
{
    if (!market_)
        makeMarket();
    market_->step();
    market_->waitForBulkFiles();
}

std::string DataServer::marketMinute()
{
    if (!market_)
        makeMarket();
    return market_->minute();
}

// Files ending in ".cps" are sent from a cached open descriptor. Others are read anew for each
// request, so text that is being appended to is served as it stands now.
Body DataServer::fileBody(const std::string &path) const
{
    const bool prepared = path.size() > 4 && path.compare(path.size() - 4, 4, ".cps") == 0;
    struct stat st {};
    if (!prepared || ::stat(path.c_str(), &st) != 0) {
        auto text = readFile(path);
        return text ? bodyOf(std::move(*text)) : nullptr;
    }
    const uint64_t mtimeNs = uint64_t(st.st_mtim.tv_sec) * 1000000000u + uint64_t(st.st_mtim.tv_nsec);
    {
        std::lock_guard<std::mutex> guard(cacheLock_);
        const auto it = cache_.find(path);
        // An entry counts only while size, modification time and inode all agree. The inode tells
        // apart a file put in place by a rename, even with the same size and time.
        if (it != cache_.end() && it->second.size == uint64_t(st.st_size) && it->second.mtimeNs == mtimeNs &&
            it->second.inode == uint64_t(st.st_ino))
            return it->second.body;
    }
    // Opened outside the lock, so other requests don't wait. Two threads may both open the file;
    // the later entry stays, and the other body lives until its reply ends. A file replaced
    // between the stat and this open is stored under the old marks, so the next request sees a
    // difference and opens it again.
    Body body = openPreparedFile(path);
    if (!body)
        return nullptr;
    std::lock_guard<std::mutex> guard(cacheLock_);
    cache_[path] = {uint64_t(st.st_size), mtimeNs, uint64_t(st.st_ino), body};
    return body;
}

Body DataServer::servedBody(std::string_view rel) const
{
    const Faults f = faults();
    // Answered before resolve(), so the made table is served even if the root has no such file. It
    // is kept until another number of lines is asked for.
    if (f.codeTableLines > 0 && rel == "userdata/base/code2023.ini") {
        std::lock_guard<std::mutex> guard(madeLock_);
        if (madeCodeTable_.first != f.codeTableLines || !madeCodeTable_.second)
            madeCodeTable_ = {f.codeTableLines, bodyOf(madeCodeTable(f.codeTableLines))};
        return madeCodeTable_.second;
    }
    const auto path = resolve(rel);
    auto body = path ? fileBody(*path) : nullptr;
    if (body && f.tickGarbageBytes > 0 && (rel.ends_with("/bctick.cps") || rel.ends_with("/bctick2.cps"))) {
        // A tick file is a few kilobytes: its own bound, not the whole-market file cap's buffer.
        const auto text = vtdata::inflateCapped(body->bytes(), size_t(64) << 20);
        // Made afresh for each request and never put into the cache, so switching the fault off
        // brings the real file back at once. A file that doesn't inflate within the 64 MiB bound
        // is served as it is.
        if (text)
            body = bodyOf(vtdata::deflateText(withGarbageLine(*text, f.tickGarbageBytes)));
    }
    return body;
}

std::optional<std::string> DataServer::resolve(std::string_view rel) const
{
    // A NUL would end the path early in the system calls, so the file opened would not be the one
    // that was checked.
    if (rel.empty() || rel.front() == '/' || rel.find('\0') != std::string_view::npos ||
        rel.find('\\') != std::string_view::npos)
        return std::nullopt;
    // Only a whole part ".." is refused; a name such as "a..b" passes.
    for (std::string_view part : splitOn(rel, "/"))
        if (part == "..")
            return std::nullopt;
    std::error_code ec;
    fs::path canon = fs::canonical(fs::path(root_) / std::string(rel), ec);
    if (ec)
        return std::nullopt;
    // The slash after the root is part of the test: with the root "/srv/data", the path
    // "/srv/database/x" has the same beginning but a "b" where the slash must be, and is refused.
    std::string s = canon.string();
    // a link that leads out of the root is refused like ".."
    if (s.size() <= root_.size() || s.compare(0, root_.size(), root_) != 0 || s[root_.size()] != '/')
        return std::nullopt;
    if (!fs::is_regular_file(canon, ec))
        return std::nullopt;
    return s;
}

// The fields are separated by "__", so "TICK__ab12" has the kind "TICK" and the code "ab12".
// nullopt means that no datagram goes back, while an empty string is sent as an empty datagram.
std::optional<std::string> DataServer::udpReply(std::string_view request) const
{
    std::vector<std::string_view> f = splitOn(request, "__");
    std::string_view kind = f[0];
    if (kind == "YSFILE" && f.size() >= 6) {
        const auto body = servedBody(vtdata::replaceAll(f[5], "//", "/"));
        if (!body || body->size() > kMaxDatagram)
            return std::nullopt;
        return body->bytes();
    }
    if ((kind == "KCODE_MIN" || kind == "K_MIN" || kind == "N_OSR") && f.size() >= 6) {
        std::string_view code = f[1];
        if (!plainCode(code))
            return std::nullopt;
        // Compared as text with the first ten characters of each record, which works because
        // digits of equal width sort like numbers. "240105" and "0930" make "2401050930": a record
        // beginning "2401050929" is skipped, and the next one on is kept.
        std::string from = std::string(f[2]) + std::string(f[4]);
        int count = std::atoi(std::string(f[3]).c_str());
        // atoi gives 0 for a field that is no number, so a bad count means the full 1000, as does
        // one above it.
        if (count <= 0 || count > 1000)
            count = 1000;
        auto path = resolve(vtdata::replaceAll(f[5], "//", "/"));
        auto text = path ? readFile(*path) : std::nullopt;
        // Added even when no record matches or the file is missing, so a KCODE_MIN client can
        // still tell which code the answer is for. The other two kinds then get an empty datagram.
        std::string marker = kind == "KCODE_MIN" ? "_" + std::string(code) : std::string();
        std::string reply;
        if (text) {
            // the records from the requested minute on, oldest first, as many as fit
            std::string_view all(*text);
            size_t pos = 0;
            int lines = 0;
            while (pos < all.size() && lines < count) {
                size_t eol = all.find('\n', pos);
                if (eol == std::string_view::npos)
                    eol = all.size();
                std::string_view line = all.substr(pos, eol - pos);
                pos = eol + 1;
                if (line.size() < 10 || line.substr(0, 10) < std::string_view(from))
                    continue;
                // Room for the line end and the marker is counted before the record is added, so
                // the finished reply never exceeds a datagram.
                if (reply.size() + line.size() + 2 + marker.size() > kMaxDatagram)
                    break;
                reply.append(line);
                reply += "\r\n";
                ++lines;
            }
        }
        reply += marker;
        return reply;
    }
    if (kind == "TICK" && f.size() >= 2 && plainCode(f[1])) {
        auto path = resolve("userdata/tick/" + std::string(f[1]) + ".txt");
        auto text = path ? readFile(*path) : std::nullopt;
        if (!text)
            return std::string();
        // Whole lines only: a deal being appended is served at the next request.
        text->resize(text->rfind('\n') == std::string::npos ? 0 : text->rfind('\n') + 1);
        // the newest deals that fit, oldest first
        size_t start = text->size() > kMaxDatagram ? text->find('\n', text->size() - kMaxDatagram) + 1 : 0;
        // For 70000 bytes the search begins at 4493; a line end at 4500 makes the reply start at
        // 4501, which leaves 65499 bytes. The text ends in a line end here, so the search always
        // finds one.
        return text->substr(start);
    }
    if (kind == "FB" && f.size() >= 2 && plainCode(f[1])) {
        auto path = resolve("userdata/fb/" + std::string(f[1]) + ".txt");
        auto text = path ? readFile(*path) : std::nullopt;
        if (!text)
            return std::nullopt;
        // The line ends at the end of the file are not part of the reply. Unlike TICK, a missing
        // file gets no reply at all.
        while (!text->empty() && (text->back() == '\n' || text->back() == '\r'))
            text->pop_back();
        return text;
    }
    return std::nullopt;
}

void DataServer::frontLoop()
{
    using Clock = std::chrono::steady_clock;
    const auto idle = std::chrono::milliseconds(std::max(options_.idleCloseMs, 1));
    const size_t maxWaiting = size_t(std::max(options_.maxWaiting, 1));
    std::vector<Waiting> waiting;
    std::vector<pollfd> p;
    const auto drop = [&](size_t i) {
        ::close(waiting[i].fd);
        waiting.erase(waiting.begin() + std::ptrdiff_t(i));
    };
    while (!stopping_) {
        // The first three places are fixed, and waiting[k] is watched at p[3 + k]. The list must
        // therefore keep its order until all the results have been read.
        p.assign({{httpFd_, POLLIN, 0}, {tcpFd_, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}});
        Clock::time_point due = Clock::now() + std::chrono::milliseconds(500);
        for (const Waiting &w : waiting) {
            p.push_back({w.fd, POLLIN, 0});
            due = std::min(due, w.since + idle);
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
        // The cast cuts fractions off: 0.6 ms left would become 0 and the loop would spin until
        // the time is up, hence the added millisecond.
        if (::poll(p.data(), nfds_t(p.size()), int(std::clamp<long long>(wait + 1, 1, 500))) < 0 && errno != EINTR)
            continue;
        if (p[2].revents)
            break;
        // Requests that came in: read what is there; a whole one is served, a broken one closed.
        std::vector<size_t> gone;
        for (size_t k = 0; k < waiting.size(); ++k) {
            if (!p[3 + k].revents)
                continue;
            Waiting &w = waiting[k];
            char chunk[4096];
            const ssize_t n = ::recv(w.fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                continue;
            if (n > 0)
                w.head.append(chunk, size_t(n));
            // The marker is looked for before the cap is tested, so a request completed by the
            // last chunk is served even if that chunk takes it over the cap. serve() now owns the
            // descriptor.
            if (n > 0 && w.head.find(headMarker(w.http)) != std::string::npos) {
                serve(w.fd, w.http, std::move(w.head));
                w.fd = -1;
            } else if (n <= 0 || w.head.size() > headCap(w.http)) {
                ::close(w.fd);
                w.fd = -1;
            }
            if (w.fd < 0)
                gone.push_back(k);
        }
        // From the back, so that the indexes still to be erased stay right.
        for (auto it = gone.rbegin(); it != gone.rend(); ++it)
            waiting.erase(waiting.begin() + std::ptrdiff_t(*it));
        // Those whose request has not come in within the idle time are closed.
        const auto now = Clock::now();
        // Runs after the reads, so a request completed in this round is served even if its time
        // has just run out.
        for (size_t k = waiting.size(); k-- > 0;)
            if (now - waiting[k].since >= idle)
                drop(k);
        // New connections wait for their request; with the waiting room full the oldest goes.
        for (int i = 0; i < 2; ++i) {
            if (!p[size_t(i)].revents)
                continue;
            const int fd = ::accept4(p[size_t(i)].fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if ((errno == EMFILE || errno == ENFILE) && !waiting.empty())
                    drop(0); // out of files: the oldest waiting connection makes room
                continue;
            }
            // New connections are added at the end and erasing keeps the order, so the first entry
            // is the oldest.
            if (waiting.size() >= maxWaiting)
                drop(0);
            waiting.push_back({fd, i == 0, now, {}});
        }
        waiting_ = int(waiting.size());
    }
    for (const Waiting &w : waiting)
        ::close(w.fd);
    waiting_ = 0;
}

// Runs on the thread of frontLoop(), so the test and the increment below can't interleave with
// those of another connection. It owns fd in every case: it is closed here or by the task.
void DataServer::serve(int fd, bool http, std::string head)
{
    if (connections_.load() >= options_.maxConnections) {
        ::close(fd); // full: the client sees the close at once instead of a thread and a file held for it
        return;
    }
    // The reply is written by blocking sends under the send time-outs.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // Counted before the thread starts, so the next request already sees this one against the
    // limit.
    ++connections_;
    spawn([this, fd, http, head = std::move(head)] {
        if (http)
            handleHttp(fd, head);
        else
            handleTcp(fd, head);
        ::close(fd);
        --connections_;
    });
}

// "02___userdata___tick___ab1.txt" asks for "userdata/tick/ab1.txt". The reply is the size in
// decimal, CR LF, then the bytes; a missing file gives "0". A line without the prefix is closed
// without a reply.
void DataServer::handleTcp(int fd, const std::string &head)
{
    std::string line = head.substr(0, head.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.rfind("02___", 0) != 0)
        return;
    const auto body = servedBody(vtdata::replaceAll(std::string_view(line).substr(5), "___", "/"));
    if (!body) {
        sendAll(fd, "0\r\n");
        return;
    }
    Faults f = faults();
    // The full size is announced before any fault acts. With tcpCutBody a body of 1001 bytes is
    // announced as 1001 and ends after 500, so the client must notice the short body by itself.
    if (!sendAll(fd, std::to_string(body->size()) + "\r\n"))
        return;
    if (f.tcpStallMs > 0 && !sleepUnlessStopped(f.tcpStallMs))
        return;
    if (f.tcpCutBody) {
        sendAll(fd, std::string_view(body->bytes()).substr(0, body->size() / 2));
        return;
    }
    if (f.tcpTrickle) {
        // One byte every 100 ms, so 50 bytes take about five seconds. Each byte is a send of its
        // own with fresh time limits, so sendWholeMs doesn't end the trickle.
        for (char c : body->bytes()) {
            if (!sendAll(fd, std::string_view(&c, 1)) || !sleepUnlessStopped(100))
                return;
        }
        return;
    }
    sendBody(fd, *body);
}

// Looks at the request line only and ignores the header lines. Each connection carries one reply,
// as "Connection: close" tells the client.
void DataServer::handleHttp(int fd, const std::string &head)
{
    std::string_view req(head);
    std::string_view line = req.substr(0, req.find("\r\n"));
    auto parts = splitOn(line, " ");
    // extra is empty or holds whole header lines, each with its CR LF, because the empty line that
    // ends the head follows it directly.
    auto sendHead = [&](int status, const char *reason, std::string_view type, size_t length, std::string_view extra) {
        return sendAll(fd, "HTTP/1.1 " + std::to_string(status) + " " + reason +
                               "\r\nContent-Length: " + std::to_string(length) + "\r\nContent-Type: " + std::string(type) +
                               "\r\nConnection: close\r\n" + std::string(extra) + "\r\n");
    };
    auto respond = [&](int status, const char *reason, std::string_view type, std::string_view body,
                       std::string_view extra = {}) {
        if (sendHead(status, reason, type, body.size(), extra))
            sendAll(fd, body);
    };
    if (parts.size() != 3 || (parts[0] != "GET" && parts[0] != "HEAD")) {
        respond(400, "Bad Request", "text/plain", "bad request\n");
        return;
    }
    if (int delay = faults().httpDelayMs; delay > 0 && !sleepUnlessStopped(delay))
        return;
    std::string_view target = parts[1];
    // The query is cut off before decoding, so a "%3F" in the path stays a question mark of the
    // file name.
    target = target.substr(0, target.find('?'));
    bool ok = true;
    std::string path = percentDecode(target, ok);
    if (!ok || path.empty() || path.front() != '/') {
        respond(400, "Bad Request", "text/plain", "bad request\n");
        return;
    }
    // Looked up by the decoded path with its leading slash, and before the files, so a redirect
    // hides a file of the same name.
    if (auto r = options_.redirects.find(path); r != options_.redirects.end()) {
        // "{self}" stands for this server's own host and port, which a test knows only once it runs.
        std::string location = r->second;
        if (const size_t at = location.find("{self}"); at != std::string::npos)
            location.replace(at, 6, options_.host + ":" + std::to_string(httpPort_));
        respond(302, "Found", "text/plain", "", "Location: " + location + "\r\n");
        return;
    }
    // resolve() refuses a leading slash, so it is taken off here. "/" alone leaves an empty path
    // and ends as a 404.
    const auto body = servedBody(std::string_view(path).substr(1));
    if (!body) {
        respond(404, "Not Found", "text/plain", "not found\n");
        return;
    }
    std::string_view type = "application/octet-stream";
    for (const char *ext : {".ini", ".min", ".txt"})
        if (path.size() > std::strlen(ext) && path.compare(path.size() - std::strlen(ext), std::string::npos, ext) == 0)
            type = "text/plain; charset=GBK";
    if (parts[0] == "HEAD")
        respond(200, "OK", type, {});
    else if (sendHead(200, "OK", type, body->size(), {}))
        sendBody(fd, *body);
}

void DataServer::udpLoop()
{
    std::vector<char> buf(65536);
    // The same seed gives the same series of draws. The added 1 keeps seed 0 from giving a state
    // of zero, which xorshift could never leave.
    uint64_t rngState = options_.seed * 0x9E3779B97F4A7C15ull + 1;
    auto chance = [&rngState] {
        rngState ^= rngState << 13;
        rngState ^= rngState >> 7;
        rngState ^= rngState << 17;
        // The upper 53 bits divided by 2^53 give a number from 0 up to but not including 1, so a
        // share of 1 hits every time and a share of 0 never.
        return double(rngState >> 11) * (1.0 / 9007199254740992.0);
    };
    while (!stopping_) {
        pollfd p[2] = {{udpFd_, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
        if (::poll(p, 2, 500) <= 0)
            continue;
        if (p[1].revents)
            return;
        sockaddr_storage peer{};
        socklen_t peerLen = sizeof peer;
        ssize_t n = ::recvfrom(udpFd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr *>(&peer), &peerLen);
        if (n <= 0)
            continue;
        // Counts each datagram that isn't empty, also those then dropped or left without a reply.
        udpCounter_++;
        Faults f = faults();
        if (f.udpDropShare > 0 && chance() < f.udpDropShare)
            continue;
        auto reply = udpReply(std::string_view(buf.data(), size_t(n)));
        if (!reply)
            continue;
        if (f.udpDelayMs > 0 && f.udpDelayShare > 0 && chance() < f.udpDelayShare) {
            // The delay runs on a thread of its own, so later requests are answered meanwhile and
            // may overtake this one. The peer's address is copied because the loop's variable is
            // gone by then; udpFd_ is still open, as stop() joins this thread before closing it.
            spawn([this, reply = std::move(*reply), peer, peerLen, delay = f.udpDelayMs] {
                if (sleepUnlessStopped(delay))
                    ::sendto(udpFd_, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr *>(&peer), peerLen);
            });
            continue;
        }
        ::sendto(udpFd_, reply->data(), reply->size(), 0, reinterpret_cast<sockaddr *>(&peer), peerLen);
    }
}

void DataServer::liveLoop()
{
    // The first step comes after a full interval. The interval runs from the end of one step to
    // the start of the next, so slow steps stretch the rhythm instead of piling up.
    while (sleepUnlessStopped(options_.liveIntervalMs))
        market_->step();
}

} // namespace dataserver
