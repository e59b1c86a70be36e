#pragma once
// What the benches that run the whole terminal share: an X server of their own with a window
// manager, the demo data set with the local data server started as a process of its own on it
// (its memory is not the terminal's), a copy of the demo user database whose server row points at
// it, and the sign-in a user makes through the login dialog the main window's login step shows.
#include "account/Login.h"
#include "app/Terminal.h"
#include "bench/benchmain.h"
#include "common/Scopedlock.h"
#include "platform/Heap.h"
#include "platform/VtApplication.h"
#include "platform/WorkerThread.h"
#include "shell/Main.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <optional>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vtbench {

// Starts vt-dataserver on root (extra: --live and the like) and points the user database dbFile
// at it; userDbIni gets the settings file the terminal's wiring reads (VT_USERDB_INI). The
// server ends with the process that started it: a first_run child leaves by _Exit, past every
// destructor, and a live market would go on rewriting the files.
// fileHost, when given, gets the server's HTTP host and port ("127.0.0.1:port"), as the file hosts
// of the user database name it. readyMs: how long the server may take to answer (a market moved
// to a start minute rebuilds its bulk files first).
inline bool startDemoServer(QProcess &server, const QString &root, const QString &dbFile, const QStringList &extra,
                            QString &userDbIni, QString *fileHost = nullptr, int readyMs = 20000)
{
    const QString tools = QCoreApplication::applicationDirPath() + "/../tools/";
    server.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    server.start(tools + "dataserver/vt-dataserver",
                 QStringList{"--root", root, "--http-port", "0", "--tcp-port", "0", "--udp-port", "0"} + extra);
    if (!server.waitForReadyRead(readyMs))
        return false;
    const QString line = QString::fromUtf8(server.readAllStandardOutput());
    const auto m = QRegularExpression("http (\\d+) tcp (\\d+) udp (\\d+)").match(line);
    if (!m.hasMatch())
        return false;
    if (fileHost)
        *fileHost = QStringLiteral("127.0.0.1:") + m.captured(1);
    {
        QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "bench-setup");
        d.setDatabaseName(dbFile);
        if (!d.open())
            return false;
        QSqlQuery q(d);
        q.exec(QString("UPDATE glo_info SET urlstr = '127.0.0.1:%1', ipstr = '127.0.0.1:%2:%3'")
                   .arg(m.captured(1), m.captured(3), m.captured(2)));
    }
    QSqlDatabase::removeDatabase("bench-setup");
    QFile ini(QFileInfo(dbFile).absolutePath() + "/userdb.ini");
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    ini.write("[userdb]\ndriver=sqlite\ndatabase=" + QFileInfo(dbFile).fileName().toUtf8() + "\n");
    userDbIni = ini.fileName();
    return true;
}

// Notes the first paint of a widget; the loop that waits for it returns after the paint is done.
struct PaintWatch : QObject {
    QWidget *watched = nullptr;
    bool painted = false;
    std::function<void()> onFirstPaint;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == watched && e->type() == QEvent::Paint && !painted) {
            painted = true;
            if (onFirstPaint)
                QTimer::singleShot(0, this, onFirstPaint); // after this paint
        }
        return false;
    }
};

// Runs the main window's login step (FormCreate, which shows the login dialog modally): once the
// dialog has painted and sat idle for typingMs, as while a user types, the demo user's entries
// and the click; clicked runs just before the click, afterClick once its handler has returned.
// True when the sign-in reached the main window.
inline bool signInThroughDialog(TForm1 &form, int typingMs, const std::function<void()> &clicked = {},
                                const std::function<void()> &afterClick = {})
{
    PaintWatch dialogWatch;
    QTimer finder;
    finder.setInterval(1);
    QObject::connect(&finder, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<TFrm_Login *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        finder.stop();
        dialogWatch.watched = dialog;
        dialogWatch.onFirstPaint = [&, dialog] {
            QTimer::singleShot(typingMs, dialog, [&, dialog] {
                dialog->Edit_UserName->setText("demo");
                dialog->Edit_Password->setText("demo8888");
                dialog->CheckBox_FX->setChecked(true);
                if (clicked)
                    clicked();
                dialog->Button_LoginClick();
                if (afterClick)
                    afterClick();
            });
        };
        dialog->installEventFilter(&dialogWatch);
        dialog->update();
    });
    finder.start();
    const bool signedIn = form.FormCreate();
    finder.stop();
    return signedIn;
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
        std::string name = ":"; // appended, not ":" + text: that sum gives GCC 12 a false overlap warning
        name.append(number, 0, number.find('\n'));
        qputenv("DISPLAY", name.c_str());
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
    QString fileHost;  // the server's HTTP host and port, where the sign-in downloads its files
    QProcess server;
    bool ok = false;

    bool startServer(const QString &dbFile, const QStringList &extra)
    {
        return vtbench::startDemoServer(server, root, dbFile, extra, userDbIni, &fileHost);
    }

    // rootEnv names the root written by the parent for the fresh processes; scale, when given,
    // takes the place of VT_BENCH_DEMODATA's arguments (a site of its own at another size).
    explicit DemoSite(const char *rootEnv = "VT_BENCH_DEMO_ROOT", const QStringList &scale = {})
    {
        if (const QByteArray parent = qgetenv(rootEnv); !parent.isEmpty()) {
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
        demoArgs += !scale.isEmpty()
                        ? scale
                        : QString::fromUtf8(qgetenv("VT_BENCH_DEMODATA")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (QProcess::execute(tools + "demodata/vt-demodata", demoArgs) != 0)
            return;
        if (!startServer(root + "/userdb.sqlite", {}))
            return;
        // The signal pictures are read relative to the working folder.
        QFile::link(QStringLiteral(VT_SOURCE_DIR "/img"), root + "/img");
        qputenv(rootEnv, root.toUtf8());
        ok = true;
    }
    ~DemoSite()
    {
        server.kill();
        server.waitForFinished(3000);
    }
};

// The main window's refresh threads stopped, as its close stops them, before it is taken down.
inline void stopRefreshThreads(TForm1 &form)
{
    for (auto *flag : {&form.BcRunning, &form.KeepNewRunning, &form.GxRunning, &form.ZxRunning})
        *flag = false;
    for (auto *t : {form.IdThread_BC.get(), form.IdThread_KeepNew.get(), form.IdThread_GX.get(), form.IdThread_ZX.get()})
        if (t)
            t->TerminateAndWait();
}

// Runs the event loop for ms (the hand-overs of the terminal's threads are served meanwhile),
// calling everySecond, when given, once a second.
inline void spin(int ms, const std::function<void()> &everySecond = {})
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (everySecond)
            everySecond();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        QEventLoop loop;
        const long long wait = std::max<long long>(1, everySecond ? std::min<long long>(1000, left.count()) : left.count());
        QTimer::singleShot(int(wait), &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Runs work on a thread of its own, as the slow refresh runs its reloads, serving the event loop
// until it ends.
inline void onWorker(const std::function<void()> &work)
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

// The program's entry as far as its main window, for the benches that run the terminal whole, in
// the entry's order: the allocator settings, the lock table, the screen, the environment Qt reads,
// the application object, the idle heap trim, the terminal's set-up and its views.
struct TerminalEntryOptions {
    bool tuneHeap = true;     // false: a child standing for another program keeps the C library's allocator
    bool ownDisplay = false;  // an X server of the bench's own (DemoDisplay), which its fresh processes inherit
    bool idleHeapTrim = true; // the entry's trim of the heap's top after a minute without input
};

class TerminalEntry {
public:
    TerminalEntry(int &argc, char **argv, TerminalEntryOptions options = {})
        : before_(display_, argc, argv, options), app_(argc, argv)
    {
        if (options.idleHeapTrim)
            heapTrim_.emplace();
        vt::SetUpTerminalApplication();
        vt::RegisterTerminalViews();
    }

private:
    // What comes before the application object: the allocator settings (before anything else
    // allocates), the lock table, then the screen: the bench's display where asked for (not in a
    // fresh process, which inherits the parent's), else offscreen unless the caller chose a
    // platform; then the environment the entry sets.
    struct Before {
        Before(DemoDisplay &display, int argc, char **argv, const TerminalEntryOptions &options)
        {
            if (options.tuneHeap)
                vt::tuneHeap();
            InitGlobalLocks();
            const bool own = options.ownDisplay && !isFirstRunChild(argc, argv) && display.start();
            if (!own && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            vt::SetTerminalEnvironment();
        }
    };

    DemoDisplay display_; // allocates nothing until it is started; ends after the application
    Before before_;
    vt::VtApplication app_;
    std::optional<vt::IdleHeapTrim> heapTrim_;
};

} // namespace vtbench
