// The bar requests ("KCODE_MIN__" on the new-bar client) a signed-in terminal sends to settle the
// bars its incremental file passed, at the size of a 4x4 market (the demo data with four times the
// contracts and four times the days), against the local data server on loopback with its live
// market (a market minute every 3 s, twenty times the exchanges' pace), as the terminal runs: the
// sign-in through the login dialog, then its refresh threads on their own. The market starts at
// 14:40, so the day session closes into the night soon after the sign-in. Phases, in this order:
//   session_close  the minutes after the sign-in, the day session's close into the night;
//   idle           night minutes with no view on screen;
//   on_screen      a K-line's four periods of one contract and a panorama page's 28 contracts
//                  of one period on screen (marked every second, as their workers mark them);
//   bar_reload     the slow refresh's reload of the four intraday periods, and the minutes after;
//   supplement     a 1-minute supplement of the 补充数据 menu, and the minutes after.
// Each phase's figure is its requests a minute ("PHASE.requests_per_min"), beside the market's own
// minutes it spanned. Two server modes, each a fresh process on the terminal's allocator settings
// (vt::tuneHeap): the default file (each contract's newest bar and the one before it, which
// settles every bar a fetch a minute saw) and --live-new-bars 1 (only the running bars of the
// contracts that traded: a server that settles nothing). The anchor is the old commit built and
// run by turns (the report names it). The data root: bench/demo4x4.h.
#include "account/Accountservices.h"
#include "app/Terminal.h"
#include "data/MainData.h"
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

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

std::string &dataRoot()
{
    static std::string root;
    return root;
}


using vtbench::onWorker;
using vtbench::spin;

// The requests of each phase: the count the new-bar client sent over the phase's minutes.
struct Phases {
    const TForm1 &form;
    std::map<std::string, double> counters;
    int index = 0;
    void run(const char *name, int seconds, const std::function<void()> &start = {},
             const std::function<void()> &everySecond = {})
    {
        const uint64_t before = form.NewBarSettling.Requests.load();
        const auto t0 = std::chrono::steady_clock::now();
        if (start)
            start();
        spin(seconds * 1000, everySecond);
        const double minutes = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 60;
        const double requests = double(form.NewBarSettling.Requests.load() - before);
        char key[64];
        std::snprintf(key, sizeof key, "%d_%s", ++index, name);
        counters[std::string(key) + ".requests_per_min"] = requests / minutes;
        counters[std::string(key) + ".requests"] = requests;
        std::fprintf(stderr, "%-20s %8.0f requests in %5.2f min: %8.1f a minute\n", key, requests, minutes,
                     requests / minutes);
    }
};

vtbench::Timing settleDay(const QStringList &serverMode)
{
    vtbench::Timing t;
    QTemporaryDir dir;
    QProcess server;
    QString userDbIni;
    const QString root = QString::fromStdString(dataRoot());
    const QString db = dir.filePath("userdb.sqlite");
    if (!QFile::copy(root + "/userdb.sqlite", db) ||
        !vtbench::startDemoServer(server, root, db, QStringList{"--live", "--live-from", "1440"} + serverMode,
                                  userDbIni, nullptr, 300000)) {
        std::fprintf(stderr, "no data server\n");
        return t;
    }
    QDir::setCurrent(root);
    QDir().mkpath(dir.filePath("cfg"));
    vt::setSettingsFolder(dir.filePath("cfg") + "/");
    vt::setErrorLogPath(dir.filePath("error.log").toStdString());
    qputenv("VT_USERDB_INI", userDbIni.toUtf8());
    std::map<std::string, double> figures;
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
        Phases phases{form, {}};
        phases.run("session_close", 120);
        phases.run("idle", 180);
        // What a K-line page and a panorama page would mark: the K-line's contract's four periods
        // and 28 contracts' 3-minute series.
        std::vector<std::pair<std::string, std::string>> shown;
        for (size_t i = 0; i < form.ContractCodeList.size() && i < 28; ++i)
            shown.emplace_back(form.ContractCodeList[i], "min3");
        if (!form.ContractCodeList.empty())
            for (const char *p : {"min1", "min5", "min15"})
                shown.emplace_back(form.ContractCodeList.front(), p);
        phases.run("on_screen", 180, {}, [&] {
            for (const auto &[code, period] : shown)
                form.SeriesOnScreen.Showing(code, period);
        });
        const TSlowRefreshSteps &slow = RefreshServices(form).SlowSteps;
        phases.run("bar_reload", 120, [&] {
            onWorker([&] {
                for (const char *kind : {"min1", "min3", "min5", "min15"})
                    slow.InitialBC(kind);
            });
        });
        phases.run("supplement", 120, [&] {
            std::optional<bool> outcome;
            StartSupplement(form, "min1", [&](bool ok) { outcome = ok; });
            while (!outcome)
                spin(20);
        });
        figures = phases.counters;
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

void SettleRequests(benchmark::State &state, const std::string &child)
{
    std::map<std::string, double> figures;
    for (auto _ : state) {
        const vtbench::ChildFigure a = vtbench::runFreshProcess(child);
        if (a.seconds < 0) {
            state.SkipWithError("the fresh process failed");
            return;
        }
        state.SetIterationTime(a.seconds);
        figures = a.counters;
    }
    for (const auto &[key, value] : figures)
        if (key.find("requests") != std::string::npos)
            state.counters[key] = value;
}

} // namespace

int main(int argc, char **argv)
{
    const vtbench::TerminalEntry entry(argc, argv);
    std::unique_ptr<QTemporaryDir> written;
    dataRoot() = vtbench::demo4x4Root(written);
    if (dataRoot().empty())
        return 1;
    vtbench::firstRuns()["SettleRequests/demo_server"] = [] { return settleDay({}); };
    vtbench::firstRuns()["SettleRequests/live_new_bars_1"] = [] { return settleDay({"--live-new-bars", "1"}); };
    benchmark::AddCustomContext("data_root", dataRoot());
    for (const char *mode : {"demo_server", "live_new_bars_1"}) {
        const std::string child = std::string("SettleRequests/") + mode;
        benchmark::RegisterBenchmark(("SettleRequests/" + std::string(mode)).c_str(),
                                     [child](benchmark::State &s) { SettleRequests(s, child); })
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    return vtbench::runBenchmarks(argc, argv);
}
