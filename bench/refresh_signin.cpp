// Sign-in, from the press of the login button to the main window painted on screen, the path a
// user takes and the scripted tour measures: the program's own set-up (app/Terminal.h:
// application, registered views, wiring), the login dialog shown by the main window's own login
// step and left idle for a moment as while the user types, the credential check, the staged
// start-up with every bulk stage, the derived periods and index sets, the thread starts, the side
// panel docked, the main window shown, and the end of its first repaint as the tour's paint clock
// has it (app/PaintClock.h). Under a real X server with a window manager when Xvfb is installed
// (else offscreen). The first_run figure is a fresh process per sign-in against a fresh data
// server of its own with the live market running, whose first replies it meets cold, as the
// tour's terminal does; the warm figure signs in again and again in one process against one
// server.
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

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// An X server of the bench's own with a window manager, as the tour runs the terminal: started
// before the application when the caller chose no platform and Xvfb is installed; the fresh
// processes of the first_run figures inherit it.
struct DemoDisplay {
    pid_t xvfb = -1, wm = -1;

    static pid_t spawn(const std::string &program, const std::vector<std::string> &args, int keepFd = -1)
    {
        const pid_t pid = fork();
        if (pid != 0)
            return pid;
        std::vector<char *> argv{const_cast<char *>(program.c_str())};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keepFd)
                close(fd);
        if (FILE *null = std::freopen("/dev/null", "w", stderr))
            (void)null;
        execv(program.c_str(), argv.data());
        _exit(127);
    }

    bool start()
    {
        if (!qgetenv("QT_QPA_PLATFORM").isEmpty())
            return false;
        const QString xvfbPath = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfbPath.isEmpty())
            return false;
        int fd[2];
        if (pipe(fd) != 0)
            return false;
        xvfb = spawn(xvfbPath.toStdString(),
                     {"-displayfd", std::to_string(fd[1]), "-screen", "0", "1600x900x24", "-nolisten", "tcp", "-noreset"},
                     fd[1]);
        close(fd[1]);
        std::string number;
        pollfd p{fd[0], POLLIN, 0};
        char c = 0;
        while (number.find('\n') == std::string::npos && poll(&p, 1, 20000) > 0 && read(fd[0], &c, 1) == 1)
            number += c;
        close(fd[0]);
        if (number.find('\n') == std::string::npos)
            return false;
        qputenv("DISPLAY", (":" + number.substr(0, number.find('\n'))).c_str());
        qputenv("QT_QPA_PLATFORM", "xcb");
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (!openbox.isEmpty()) {
            wm = spawn(openbox.toStdString(), {"--sm-disable"});
            usleep(500 * 1000); // it takes the screen before the first window maps
        }
        return true;
    }
    ~DemoDisplay()
    {
        for (pid_t pid : {wm, xvfb})
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
    }
};

// The demo data set and a data server on loopback; the user database's server row points at it.
// The parent writes the data once; a first_run child starts a fresh server of its own on the
// same data, with a copy of the user database pointing at that server.
struct DemoSite {
    QTemporaryDir dir;
    QString root;
    QString userDbIni; // the user-database settings the sign-in reads
    QProcess server;
    bool ok = false;

    bool startServer(const QString &dbFile, const QStringList &extra)
    {
        return vtbench::startDemoServer(server, root, dbFile, extra, userDbIni);
    }

    DemoSite()
    {
        if (const QByteArray parent = qgetenv("VT_BENCH_DEMO_ROOT"); !parent.isEmpty()) {
            root = QString::fromUtf8(parent);
            const QString db = dir.filePath("userdb.sqlite");
            ok = QFile::copy(root + "/userdb.sqlite", db) && startServer(db, {"--live"});
            return;
        }
        const QString tools = QCoreApplication::applicationDirPath() + "/../tools/";
        root = dir.filePath("root");
        // The full demo data set and the first-start settings, as scripts/run writes them;
        // VT_BENCH_DEMODATA adds arguments ("--scale-contracts 4 --scale-days 4": a larger market).
        QStringList demoArgs{"--out", root, "--settings", root + "/cfg"};
        demoArgs += QString::fromUtf8(qgetenv("VT_BENCH_DEMODATA")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (QProcess::execute(tools + "demodata/vt-demodata", demoArgs) != 0)
            return;
        if (!startServer(root + "/userdb.sqlite", {}))
            return;
        // The signal pictures are read relative to the working folder.
        QFile::link(QStringLiteral(VT_SOURCE_DIR "/img"), root + "/img");
        qputenv("VT_BENCH_DEMO_ROOT", root.toUtf8());
        ok = true;
    }
    ~DemoSite()
    {
        server.kill();
        server.waitForFinished(3000);
    }
};

DemoSite *site = nullptr;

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

// What the signed-in terminal holds, read while it still stands.
struct Held {
    double rssMiB = 0, heapMiB = 0;
};

double signInOnce(StageTimes &times, std::string &error, double *contracts = nullptr, double *bars = nullptr,
                  Held *held = nullptr)
{
    QDir::setCurrent(site->root);
    vt::setSettingsFolder(site->root + "/cfg/");
    vt::setErrorLogPath((site->root + "/userdata/error.log").toStdString());
    qputenv("VT_USERDB_INI", site->userDbIni.toUtf8());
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
    const bool signedIn = vtbench::signInThroughDialog(
        form, kTypingMs, [&] { click = Clock::now(); }, [&] { dialogDone = Clock::now(); });
    if (signedIn) {
        // The program goes on into its event loop, which paints the main window first.
        QElapsedTimer waited;
        waited.start();
        while (paints.times(QStringLiteral("Form1")).first == 0 && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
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

    for (auto *flag : {&form.BcRunning, &form.KeepNewRunning, &form.GxRunning, &form.ZxRunning})
        *flag = false;
    for (auto *t : {form.IdThread_BC.get(), form.IdThread_KeepNew.get(), form.IdThread_GX.get(), form.IdThread_ZX.get()})
        if (t)
            t->TerminateAndWait();
    if (bars)
        *bars = barsHeld(form);
    return std::chrono::duration<double>(end - click).count();
}

void SignInToMainWindow(benchmark::State &state)
{
    if (!site || !site->ok) {
        state.SkipWithError("demo data or vt-dataserver not available (build tools first)");
        return;
    }
    StageTimes times;
    for (auto _ : state) {
        std::string error;
        double contracts = 0;
        state.SetIterationTime(signInOnce(times, error, &contracts));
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
const bool firstRunAdded = [] {
    vtbench::addFirstRun("SignInToMainWindow", [] {
        // A user's sign-in meets memory the system has had back for a while. Children started one
        // after the other took the pages the one before had just given up, which a virtual
        // machine's host still backs: a 4x market signed in 0.3-0.4 s faster than after a pause,
        // and faster than the tour's terminal. The pause comes before anything is set up.
        std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
        StageTimes times;
        std::string error;
        const double cpu0 = vtbench::processCpuSeconds();
        vtbench::Timing t;
        double bars = 0;
        Held held;
        t.wall = signInOnce(times, error, nullptr, &bars, &held);
        t.cpu = vtbench::processCpuSeconds() - cpu0; // the thread stops after the click included
        if (!error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(1);
        }
        t.counters = times.ms;
        t.counters["bars_M"] = bars / 1e6;
        if (bars > 0)
            t.counters["peak_B/bar"] = vtbench::peakResidentKiB() * 1024.0 / bars;
        // Beside the tour's resident figure after sign-in: the resident set of the signed-in
        // terminal, and the live heap inside it (under the sanitizers the heap figure is the
        // sanitizer's and means nothing).
        t.counters["rss_MiB"] = held.rssMiB;
        t.counters["heap_MiB"] = held.heapMiB;
        return t;
    });
    return true;
}();

} // namespace

int main(int argc, char **argv)
{
    vt::tuneHeap(); // the terminal's allocator settings, nothing more
    // The display first: the application connects to it when it is made.
    DemoDisplay display;
    if (!vtbench::isFirstRunChild(argc, argv) && !display.start() && qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    InitGlobalLocks();
    // What the program's entry sets up before its main window, in the same order.
    vt::VtApplication app(argc, argv);
    vt::SetUpTerminalApplication();
    vt::RegisterTerminalViews();
    DemoSite demoSite;
    site = &demoSite;
    const int rc = vtbench::runBenchmarks(argc, argv);
    site = nullptr;
    return rc;
}
