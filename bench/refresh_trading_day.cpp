// What the terminal holds over a trading day at the size of a 4x4 market (the demo data with four
// times the contracts and four times the days), against the local data server on loopback with
// the live market running and the main window on screen: the sign-in through the login dialog,
// idle minutes on every page in turn (as the tour opens them), the slow refresh's periodic
// reloads (the intraday bars twice, the quotes, the evening Ostrel series, the seat data and
// their statistics, each as its thread calls them), every supplement of the "补充数据" menu, a
// 1-minute supplement that fails when its file is cut short, and the pages again. After each step
// (once what it replaced is freed and a few seconds have passed, as the terminal's refresh goes on
// meanwhile): the resident set beside what the stores hold (MeasureStores) and the heap in use,
// and the step's peak resident set over the resident set before it. The whole day is one fresh
// process on the terminal's allocator settings (vt::tuneHeap), with the terminal's idle heap trim.
//
// The anchor is the same day as a textbook program lives it: each bulk file downloaded, inflated
// with zlib and parsed with strtod into a map of row vectors, a reload building a new map in place
// of the old one, on the C library's allocator as it comes (no settings). Compare the held over
// stored ratios: "x_anchor" is the anchor's (resident growth per byte it holds) over ours, at least
// 1 when the terminal holds no more per stored byte than the textbook program. Ours holds the views
// of the pages beside its stores; the textbook program has none.
//
// LongSession/first_run is a session of VT_BENCH_SESSION_MINUTES (15 by default; 90 for the
// figure) on the same market with every page opened in turn, VT_BENCH_PAGE_SECONDS (20) each, a
// 1-minute supplement at a third of it and the slow refresh's bar reload at two thirds (its own
// thread reloads too, every 72 minutes). Every VT_BENCH_SAMPLE_SECONDS (10) it samples the
// resident set, the stores' size, the heap (in use, free, free top, resident, per arena) and the
// peak resident set since the sample before, to standard error and, when VT_BENCH_SESSION_CSV
// names a file, as its rows. Its counters: the resident set less the stores after the sign-in,
// once every page was opened, and at the end, their drift from the first pages' round on and its
// least-squares slope a minute over the samples since (beside the slopes of its two parts in the
// heap: the heap in use less the stores, and the heap's free blocks that stay resident), and each
// reload's and supplement's peak over the resident set before it.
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
#include "bench/cutfileserver.h"
#include "bench/demo4x4.h"
#include "bench/demosite.h"
#include "bench/sessionmemory.h"
#include "bench/textbookmarket.h"
#include "bench/zlibanchor.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <optional>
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

using vtbench::onWorker;
using vtbench::spin;

// Once the series the loads so far replaced are freed (and what was asked to follow is done).
void afterReplacedSeriesFreed()
{
    std::promise<void> settled;
    vtdata::AfterReplacedSeriesFreed([&settled] { settled.set_value(); });
    auto freed = settled.get_future();
    while (freed.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        spin(20);
}

// What the terminal holds after each step of the day, as counters "NN_step.rss_MiB" and
// "NN_step.stores_MiB" (and the heap in use and resident, and the step's peak resident set over
// the resident set before it), in the order of the day.
struct Ledger {
    std::map<std::string, double> counters;
    int step = 0;
    double baseMiB = 0, rssMiB = 0, storesMiB = 0;
    double peakMiB = 0;       // the day's, from the sign-in's end on
    double worstPeakOver = 0; // the highest of the reloads' and supplements' peak over before
    double beforeMiB = 0;     // the resident set before the step going on

    // A step begins: its peak is measured from the resident set now.
    void begin()
    {
        beforeMiB = residentMiB();
        vtbench::resetPeakResident();
    }
    void note(const char *name, const TForm1 &form, bool reload = false)
    {
        const double peak = vtbench::peakResidentKiB() / 1024.0;
        char key[64];
        std::snprintf(key, sizeof key, "%02d_%s", ++step, name);
        rssMiB = residentMiB();
        storesMiB = double(MeasureStores(form).Total()) / 1048576.0;
        const vtbench::HeapFigures heap = vtbench::heapFigures();
        counters[std::string(key) + ".rss_MiB"] = rssMiB;
        counters[std::string(key) + ".stores_MiB"] = storesMiB;
        counters[std::string(key) + ".heap_MiB"] = heap.inUse;
        counters[std::string(key) + ".heap_rss_MiB"] = heap.resident;
        const double over = beforeMiB > 0 ? peak / beforeMiB : 0;
        if (beforeMiB > 0) {
            counters[std::string(key) + ".peak_MiB"] = peak;
            counters[std::string(key) + ".peak_over_before"] = over;
            peakMiB = std::max(peakMiB, peak);
            if (reload)
                worstPeakOver = std::max(worstPeakOver, over);
        }
        std::fprintf(stderr,
                     "%-36s resident %7.1f MiB, stores %7.1f, heap in use %7.1f, heap resident %7.1f, peak %7.1f "
                     "(x%.3f of %7.1f before)\n",
                     key, rssMiB, storesMiB, heap.inUse, heap.resident, peak, over, beforeMiB);
    }
};

// Every page in turn, as the tour opens them, for seconds in all.
void visitPages(TForm1 &form, int seconds)
{
    const int each = std::max(1, seconds / int(std::size(vtbench::kPages)));
    for (const vtbench::PageOpener &page : vtbench::kPages) {
        if (!vtbench::openPage(form, page))
            std::fprintf(stderr, "page %s: no way to it\n", page.label);
        spin(each * 1000);
    }
}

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

// The terminal signed in on the live market, its main window on screen at the tour's size, for
// body (timed); its refresh threads are stopped after it.
vtbench::Timing signedInTerminal(const std::function<void(TForm1 &)> &body)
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
        form.resize(1440, 810); // the tour's window
        if (!form.isVisible())
            form.show();
        body(form);
        for (auto *flag : {&form.BcRunning, &form.KeepNewRunning, &form.GxRunning, &form.ZxRunning})
            *flag = false;
        for (auto *w : {form.IdThread_BC.get(), form.IdThread_KeepNew.get(), form.IdThread_GX.get(), form.IdThread_ZX.get()})
            if (w)
                w->TerminateAndWait();
    });
    server.kill();
    server.waitForFinished(3000);
    return t;
}

// Once what the last step replaced is freed and the refresh has gone on a few seconds.
void settled()
{
    afterReplacedSeriesFreed();
    spin(kSettleSeconds * 1000);
}

// The slow refresh's reload of those kinds, on a thread of its own as that thread calls them.
void reloadKinds(TForm1 &form, std::initializer_list<const char *> kinds)
{
    const TSlowRefreshSteps &slow = RefreshServices(form).SlowSteps;
    onWorker([&] {
        for (const char *kind : kinds)
            slow.InitialBC(kind);
    });
}

// A supplement of the menu, as the user asks for it; whether it stored.
bool supplement(TForm1 &form, const std::string &kind)
{
    std::optional<bool> outcome;
    StartSupplement(form, kind, [&](bool ok) { outcome = ok; });
    while (!outcome)
        spin(20);
    return *outcome;
}

vtbench::Timing tradingDay()
{
    Ledger day;
    day.baseMiB = residentMiB();
    std::map<std::string, double> figures; // the day's, beside the time's own counters
    vtbench::Timing t = signedInTerminal([&](TForm1 &form) {
        settled();
        day.note("signin", form);
        day.begin();
        visitPages(form, kIdleSeconds);
        day.note("idle_on_every_page", form);

        // The slow refresh's reloads, each as its thread calls them.
        const auto reload = [&](std::initializer_list<const char *> kinds, const char *name) {
            day.begin();
            reloadKinds(form, kinds);
            settled();
            day.note(name, form, true);
        };
        reload({"min1", "min3", "min5", "min15"}, "bars_reload");
        reload({"tick", "tick2"}, "quotes_reload");
        reload({"osr"}, "evening_osr_reload");
        day.begin();
        const TSlowRefreshSteps &slow = RefreshServices(form).SlowSteps;
        onWorker([&] {
            for (const char *kind : {"fullsx", "sx10", "cc10"})
                slow.InitialBC(kind);
            for (const auto *step : {&slow.CalcGroupPositionStats, &slow.CalcGroupRankStats,
                                     &slow.CalcCompositeIndexStats, &slow.CalcCompositeIndexRank})
                if (*step)
                    (*step)();
        });
        settled();
        day.note("seat_reload", form, true);
        reload({"min1", "min3", "min5", "min15"}, "bars_reload_again");

        // Every supplement of the menu, one after the other as the user asks for them.
        for (const char *kind : kSupplements) {
            day.begin();
            supplement(form, kind);
            settled();
            day.note((std::string("supplement_") + kind).c_str(), form, true);
        }
        for (const char *name : {"supplement_min1_cut_short", "supplement_min1_cut_short_again"}) {
            day.begin();
            vtbench::CutFileServer cut(dataRoot() + "/userdata/bc/min1_all.cps", form.FileHost);
            const std::string host = std::exchange(form.FileHost, cut.host());
            supplement(form, "min1");
            form.FileHost = host;
            settled();
            day.note(name, form, true);
        }
        day.begin();
        supplement(form, "min1");
        settled();
        day.note("supplement_min1_after_the_failures", form, true);
        day.begin();
        visitPages(form, kIdleSeconds);
        day.note("idle_on_every_page_again", form);
        figures = day.counters;
        figures["held_MiB"] = day.rssMiB - day.baseMiB;
        figures["stores_MiB"] = day.storesMiB;
        figures["held_over_stores"] = day.storesMiB > 0 ? (day.rssMiB - day.baseMiB) / day.storesMiB : 0;
        figures["peak_rss_MiB"] = day.peakMiB;
        figures["worst_peak_over_before"] = day.worstPeakOver;
    });
    t.counters.insert(figures.begin(), figures.end());
    return t;
}

// ---- A long session ---------------------------------------------------------------------------

int settingOr(const char *name, int fallback)
{
    const QByteArray v = qgetenv(name);
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok && n > 0 ? n : fallback;
}

// The session's samples: one row each, to standard error and to the CSV file named.
class SessionLog {
public:
    explicit SessionLog(const TForm1 &form) : form_(form), start_(std::chrono::steady_clock::now())
    {
        if (const QByteArray path = qgetenv("VT_BENCH_SESSION_CSV"); !path.isEmpty())
            csv_ = std::fopen(path.constData(), "w");
        if (csv_)
            std::fprintf(csv_, "seconds,what,rss_MiB,stores_MiB,rss_less_stores_MiB,bars_MiB,derived_MiB,spare_MiB,"
                               "index_MiB,ticks_MiB,others_MiB,heap_in_use_MiB,heap_free_MiB,heap_top_free_MiB,"
                               "heap_resident_MiB,anon_other_MiB,files_MiB,arenas,arena0_system_MiB,arena0_free_MiB,"
                               "peak_since_last_MiB\n");
        vtbench::resetPeakResident();
    }
    ~SessionLog()
    {
        if (csv_)
            std::fclose(csv_);
    }

    double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

    // A sample; its resident set less the stores.
    double sample(const std::string &what)
    {
        const double peak = vtbench::peakResidentKiB() / 1024.0;
        vtbench::resetPeakResident();
        const double rss = residentMiB();
        const TStoreBytes b = MeasureStores(form_);
        const double stores = double(b.Total()) / 1048576.0;
        const vtbench::HeapFigures h = vtbench::heapFigures();
        const auto mib = [](size_t bytes) { return double(bytes) / 1048576.0; };
        const vtbench::ArenaFigures first = h.arenas.empty() ? vtbench::ArenaFigures{} : h.arenas.front();
        if (csv_) {
            std::fprintf(csv_, "%.1f,%s,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f,%zu,%.1f,%.1f,%.1f\n",
                         seconds(), what.c_str(), rss, stores, rss - stores, mib(b.Bars), mib(b.Derived), mib(b.Spare),
                         mib(b.Index), mib(b.Ticks), mib(b.Others), h.inUse, h.free, h.topFree, h.resident, h.anonOther,
                         h.files, h.arenas.size(), first.systemMiB, first.freeMiB, peak);
            std::fflush(csv_);
        }
        std::fprintf(
            stderr,
            "%7.0f s %-22s resident %7.1f MiB, stores %7.1f, less stores %7.1f | heap in use %7.1f, free %6.1f "
            "(top %6.1f), resident %7.1f | other anon %6.1f, files %6.1f | peak %7.1f\n",
            seconds(), what.c_str(), rss, stores, rss - stores, h.inUse, h.free, h.topFree, h.resident, h.anonOther,
            h.files, peak);
        peakOverBefore_ = std::max(peakOverBefore_, lastRss_ > 0 ? peak / lastRss_ : 0);
        lastRss_ = rss;
        lastInUseLessStores_ = h.inUse - stores;
        lastFreeResident_ = h.resident - h.inUse;
        return rss - stores;
    }
    // The highest peak of an interval over the resident set at its start.
    double worstIntervalPeakOver() const { return peakOverBefore_; }
    // Of the last sample: the heap in use less the stores, and the heap's resident free blocks.
    double inUseLessStores() const { return lastInUseLessStores_; }
    double freeResident() const { return lastFreeResident_; }

private:
    const TForm1 &form_;
    const std::chrono::steady_clock::time_point start_;
    FILE *csv_ = nullptr;
    double lastRss_ = 0, peakOverBefore_ = 0;
    double lastInUseLessStores_ = 0, lastFreeResident_ = 0;
};

// The least-squares slope of values over minutes (0 for fewer than two samples).
struct Trend {
    std::vector<double> minutes, values;
    void add(double minute, double value)
    {
        minutes.push_back(minute);
        values.push_back(value);
    }
    double perMinute() const
    {
        const size_t n = minutes.size();
        if (n < 2)
            return 0;
        double mx = 0, my = 0;
        for (size_t i = 0; i < n; ++i) {
            mx += minutes[i] / double(n);
            my += values[i] / double(n);
        }
        double sxy = 0, sxx = 0;
        for (size_t i = 0; i < n; ++i) {
            sxy += (minutes[i] - mx) * (values[i] - my);
            sxx += (minutes[i] - mx) * (minutes[i] - mx);
        }
        return sxx > 0 ? sxy / sxx : 0;
    }
};

vtbench::Timing longSession()
{
    const int minutes = settingOr("VT_BENCH_SESSION_MINUTES", 15);
    const int pageSeconds = settingOr("VT_BENCH_PAGE_SECONDS", 20);
    const int sampleSeconds = settingOr("VT_BENCH_SAMPLE_SECONDS", 10);
    std::map<std::string, double> figures;
    vtbench::Timing t = signedInTerminal([&](TForm1 &form) {
        settled();
        SessionLog log(form);
        const double signedIn = log.sample("signin");
        double afterRound = 0, least = 1e18, most = 0;
        // From the first round of the pages on: the resident set less the stores, and its two
        // parts in the heap (in use less the stores, free blocks resident).
        Trend lessTrend, inUseTrend, freeTrend;
        double nextSample = log.seconds() + sampleSeconds;
        // A reload or a supplement: its peak over the resident set before it (read by its own
        // high-water mark, so the samples' interval peak starts again after it).
        const auto measured = [&](const char *name, const std::function<void()> &step) {
            log.sample(std::string("before_") + name);
            const double before = residentMiB();
            vtbench::resetPeakResident();
            step();
            const double peak = vtbench::peakResidentKiB() / 1024.0;
            settled();
            figures[std::string(name) + "_before_MiB"] = before;
            figures[std::string(name) + "_peak_MiB"] = peak;
            figures[std::string(name) + "_peak_over_before"] = before > 0 ? peak / before : 0;
            std::fprintf(stderr, "%s: peak %.1f MiB over %.1f MiB before (x%.3f)\n", name, peak, before, peak / before);
            log.sample(std::string("after_") + name);
        };
        bool supplemented = false, reloaded = false;
        const double end = minutes * 60.0;
        for (size_t visit = 0; log.seconds() < end; ++visit) {
            const vtbench::PageOpener &page = vtbench::kPages[visit % std::size(vtbench::kPages)];
            if (!vtbench::openPage(form, page))
                std::fprintf(stderr, "page %s: no way to it\n", page.label);
            const double leave = std::min(end, log.seconds() + pageSeconds);
            while (log.seconds() < leave) {
                spin(std::max(1, int(std::min(leave, nextSample) - log.seconds())) * 1000);
                if (log.seconds() >= nextSample) {
                    const double less = log.sample(page.label);
                    nextSample += sampleSeconds;
                    if (afterRound > 0) {
                        least = std::min(least, less);
                        most = std::max(most, less);
                        const double minute = log.seconds() / 60;
                        lessTrend.add(minute, less);
                        inUseTrend.add(minute, log.inUseLessStores());
                        freeTrend.add(minute, log.freeResident());
                    }
                }
            }
            if (visit + 1 == std::size(vtbench::kPages)) {
                // Every page has been opened once: its views are made, from here on the line is flat.
                afterRound = log.sample("every_page_opened");
                least = most = afterRound;
            }
            if (!supplemented && log.seconds() >= end / 3) {
                measured("supplement_min1", [&] { supplement(form, "min1"); });
                supplemented = true;
            }
            if (!reloaded && log.seconds() >= end * 2 / 3) {
                measured("bars_reload", [&] { reloadKinds(form, {"min1", "min3", "min5", "min15"}); });
                reloaded = true;
            }
        }
        const double last = log.sample("end");
        figures["signin_rss_less_stores_MiB"] = signedIn;
        figures["pages_rss_less_stores_MiB"] = afterRound;
        figures["end_rss_less_stores_MiB"] = last;
        figures["drift_MiB"] = last - afterRound;
        figures["range_MiB"] = most - least;
        figures["slope_MiB_per_min"] = lessTrend.perMinute();
        figures["in_use_less_stores_slope_MiB_per_min"] = inUseTrend.perMinute();
        figures["free_resident_slope_MiB_per_min"] = freeTrend.perMinute();
        figures["minutes"] = minutes;
        figures["worst_interval_peak_over_before"] = log.worstIntervalPeakOver();
    });
    t.counters.insert(figures.begin(), figures.end());
    return t;
}

// ---- The anchor: the same day as a textbook program lives it ---------------------------------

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
    std::map<std::string, vtbench::Book> market;
    const auto load = [&](const std::string &kind, double share = 1) {
        const auto body = http.HttpGetStream("http://" + host + "/userdata/bc/" + kind + "_all.cps");
        vtbench::Book book = vtbench::parseBook(body ? vtbench::zlibInflate(*body) : std::string(), share);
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
        bytes += vtbench::bookBytes(book);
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
    // The terminal's allocator settings; the textbook program has the C library's.
    const vtbench::TerminalEntry entry(argc, argv, {.tuneHeap = !isAnchorChild(argc, argv)});
    std::unique_ptr<QTemporaryDir> written;
    dataRoot() = vtbench::demo4x4Root(written);
    if (dataRoot().empty())
        return 1;
    vtbench::firstRuns()["TradingDay"] = tradingDay;
    vtbench::firstRuns()["TradingDay/textbook"] = textbookDay;
    vtbench::addFirstRun("LongSession", longSession, {}, 1);
    benchmark::AddCustomContext("data_root", dataRoot());
    benchmark::RegisterBenchmark("TradingDay/first_run_vs_textbook", TradingDay)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    return vtbench::runBenchmarks(argc, argv);
}
