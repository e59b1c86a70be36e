// What the terminal holds over a trading day at the size of a 4x4 market (the demo data with four
// times the contracts and four times the days), against the local data server on loopback with
// the live market running: the sign-in through the login dialog, idle minutes, the slow refresh's
// periodic reloads (the intraday bars twice, the quotes, the evening Ostrel series, the seat data
// and their statistics, each as its thread calls them), every supplement of the "补充数据" menu, a
// 1-minute supplement that fails when its file is cut short, and idle minutes again. After each
// step (once what it replaced is freed and a few seconds have passed, as the terminal's refresh
// goes on meanwhile): the resident set beside what the stores hold (MeasureStores) and the heap in
// use. The whole day is one fresh process on the terminal's allocator settings (vt::tuneHeap),
// with the terminal's idle heap trim.
//
// The anchor is the same day as a textbook program lives it: each bulk file downloaded, inflated
// with zlib and parsed with strtod into a map of row vectors, a reload building a new map in place
// of the old one, on the C library's allocator as it comes (no settings). Compare the held over
// stored ratios: "x_anchor" is the anchor's (resident growth per byte it holds) over ours, at least
// 1 when the terminal holds no more per stored byte than the textbook program.
//
// The data root: bench/demo4x4.h (it is only read here).
#include "account/Accountservices.h"
#include "app/Terminal.h"
#include "common/Inflate.h"
#include "common/Scopedlock.h"
#include "data/Bulkblockloader.h"
#include "data/Datafetcher.h"
#include "data/Storebytes.h"
#include "platform/AppPaths.h"
#include "platform/ErrorLog.h"
#include "platform/Heap.h"
#include "platform/VtApplication.h"
#include "platform/WorkerThread.h"
#include "refresh/Refreshthreads.h"
#include "refresh/Supplement.h"
#include "shell/Main.h"
#include "bench/benchmain.h"
#include "bench/demo4x4.h"
#include "bench/demosite.h"
#include "bench/zlibanchor.h"
#include "tests/support/TestServers.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>


#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const char *const kSupplements[] = {"osr", "min1", "min3", "min5", "min15", "day", "fullsx", "cc10"};
constexpr int kIdleSeconds = 120; // longer than the idle trim's minute
constexpr int kSettleSeconds = 5; // the heap's free pages go back within seconds of a step

std::string &dataRoot()
{
    static std::string root;
    return root;
}

double residentMiB()
{
    return vtbench::residentKiB() / 1024.0;
}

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
        std::string request;
        char buf[1 << 16];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 && !stop) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                return;
            request.append(buf, size_t(n));
        }
        if (request.rfind("GET /userdata/bc/min1_all.cps ", 0) == 0)
            sendCut(c, stop);
        else
            relay(c, request, stop);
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

// Runs the event loop for ms (the hand-overs of the terminal's threads are served meanwhile).
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs work on a thread of its own, as the slow refresh runs its reloads, serving the event loop
// until it ends.
void onWorker(const std::function<void()> &work)
{
    std::atomic<bool> done{false};
    TWorkerThread worker([&](TWorkerThread &) {
        work();
        done = true;
    });
    worker.Start();
    while (!done)
        spin(20);
    worker.TerminateAndWait();
}

// Once the series the loads so far replaced are freed (and what was asked to follow is done).
void afterReplacedSeriesFreed()
{
    std::promise<void> settled;
    vtdata::AfterReplacedSeriesFreed([&settled] { settled.set_value(); });
    auto freed = settled.get_future();
    while (freed.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        spin(20);
}

// The resident part of the heap's own mapping ([heap] in /proc/self/smaps), to tell the heap's
// pages from the rest of the resident set.
double heapResidentMiB()
{
    FILE *f = std::fopen("/proc/self/smaps", "r");
    char line[512];
    bool inHeap = false;
    double kib = 0;
    while (f && std::fgets(line, sizeof line, f)) {
        if (std::strchr(line, '-') && std::strchr(line, '-') < std::strchr(line, ' '))
            inHeap = std::strstr(line, "[heap]") != nullptr;
        else if (inHeap && std::strncmp(line, "Rss:", 4) == 0)
            kib += std::atof(line + 4);
    }
    if (f)
        std::fclose(f);
    return kib / 1024.0;
}

// What the terminal holds after each step of the day, as counters "NN_step.rss_MiB" and
// "NN_step.stores_MiB" (and the heap in use), in the order of the day.
struct Ledger {
    std::map<std::string, double> counters;
    int step = 0;
    double baseMiB = 0, rssMiB = 0, storesMiB = 0;

    void note(const char *name, const TForm1 &form)
    {
        char key[64];
        std::snprintf(key, sizeof key, "%02d_%s", ++step, name);
        rssMiB = residentMiB();
        storesMiB = double(MeasureStores(form).Total()) / 1048576.0;
        counters[std::string(key) + ".rss_MiB"] = rssMiB;
        counters[std::string(key) + ".stores_MiB"] = storesMiB;
        counters[std::string(key) + ".heap_MiB"] = vtbench::heapInUseMiB();
        const double heapRss = heapResidentMiB();
        counters[std::string(key) + ".heap_rss_MiB"] = heapRss;
        std::fprintf(stderr, "%-28s resident %8.1f MiB, stores %8.1f MiB, heap in use %8.1f MiB, heap resident %8.1f MiB\n",
                     key, rssMiB, storesMiB, vtbench::heapInUseMiB(), heapRss);
    }
};

// The data server on the root with its live market, and a copy of the root's user database at db
// pointed at it.
bool startLiveServer(QProcess &server, const QString &db, QString &userDbIni)
{
    const QString root = QString::fromStdString(dataRoot());
    if (QFile::copy(root + "/userdb.sqlite", db) && vtbench::startDemoServer(server, root, db, {"--live"}, userDbIni))
        return true;
    std::fprintf(stderr, "no data server\n");
    return false;
}

vtbench::Timing tradingDay()
{
    vtbench::Timing t;
    QTemporaryDir dir;
    QProcess server;
    QString userDbIni;
    const QString root = QString::fromStdString(dataRoot());
    const QString db = dir.filePath("userdb.sqlite");
    if (!startLiveServer(server, db, userDbIni))
        return t;
    QDir::setCurrent(root); // the sector file and the code-table copy are read from the working folder
    QDir().mkpath(dir.filePath("cfg"));
    vt::setSettingsFolder(dir.filePath("cfg") + "/");
    vt::setErrorLogPath(dir.filePath("error.log").toStdString());
    qputenv("VT_USERDB_INI", userDbIni.toUtf8());

    Ledger day;
    day.baseMiB = residentMiB();
    std::map<std::string, double> figures; // the day's, beside the time's own counters
    t = vtbench::timeOnce([&] {
        TForm1 form;
        vt::WireTerminal(form);
        TAccountServices &svc = AccountServices(form);
        svc.Message = [](const QString &) {};
        svc.ExitProgram = [](int) {};
        form.Hooks.Message = [](const QString &) {};
        if (!vtbench::signInThroughDialog(form, 500)) {
            std::fprintf(stderr, "the sign-in did not complete\n");
            return;
        }
        const auto settled = [] {
            afterReplacedSeriesFreed();
            spin(kSettleSeconds * 1000);
        };
        settled();
        day.note("signin", form);
        spin(kIdleSeconds * 1000);
        day.note("idle", form);

        // The slow refresh's reloads, each as its thread calls them.
        const TSlowRefreshSteps &slow = RefreshServices(form).SlowSteps;
        const auto reload = [&](std::initializer_list<const char *> kinds, const char *name) {
            onWorker([&] {
                for (const char *kind : kinds)
                    slow.InitialBC(kind);
            });
            settled();
            day.note(name, form);
        };
        reload({"min1", "min3", "min5", "min15"}, "bars_reload");
        reload({"tick", "tick2"}, "quotes_reload");
        reload({"osr"}, "evening_osr_reload");
        onWorker([&] {
            for (const char *kind : {"fullsx", "sx10", "cc10"})
                slow.InitialBC(kind);
            for (const auto *step : {&slow.CalcGroupPositionStats, &slow.CalcGroupRankStats,
                                     &slow.CalcCompositeIndexStats, &slow.CalcCompositeIndexRank})
                if (*step)
                    (*step)();
        });
        settled();
        day.note("seat_reload", form);
        reload({"min1", "min3", "min5", "min15"}, "bars_reload_again");

        // Every supplement of the menu, one after the other as the user asks for them.
        const auto supplement = [&](const std::string &kind) {
            std::optional<bool> outcome;
            StartSupplement(form, kind, [&](bool ok) { outcome = ok; });
            while (!outcome)
                spin(20);
            settled();
            return *outcome;
        };
        for (const char *kind : kSupplements) {
            supplement(kind);
            day.note((std::string("supplement_") + kind).c_str(), form);
        }
        {
            CutFileServer cut(dataRoot() + "/userdata/bc/min1_all.cps", form.FileHost);
            const std::string host = std::exchange(form.FileHost, cut.host());
            supplement("min1");
            form.FileHost = host;
        }
        day.note("supplement_min1_cut_short", form);
        {
            CutFileServer cut(dataRoot() + "/userdata/bc/min1_all.cps", form.FileHost);
            const std::string host = std::exchange(form.FileHost, cut.host());
            supplement("min1");
            form.FileHost = host;
        }
        day.note("supplement_min1_cut_short_again", form);
        supplement("min1");
        day.note("supplement_min1_after_the_failures", form);
        spin(kIdleSeconds * 1000);
        day.note("idle_again", form);
        figures = day.counters;
        figures["held_MiB"] = day.rssMiB - day.baseMiB;
        figures["stores_MiB"] = day.storesMiB;
        figures["held_over_stores"] = day.storesMiB > 0 ? (day.rssMiB - day.baseMiB) / day.storesMiB : 0;
        figures["peak_rss_MiB"] = vtbench::peakResidentKiB() / 1024.0;

        for (auto *flag : {&form.BcRunning, &form.KeepNewRunning, &form.GxRunning, &form.ZxRunning})
            *flag = false;
        for (auto *w : {form.IdThread_BC.get(), form.IdThread_KeepNew.get(), form.IdThread_GX.get(), form.IdThread_ZX.get()})
            if (w)
                w->TerminateAndWait();
    });
    t.counters.insert(figures.begin(), figures.end());
    server.kill();
    server.waitForFinished(3000);
    return t;
}

// ---- The anchor: the same day as a textbook program lives it ---------------------------------

// One data line as a textbook loader keeps it: its time code and every number of the line.
struct Row {
    char time[12] = {};
    std::vector<double> values;
};
using Book = std::map<std::string, std::vector<Row>>; // by the block's code

// The file's blocks parsed line by line; with share below 1, only that share of its lines before
// the load gives up (a file cut short) and nothing is kept.
Book parseBook(const std::string &text, double share = 1)
{
    Book book;
    std::vector<Row> pending;
    const size_t end = size_t(double(text.size()) * share);
    for (size_t at = 0; at < end;) {
        size_t eol = text.find('\n', at);
        if (eol == std::string::npos)
            eol = text.size();
        const std::string line = text.substr(at, eol - at);
        at = eol + 1;
        if (const size_t mark = line.find("{{}}"); mark != std::string::npos) {
            std::string code = line.substr(mark + 4);
            while (!code.empty() && (code.back() == '\r' || code.back() == ' '))
                code.pop_back();
            book[code] = std::move(pending);
            pending.clear();
            continue;
        }
        if (line.size() <= 10)
            continue;
        Row row;
        std::memcpy(row.time, line.data(), std::min<size_t>(10, line.size()));
        for (const char *p = std::strchr(line.c_str(), ','); p; p = std::strchr(p + 1, ','))
            row.values.push_back(std::strtod(p + 1, nullptr));
        pending.push_back(std::move(row));
    }
    if (share < 1)
        return {};
    return book;
}

size_t bookBytes(const Book &book)
{
    size_t n = 0;
    for (const auto &[code, rows] : book) {
        n += code.capacity() + rows.capacity() * sizeof(Row) + 64; // the map's node
        for (const Row &r : rows)
            n += r.values.capacity() * sizeof(double);
    }
    return n;
}

vtbench::Timing textbookDay()
{
    vtbench::Timing t;
    QProcess server;
    QTemporaryDir dir;
    QString userDbIni;
    const QString db = dir.filePath("userdb.sqlite");
    if (!startLiveServer(server, db, userDbIni))
        return t;
    // The server's HTTP port, from the user database's row the server's start wrote.
    std::string host;
    {
        QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "anchor");
        d.setDatabaseName(db);
        if (d.open()) {
            QSqlQuery q(d);
            if (q.exec("SELECT urlstr FROM glo_info") && q.next())
                host = q.value(0).toString().toStdString();
        }
    }
    QSqlDatabase::removeDatabase("anchor");
    TDataFetcher http("127.0.0.1", 0, "http", 60000);
    std::map<std::string, Book> market;
    const auto load = [&](const std::string &kind, double share = 1) {
        const auto body = http.HttpGetStream("http://" + host + "/userdata/bc/" + kind + "_all.cps");
        Book book = parseBook(body ? vtbench::zlibInflate(*body) : std::string(), share);
        if (share >= 1)
            market[kind] = std::move(book);
    };
    const double base = residentMiB();
    t = vtbench::timeOnce([&] {
        for (const char *kind : {"osr", "min1", "min3", "min5", "min15", "day", "fullsx", "cc10"})
            load(kind);
        std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
        for (int round = 0; round < 2; ++round) {
            for (const char *kind : {"min1", "min3", "min5", "min15"})
                load(kind);
            if (round == 0)
                for (const char *kind : {"osr", "fullsx", "cc10"})
                    load(kind);
        }
        for (const char *kind : kSupplements)
            load(kind);
        load("min1", 0.9);
        std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
    });
    size_t bytes = 0;
    for (const auto &[kind, book] : market)
        bytes += bookBytes(book);
    const double held = residentMiB() - base, data = double(bytes) / 1048576.0;
    t.counters["held_MiB"] = held;
    t.counters["stores_MiB"] = data;
    t.counters["held_over_stores"] = data > 0 ? held / data : 0;
    t.counters["peak_rss_MiB"] = vtbench::peakResidentKiB() / 1024.0;
    server.kill();
    server.waitForFinished(3000);
    return t;
}

// Ours and the anchor's day, each a fresh process, taken by turns.
void TradingDay(benchmark::State &state)
{
    std::map<std::string, double> ours, theirs;
    for (auto _ : state) {
        const vtbench::ChildFigure a = vtbench::runFreshProcess("TradingDay");
        const vtbench::ChildFigure b = vtbench::runFreshProcess("TradingDay/textbook");
        if (a.seconds < 0 || b.seconds < 0) {
            state.SkipWithError("the fresh process failed");
            return;
        }
        state.SetIterationTime(a.seconds);
        ours = a.counters;
        theirs = b.counters;
    }
    for (const auto &[key, value] : ours)
        if (key != "kernel_ms" && key != "work_faults")
            state.counters[key] = value;
    for (const char *key : {"held_MiB", "stores_MiB", "held_over_stores", "peak_rss_MiB"})
        state.counters[std::string("anchor_") + key] = theirs[key];
    const double o = ours["held_over_stores"], a = theirs["held_over_stores"];
    state.counters["x_anchor"] = o > 0 ? a / o : 0;
}

bool isAnchorChild(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--vt-first-run=TradingDay/textbook") == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    // The terminal's allocator settings, nothing more; the textbook program has the C library's.
    if (!isAnchorChild(argc, argv))
        vt::tuneHeap();
    InitGlobalLocks();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    vt::VtApplication app(argc, argv);
    // What the program's entry sets up before its main window, in the same order.
    const vt::IdleHeapTrim heapTrim;
    vt::SetUpTerminalApplication();
    vt::RegisterTerminalViews();
    std::unique_ptr<QTemporaryDir> written;
    dataRoot() = vtbench::demo4x4Root(written);
    if (dataRoot().empty())
        return 1;
    vtbench::firstRuns()["TradingDay"] = tradingDay;
    vtbench::firstRuns()["TradingDay/textbook"] = textbookDay;
    benchmark::AddCustomContext("data_root", dataRoot());
    benchmark::RegisterBenchmark("TradingDay/first_run_vs_textbook", TradingDay)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    return vtbench::runBenchmarks(argc, argv);
}
