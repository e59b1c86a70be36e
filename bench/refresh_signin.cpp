// Sign-in to the main window shown, on the full demo data set served by vt-dataserver on
// loopback: the credential check, the staged start-up with every bulk stage, the derived
// periods and index sets, the thread starts and the showing of the main window.
#include "account/Accounthooks.h"
#include "account/Accountservices.h"
#include "account/Login.h"
#include "common/Scopedlock.h"
#include "platform/AppPaths.h"
#include "platform/ErrorLog.h"
#include "refresh/Refreshthreads.h"
#include "shell/Main.h"
#include "bench/benchmain.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <cstdio>

namespace {

struct DemoSite {
    QTemporaryDir dir;
    QString root, db;
    QProcess server;
    bool ok = false;

    DemoSite()
    {
        // A first-run child signs in against its parent's site, which is already up.
        if (const QByteArray parent = qgetenv("VT_BENCH_DEMO_ROOT"); !parent.isEmpty()) {
            root = QString::fromUtf8(parent);
            db = root + "/userdb.sqlite";
            ok = true;
            return;
        }
        const QString tools = QCoreApplication::applicationDirPath() + "/../tools/";
        root = dir.filePath("root");
        db = root + "/userdb.sqlite";
        // The full demo data set, as scripts/run serves it.
        if (QProcess::execute(tools + "demodata/vt-demodata", {"--out", root}) != 0)
            return;
        server.start(tools + "dataserver/vt-dataserver",
                     {"--root", root, "--http-port", "0", "--tcp-port", "0", "--udp-port", "0"});
        if (!server.waitForReadyRead(20000))
            return;
        const QString line = QString::fromUtf8(server.readAllStandardOutput());
        const auto m = QRegularExpression("http (\\d+) tcp (\\d+) udp (\\d+)").match(line);
        if (!m.hasMatch())
            return;
        {
            QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "bench-setup");
            d.setDatabaseName(db);
            if (!d.open())
                return;
            QSqlQuery q(d);
            q.exec(QString("UPDATE glo_info SET urlstr = '127.0.0.1:%1', ipstr = '127.0.0.1:%2:%3'")
                       .arg(m.captured(1), m.captured(3), m.captured(2)));
        }
        QSqlDatabase::removeDatabase("bench-setup");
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

// One sign-in, click to main window shown; the seconds. The time of each start-up call is added
// to sums (ms). An error message from the sign-in is put in error.
double signInOnce(std::map<std::string, double> &sums, std::string &error, double *contracts = nullptr)
{
    QDir::setCurrent(site->root);
    vt::setSettingsFolder(site->root + "/cfg/");
    vt::setErrorLogPath((site->root + "/error.log").toStdString());
    TForm1 form;
    TUserDbSettings db;
    db.Database = site->db;
    InstallAccountHooks(form, db);
    InstallRefreshHooks(form);
    TAccountServices &svc = AccountServices(form);
    svc.Secrets = std::make_unique<TMemorySecretStore>();
    svc.Message = [&](const QString &text) { error = text.toStdString(); };
    svc.ExitProgram = [](int) {};
    // Time of each start-up call, reported as counters (ms, mean over the iterations).
    const auto timed = [&sums](const std::string &name, auto &&call) {
        const auto t0 = std::chrono::steady_clock::now();
        call();
        sums[name] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    };
    TStartupSteps &steps = svc.Steps;
    for (auto *step : {&steps.DownloadCodeTable, &steps.LoadCodeTable, &steps.LoadYlzcTable, &steps.LoadLayoutSettings})
        *step = [timed, inner = *step, name = step == &steps.DownloadCodeTable ? "codes.fetch"
                                           : step == &steps.LoadCodeTable       ? "codes.load"
                                           : step == &steps.LoadYlzcTable       ? "ylzc"
                                                                                : "sidepanel"](TForm1 &f) {
            timed(name, [&] { inner(f); });
        };
    steps.InitialBC = [timed, inner = steps.InitialBC](TForm1 &f, const std::string &kind) {
        timed("bc." + kind, [&] { inner(f, kind); });
    };
    steps.BuildMergedPeriods = [timed, inner = steps.BuildMergedPeriods](TForm1 &f, const std::string &kind) {
        timed("merge", [&] { inner(f, kind); });
    };
    steps.BuildIndexDataSets = [timed, inner = steps.BuildIndexDataSets](TForm1 &f, const std::string &kind) {
        timed("index", [&] { inner(f, kind); });
    };
    TFrm_Login login(form);
    login.Edit_UserName->setText("demo");
    login.Edit_Password->setText("demo8888");
    login.CheckBox_FX->setChecked(true);

    const auto start = std::chrono::steady_clock::now();
    login.Button_LoginClick();
    const auto end = std::chrono::steady_clock::now();
    if (!form.isVisible() && error.empty())
        error = "the main window was not shown";
    if (contracts)
        *contracts = double(form.ContractCodeList.size());

    for (auto *flag : {&form.BcRunning, &form.KeepNewRunning, &form.GxRunning, &form.ZxRunning})
        *flag = false;
    for (auto *t : {form.IdThread_BC.get(), form.IdThread_KeepNew.get(), form.IdThread_GX.get(),
                    form.IdThread_ZX.get()})
        if (t)
            t->TerminateAndWait();
    return std::chrono::duration<double>(end - start).count();
}

void SignInToMainWindow(benchmark::State &state)
{
    if (!site || !site->ok) {
        state.SkipWithError("demo data or vt-dataserver not available (build tools first)");
        return;
    }
    std::map<std::string, double> sums;
    for (auto _ : state) {
        std::string error;
        double contracts = 0;
        state.SetIterationTime(signInOnce(sums, error, &contracts));
        state.counters["contracts"] = contracts;
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    for (const auto &[name, ms] : sums)
        state.counters[name] = benchmark::Counter(ms, benchmark::Counter::kAvgIterations);
}
BENCHMARK(SignInToMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The first sign-in of a process: a fresh process per figure against the parent's demo site.
const bool firstRunAdded = [] {
    vtbench::addFirstRun("SignInToMainWindow", [] {
        std::map<std::string, double> sums;
        std::string error;
        const double cpu0 = vtbench::processCpuSeconds();
        vtbench::Timing t;
        t.wall = signInOnce(sums, error);
        t.cpu = vtbench::processCpuSeconds() - cpu0; // the thread stops after the click included
        if (!error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(1);
        }
        return t;
    });
    return true;
}();

} // namespace

int main(int argc, char **argv)
{
    vt::tuneHeap(); // the terminal's allocator settings, nothing more
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    InitGlobalLocks();
    DemoSite demoSite;
    site = &demoSite;
    const int rc = vtbench::runBenchmarks(argc, argv);
    site = nullptr;
    return rc;
}
