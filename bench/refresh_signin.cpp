// Sign-in, from the press of the login button to the main window painted on screen, the path a
// user takes and the scripted tour measures: the program's own set-up (app/Terminal.h:
// application, registered views, wiring), the login dialog shown by the main window's own login
// step and left idle for a moment as while the user types, the credential check, the staged
// start-up with every bulk stage, the derived periods and index sets, the thread starts, the side
// panel docked, the main window shown, and the end of its first repaint as the tour's paint clock
// has it (app/PaintClock.h). Under a real X server with a window manager when Xvfb is installed
// (else offscreen). The first_run figures are a fresh process per sign-in against a fresh data
// server of its own with the live market running, whose first replies it meets cold, as the
// tour's terminal does, on the demo market (1x) and on one of four times its contracts and days
// (4x4, about 1 GB of text), each by turns with its outside anchor: the plain download of the same
// bulk files from the same server, one after the other, each inflated whole by the fastest
// inflater here (ISA-L's, else zlib's) in a fresh process of its own. Their wall and CPU times
// (cpu_ms) run from the click to the main window's first paint; cpu_whole_ms is the whole
// process's from before the main window is made to after its threads are stopped. The warm
// figure signs in again and again in one process against one server.
#include "account/Accountservices.h"
#include "account/Login.h"
#include "app/PaintClock.h"
#include "app/Terminal.h"
#include "common/Scopedlock.h"
#include "platform/AppPaths.h"
#include "platform/ErrorLog.h"
#include "platform/Heap.h"
#include "platform/VtApplication.h"
#include "shell/Main.h"
#include "bench/benchmain.h"
#include "bench/demosite.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#if __has_include(<isa-l/igzip_lib.h>)
#include <isa-l/igzip_lib.h>
#define VT_BENCH_ISAL 1
#else
#include "bench/zlibanchor.h"
#endif

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The two markets the figures sign in on, each written once by the parent (and named to its fresh
// processes) when a figure first needs it.
enum class Market { Demo, FourByFour };
std::unique_ptr<vtbench::DemoSite> *sites = nullptr; // two, made in main

vtbench::DemoSite &siteOf(Market market)
{
    std::unique_ptr<vtbench::DemoSite> &site = sites[int(market)];
    if (!site)
        site = market == Market::Demo
                   ? std::make_unique<vtbench::DemoSite>()
                   : std::make_unique<vtbench::DemoSite>("VT_BENCH_DEMO_ROOT_4X4",
                                                         QStringList{"--scale-contracts", "4", "--scale-days", "4"});
    return *site;
}

// Per-stage times (ms). Bulk stages and derived periods may run on several threads at once:
// GROUP.wall is the time from the first start to the last end of a group's calls.
struct StageTimes {
    std::mutex lock;
    std::map<std::string, double> ms;
    std::map<std::string, std::pair<Clock::time_point, Clock::time_point>> spans;

    void add(const std::string &name, Clock::time_point t0, Clock::time_point t1, const std::string &group = {})
    {
        std::lock_guard<std::mutex> g(lock);
        ms[name] += msBetween(t0, t1);
        if (group.empty())
            return;
        auto [it, added] = spans.try_emplace(group, t0, t1);
        if (!added)
            it->second = {std::min(it->second.first, t0), std::max(it->second.second, t1)};
    }
    // Adds the groups' spans of one sign-in.
    void closeGroups()
    {
        for (const auto &[group, span] : spans)
            ms[group + ".wall"] += msBetween(span.first, span.second);
        spans.clear();
    }
};

// How long the login dialog sits idle before the press: about what typing a name and a password
// takes (the tour waits two seconds for the window manager, then types).
constexpr int kTypingMs = 1500;

// One sign-in: the main window's login step shows the dialog; once it has painted, the user's
// entries and the click. Seconds from the click to the end of the main window's first paint; the
// stage times are added to times. An error message from the sign-in is put in error.
// The bars the stores hold after a sign-in: every period of every contract and index, and the
// ostrel, trader-class and top-ten series; the yardstick of peak resident bytes per bar.
double barsHeld(const TForm1 &form)
{
    double bars = 0;
    auto addBars = [&bars](const TBarStore &store, int lock) {
        TScopedLock held(lock);
        for (const auto &[code, periods] : store)
            for (const auto &[period, series] : periods)
                bars += double(series.size());
    };
    addBars(form.BarStore, 0);
    addBars(form.IndexBarStore, 3);
    {
        TScopedLock held(1);
        for (const auto &[code, series] : form.OsrStore)
            bars += double(series.size());
    }
    std::lock_guard<std::mutex> f(form.FullsxStoreLock);
    for (const auto &[code, series] : form.FullsxStore)
        bars += double(series.size());
    std::lock_guard<std::mutex> c(form.Cc10StoreLock);
    for (const auto &[code, series] : form.Cc10Store)
        bars += double(series.size());
    return bars;
}

// What the signed-in terminal holds, read while it still stands, and what the process spent from
// the click to the main window's first paint (its threads together).
struct Held {
    double rssMiB = 0, heapMiB = 0;
    double cpuSeconds = 0, kernelMs = 0, faults = 0;
};

double signInOnce(vtbench::DemoSite &site, StageTimes &times, std::string &error, double *contracts = nullptr,
                  double *bars = nullptr, Held *held = nullptr)
{
    QDir::setCurrent(site.root);
    vt::setSettingsFolder(site.root + "/cfg/");
    vt::setErrorLogPath((site.root + "/userdata/error.log").toStdString());
    qputenv("VT_USERDB_INI", site.userDbIni.toUtf8());
    TForm1 form;
    vt::WireTerminal(form);
    TAccountServices &svc = AccountServices(form);
    svc.Message = [&](const QString &text) { error = text.toStdString(); };
    svc.ExitProgram = [](int) {};

    const auto timed = [&times](const std::string &name, auto &&call, const char *group = "") {
        const auto t0 = Clock::now();
        call();
        times.add(name, t0, Clock::now(), group);
    };
    TStartupSteps &steps = svc.Steps;
    Clock::time_point click{}, dialogDone{}, end{};
    // From the click to the first data step: the credential check and the session token.
    steps.DownloadCodeTable = [&times, &click, inner = steps.DownloadCodeTable](TForm1 &f) {
        times.add("signin", click, Clock::now());
        if (inner)
            inner(f);
    };
    const std::pair<std::function<void(TForm1 &)> *, const char *> plain[] = {
        {&steps.DownloadCodeTable, "codes.fetch"}, {&steps.LoadCodeTable, "codes.load"},
        {&steps.LoadSectorDefs, "sectors"},        {&steps.LoadYlzcTable, "ylzc"},
        {&steps.LoadLayoutSettings, "sidepanel"},  {&svc.StartSlowRefresh, "thread.slow"},
        {&svc.StartFastRefresh, "thread.fast"}};
    for (const auto &[step, name] : plain)
        if (*step)
            *step = [timed, inner = *step, name = std::string(name)](TForm1 &f) { timed(name, [&] { inner(f); }); };
    steps.InitialBC = [timed, inner = steps.InitialBC](TForm1 &f, const std::string &kind) {
        timed(
            "bc." + kind, [&] { inner(f, kind); }, "bc");
    };
    steps.BuildMergedPeriods = [timed, inner = steps.BuildMergedPeriods](TForm1 &f, const std::string &kind) {
        timed(
            "merge." + kind, [&] { inner(f, kind); }, "merge");
    };
    steps.BuildIndexDataSets = [timed, inner = steps.BuildIndexDataSets](TForm1 &f, const std::string &kind) {
        timed(
            "index", [&] { inner(f, kind); }, "index");
    };

    // The end: the main window's first repaint done and flushed, by the clock the tour reads.
    vt::TPaintClock paints;
    paints.watch(QStringLiteral("Form1"));
    // The click, once the dialog the login step shows has painted and sat idle for as long as a
    // user takes to type (what the program does meanwhile is not the sign-in's time).
    double cpuAtClick = 0;
    rusage useAtClick{}, useAtPaint{};
    const bool signedIn = vtbench::signInThroughDialog(
        form, kTypingMs,
        [&] {
            cpuAtClick = vtbench::processCpuSeconds();
            getrusage(RUSAGE_SELF, &useAtClick);
            click = Clock::now();
        },
        [&] { dialogDone = Clock::now(); });
    if (signedIn) {
        // The program goes on into its event loop, which paints the main window first.
        QElapsedTimer waited;
        waited.start();
        while (paints.times(QStringLiteral("Form1")).first == 0 && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        if (held) {
            held->cpuSeconds = vtbench::processCpuSeconds() - cpuAtClick;
            getrusage(RUSAGE_SELF, &useAtPaint);
            held->kernelMs = (vtbench::seconds(useAtPaint.ru_stime) - vtbench::seconds(useAtClick.ru_stime)) * 1e3;
            held->faults = double(useAtPaint.ru_minflt - useAtClick.ru_minflt);
        }
        const double first = paints.times(QStringLiteral("Form1")).first;
        if (first == 0 && error.empty())
            error = "the main window was not painted";
        end = first > 0 ? Clock::time_point(std::chrono::microseconds(int64_t(first * 1000.0))) : Clock::now();
        times.add("after_dialog", dialogDone, end);
    } else if (error.empty()) {
        error = "the sign-in did not complete";
    }
    times.closeGroups();
    if (contracts)
        *contracts = double(form.ContractCodeList.size());
    if (held && signedIn) {
        // The terminal trims its heap once its window is on screen (a request to its idle-trim
        // thread, which this process has not); the same trim here, then the figures the tour
        // reads after sign-in, before the terminal is taken down.
        vt::trimHeap();
        held->rssMiB = vtbench::residentKiB() / 1024.0;
        held->heapMiB = vtbench::heapInUseMiB();
    }

    vtbench::stopRefreshThreads(form);
    if (bars)
        *bars = barsHeld(form);
    return std::chrono::duration<double>(end - click).count();
}

void SignInToMainWindow(benchmark::State &state)
{
    vtbench::DemoSite &site = siteOf(Market::Demo);
    if (!site.ok) {
        state.SkipWithError("demo data or vt-dataserver not available (build tools first)");
        return;
    }
    StageTimes times;
    for (auto _ : state) {
        std::string error;
        double contracts = 0;
        state.SetIterationTime(signInOnce(site, times, error, &contracts));
        state.counters["contracts"] = contracts;
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    for (const auto &[name, ms] : times.ms)
        state.counters[name] = benchmark::Counter(ms, benchmark::Counter::kAvgIterations);
}
BENCHMARK(SignInToMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The first sign-in of a process: a fresh process per figure against the parent's demo site.
// How long each waits before it signs in (see there).
constexpr int kSettleSeconds = 20;

// A user's sign-in meets memory the system has had back for a while. Children started one after
// the other took the pages the one before had just given up, which a virtual machine's host still
// backs: a 4x market signed in 0.3-0.4 s faster than after a pause, and faster than the tour's
// terminal. The pause comes before anything is set up, in the anchor's processes too.
void settle()
{
    std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
}

vtbench::Timing firstSignIn(Market market)
{
    vtbench::DemoSite &site = siteOf(market);
    if (!site.ok) {
        std::fprintf(stderr, "demo data or vt-dataserver not available\n");
        std::exit(1);
    }
    settle();
    StageTimes times;
    std::string error;
    const double cpu0 = vtbench::processCpuSeconds();
    vtbench::Timing t;
    double bars = 0;
    Held held;
    t.wall = signInOnce(site, times, error, nullptr, &bars, &held);
    const double whole = vtbench::processCpuSeconds() - cpu0; // the dialog and the thread stops included
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    t.cpu = held.cpuSeconds;
    t.counters = times.ms;
    t.counters["cpu_whole_ms"] = whole * 1e3;
    t.counters["kernel_ms"] = held.kernelMs;
    t.counters["work_faults"] = held.faults;
    t.counters["bars_M"] = bars / 1e6;
    if (bars > 0)
        t.counters["peak_B/bar"] = vtbench::peakResidentKiB() * 1024.0 / bars;
    // Beside the tour's resident figure after sign-in: the resident set of the signed-in
    // terminal, and the live heap inside it (under the sanitizers the heap figure is the
    // sanitizer's and means nothing).
    t.counters["rss_MiB"] = held.rssMiB;
    t.counters["heap_MiB"] = held.heapMiB;
    return t;
}

// The anchor's body of one file: libcurl into a string, as a plain program downloads.
size_t appendBody(char *bytes, size_t size, size_t count, void *body)
{
    static_cast<std::string *>(body)->append(bytes, size * count);
    return size * count;
}

// The anchor's inflation of one body, whole: the text's size; 0 when it does not inflate.
size_t inflateWhole(const std::string &body)
{
#ifdef VT_BENCH_ISAL
    // Into a buffer of a few times the body's size, grown as it fills (bulk text is about three
    // times its compressed size), as a program that is handed the whole body does it.
    size_t room = std::max<size_t>(body.size() * 4, size_t(1) << 20);
    std::unique_ptr<char[]> out(new char[room]);
    inflate_state st;
    isal_inflate_init(&st);
    st.crc_flag = ISAL_ZLIB;
    st.next_in = reinterpret_cast<uint8_t *>(const_cast<char *>(body.data()));
    st.avail_in = uint32_t(body.size());
    size_t produced = 0;
    for (;;) {
        st.next_out = reinterpret_cast<uint8_t *>(out.get() + produced);
        st.avail_out = uint32_t(std::min<size_t>(room - produced, UINT32_MAX));
        const size_t before = st.avail_out;
        if (isal_inflate(&st) != ISAL_DECOMP_OK)
            return 0;
        produced += before - st.avail_out;
        if (st.block_state == ISAL_BLOCK_FINISH)
            break;
        if (produced < room && st.avail_in == 0)
            return 0; // cut short
        std::unique_ptr<char[]> larger(new char[room * 2]);
        std::memcpy(larger.get(), out.get(), produced);
        out = std::move(larger);
        room *= 2;
    }
    benchmark::DoNotOptimize(out[produced / 2]);
    return produced;
#else
    return vtbench::zlibInflate(body, 4).size();
#endif
}

// The outside anchor: the same bulk files from the same kind of fresh server, downloaded one
// after the other and each inflated whole, nothing parsed or stored.
vtbench::Timing firstDownloadAndInflate(Market market)
{
    vtbench::DemoSite &site = siteOf(market);
    if (!site.ok) {
        std::fprintf(stderr, "demo data or vt-dataserver not available\n");
        std::exit(1);
    }
    settle();
    double bodyBytes = 0, textBytes = 0;
    bool failed = false;
    vtbench::Timing t = vtbench::timeOnce([&] {
        CURL *curl = curl_easy_init();
        for (const char *kind : {"osr", "min1", "min3", "min5", "min15", "day", "fullsx", "sx10", "cc10"}) {
            const std::string url = "http://" + site.fileHost.toStdString() + "/userdata/bc/" + std::string(kind) + "_all.cps";
            std::string body;
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
            long status = 0;
            failed = failed || curl_easy_perform(curl) != CURLE_OK ||
                     curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200;
            const size_t text = inflateWhole(body);
            failed = failed || text == 0;
            bodyBytes += double(body.size());
            textBytes += double(text);
        }
        curl_easy_cleanup(curl);
    });
    if (failed) {
        std::fprintf(stderr, "a bulk file did not download or inflate\n");
        std::exit(1);
    }
    t.counters["body_MB"] = bodyBytes / 1e6;
    t.counters["text_MB"] = textBytes / 1e6;
    return t;
}

const bool firstRunAdded = [] {
    // Five pairs each: a 4x4 pair takes about a minute with the pauses.
    vtbench::addFirstRunVersus(
        "SignInToMainWindow", [] { return firstSignIn(Market::Demo); }, "DownloadAndInflate",
        [] { return firstDownloadAndInflate(Market::Demo); }, {}, 5);
    vtbench::addFirstRunVersus(
        "SignInToMainWindow4x4", [] { return firstSignIn(Market::FourByFour); }, "DownloadAndInflate4x4",
        [] { return firstDownloadAndInflate(Market::FourByFour); }, {}, 5);
    return true;
}();

} // namespace

int main(int argc, char **argv)
{
    const vtbench::TerminalEntry entry(argc, argv, {.ownDisplay = true, .idleHeapTrim = false});
    std::unique_ptr<vtbench::DemoSite> markets[2]; // written when a figure first needs them
    sites = markets;
    const int rc = vtbench::runBenchmarks(argc, argv);
    sites = nullptr;
    return rc;
}
