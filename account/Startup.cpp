#include "account/Startup.h"

#include "account/Accountservices.h"
#include "account/Newsalert.h"
#include "account/Newspoll.h"
#include "account/Sessionheartbeat.h"
#include "common/Codetable.h"
#include "common/Commfun.h"
#include "platform/ErrorLog.h"
#include "platform/Gbk.h"
#include "platform/Heap.h"
#include "platform/SaveFile.h"
#include "platform/Trace.h"
#include "platform/WorkerThread.h"
#include "shell/Main.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

const TStartupStage kBulkStages[11] = {
    {"22% 补充Ostrel数据", "登  录 22%", "osr", 22},
    {"24% 补充1分钟数据", "登  录 24%", "min1", 24},
    {"26% 补充3分钟数据", "登  录 26%", "min3", 26},
    {"28% 补充5分钟数据", "登  录 28%", "min5", 28},
    {"30% 补充15分钟数据", "登  录 30%", "min15", 30},
    {"32% 补充日数据", "登  录 32%", "day", 32},
    {"34% 补充席位数据", "登  录 34%", "fullsx", 34},
    {"36% 补充席位简化钟数据", "登  录 36%", "sx10", 36},
    {"38% 补充持仓简化数据", "登  录 38%", "cc10", 38},
    {"40% 补充Tick数据", "登  录 40%", "tick", 40},
    {"", "", "tick2", 42},
};

namespace {

// A base-data step that fails leaves the saved copies and defaults in use; the start-up goes on.
void guarded(const char *tag, const std::function<void(TForm1 &)> &step, TForm1 &form)
{
    if (!step)
        return;
    try {
        step(form);
    } catch (const std::exception &e) {
        vt::appendErrorLog(std::string(tag) + " ", e); // the step's place and its cause
    } catch (...) {
        vt::appendErrorLog(tag);
    }
}

// Calls that touch separate data, run at once by a few workers. A call may wait for another one
// (its input is then in place); the workers take the calls that may run in their order. The
// start-up waits for them one by one in any order. Leaving the scope (done, stopped, or an
// exception) stops the calls still running, whose pending requests end at once, and waits for all.
class TConcurrentCalls {
public:
    static constexpr size_t kNone = size_t(-1);

    // after[i]: the call that call i waits for, or kNone.
    TConcurrentCalls(std::vector<size_t> after, size_t workers, const std::function<void(size_t)> &call)
        : after_(std::move(after)), taken_(after_.size(), false), done_(after_.size(), false), errors_(after_.size())
    {
        workers = std::min(std::max<size_t>(workers, 1), std::max<size_t>(after_.size(), 1));
        for (size_t w = 0; w < workers; ++w) {
            workers_.push_back(std::make_unique<TWorkerThread>([this, call](TWorkerThread &self) {
                for (size_t i; (i = take(self)) != kNone;)
                    run(call, i);
            }));
            workers_.back()->Start();
        }
    }
    ~TConcurrentCalls()
    {
        for (auto &w : workers_)
            w->Terminate();
        for (auto &w : workers_)
            w->TerminateAndWait();
    }
    TConcurrentCalls(const TConcurrentCalls &) = delete;
    TConcurrentCalls &operator=(const TConcurrentCalls &) = delete;

    // Waits until call i has ended (its exception is raised again here) or owner is stopped
    // (false then).
    bool WaitFor(size_t i, const TWorkerThread &owner)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The owner's stop is not signalled here: a short slice bounds how late it is seen.
        while (!done_[i] && !owner.Terminated())
            ended_.wait_for(lock, std::chrono::milliseconds(10));
        if (owner.Terminated())
            return false;
        if (errors_[i])
            std::rethrow_exception(errors_[i]);
        return true;
    }

private:
    // The first call not yet taken whose wait is over; kNone once every call is taken or the
    // worker is stopped. A call whose awaited call failed still runs: it works on what is there,
    // as it did when the stages ran one after the other.
    size_t take(const TWorkerThread &self)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (self.Terminated())
                return kNone;
            bool waiting = false;
            for (size_t i = 0; i < taken_.size(); ++i) {
                if (taken_[i])
                    continue;
                if (after_[i] != kNone && !done_[after_[i]]) {
                    waiting = true;
                    continue;
                }
                taken_[i] = true;
                return i;
            }
            if (!waiting)
                return kNone;
            ended_.wait_for(lock, std::chrono::milliseconds(10));
        }
    }

    void run(const std::function<void(size_t)> &call, size_t i)
    {
        std::exception_ptr error;
        try {
            call(i);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        done_[i] = true;
        errors_[i] = error;
        ended_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable ended_;
    const std::vector<size_t> after_;
    std::vector<bool> taken_, done_;
    std::vector<std::exception_ptr> errors_;
    std::vector<std::unique_ptr<TWorkerThread>> workers_;
};

} // namespace

QRect MainWindowGeometry(int screenWidth, int screenHeight)
{
    const int w = int(screenWidth * 0.9);
    const int h = int(screenHeight * 0.9);
    return QRect((screenWidth - w) / 2, (screenHeight - h - 30) / 2, w, h);
}

void TokenCheckFailed(TForm1 &form)
{
    ShowMessageText(form, QStringLiteral("令牌验证失败，请重新登录"));
    // One message only: the heartbeat stops with the program.
    form.GxRunning = false;
    EndProgram(form, 9);
}

void StartSessionHeartbeat(TForm1 &form)
{
    TAccountServices &svc = AccountServices(form);
    TSessionHeartbeatConfig config;
    config.Db = svc.Db;
    config.ProductCode = vt::gbkToUtf16(form.ProductCode);
    config.SleepMs = svc.HeartbeatSleepMs;
    TForm1 *f = &form;
    // The session fields are written once by the sign-in, before this thread starts.
    const std::string user = form.UserName, token = form.SessionToken;
    form.IdThread_GX = std::make_unique<TWorkerThread>([f, config, user, token](TWorkerThread &self) {
        RunSessionHeartbeat(
            self, f->GxRunning, config, [user] { return user; }, [token] { return token; }, [f] { TokenCheckFailed(*f); });
    });
    form.GxRunning = true;
    form.IdThread_GX->Start();
}

namespace {

// Runs a step once the main window has been on screen for a moment (its first repaint done and
// flushed), at most two seconds after the call: work the user does not wait for (the news alert's
// window, the heap's trim) then does not put that paint off.
void whenMainWindowOnScreen(TForm1 &form, std::function<void()> step, int triesLeft = 100, bool wasOnScreen = false)
{
    const QWindow *window = form.windowHandle();
    const bool onScreen = window && window->isExposed();
    if (triesLeft > 0 && form.isVisible() && !(onScreen && wasOnScreen)) {
        QTimer::singleShot(20, &form, [&form, step = std::move(step), triesLeft, onScreen]() mutable {
            whenMainWindowOnScreen(form, std::move(step), triesLeft - 1, onScreen);
        });
        return;
    }
    step();
}

} // namespace

void StartNewsPoll(TForm1 &form)
{
    TAccountServices &svc = AccountServices(form);
    TNewsPollConfig config;
    config.Db = svc.Db;
    config.ProductCode = vt::gbkToUtf16(form.ProductCode);
    config.SliceMs = svc.NewsSliceMs;
    config.Slices = svc.NewsSlices;
    TForm1 *f = &form;
    form.IdThread_ZX = std::make_unique<TWorkerThread>([f, config](TWorkerThread &self) {
        RunNewsPoll(self, f->ZxRunning, config, [f](const TNewsSnapshot &s) {
            PublishNews(*f, s);
            // The alert is a window of its own, made and shown once the main window is painted.
            whenMainWindowOnScreen(*f, [f] {
                vt::traceMark("news alert");
                ShowNewsAlert(*f);
            });
        });
    });
    form.ZxRunning = true;
    form.IdThread_ZX->Start();
    if (form.Timer_ZX)
        form.Timer_ZX->start();
}

namespace {

// Said when the code table can be neither downloaded nor read from the saved copy. When it did
// download but could not be saved (saveError), the network is not the cause: the folder and the
// system's reason are.
QString noCodeTableText(int saveError)
{
    if (saveError == 0)
        return QStringLiteral("无法下载合约代码表，本地也没有可读取的代码表（userdata/base/code2023.ini）。\n"
                              "没有代码表，行情和图表都无法使用。请检查网络连接后重新登录。");
    const QString folder = QDir::toNativeSeparators(
        QFileInfo(QString::fromUtf8(CodeTableFile.data(), qsizetype(CodeTableFile.size()))).absolutePath());
    return QStringLiteral("合约代码表已下载，但无法保存到文件夹 %1：%2。\n"
                          "本地也没有可读取的代码表，没有代码表，行情和图表都无法使用。请检查这个文件夹后重新登录。")
        .arg(folder, vt::saveErrorText(saveError));
}

// What stands in the way of a file host's files, in the trader's words; empty for a stop.
QString bulkFailureCause(const TBulkOutcome &o)
{
    const TBulkFailure &f = o.failure;
    if (f.refusedForSize)
        return QStringLiteral("服务器发来的数据文件大得不合常理，未载入");
    switch (f.transfer.fault) {
    case THttpFault::Stopped: return {};
    case THttpFault::Transport: return QStringLiteral("无法连接服务器或连接中断，请检查网络连接");
    case THttpFault::Status:
        return f.transfer.status == 404 || f.transfer.status == 410
                   ? QStringLiteral("服务器上没有这些数据文件")
                   : QStringLiteral("服务器拒绝了请求（HTTP 状态 %1）").arg(f.transfer.status);
    case THttpFault::Redirect:
        return f.transfer.toThisMachine ? QStringLiteral("服务器把请求转到了本机或本地网络的地址，为安全起见没有跟随")
                                        : QStringLiteral("服务器把请求转到了别处，没有跟随");
    case THttpFault::BadReply:
    case THttpFault::Coding: return QStringLiteral("服务器的应答格式不正确");
    case THttpFault::Declined:
    case THttpFault::None: break;
    }
    return QStringLiteral("服务器发来的数据文件不完整或已损坏");
}

// Said when every bulk file of a file host failed to load (none of its files came or could be
// read), naming the host, the cause of the first and what stays empty; empty otherwise. One
// file of a host that fails (a cut statistics file) is the log's alone: the rest is on screen.
QString noMarketFilesText(TAccountServices &svc)
{
    std::lock_guard<std::mutex> hold(svc.BulkOutcomesLock);
    struct Host {
        bool anyLoaded = false, market = false, stats = false;
        const TBulkOutcome *first = nullptr;
    };
    std::map<std::string, Host> hosts;
    for (const TStartupStage &stage : kBulkStages) {
        const auto it = svc.BulkOutcomes.find(stage.Kind);
        if (it == svc.BulkOutcomes.end())
            continue;
        Host &h = hosts[it->second.host];
        const std::string kind = stage.Kind;
        (kind == "fullsx" || kind == "sx10" || kind == "cc10" ? h.stats : h.market) = true;
        h.anyLoaded = h.anyLoaded || it->second.loaded;
        if (!it->second.loaded && !h.first)
            h.first = &it->second;
    }
    QString text;
    for (const auto &[host, h] : hosts) {
        if (h.anyLoaded || !h.first)
            continue;
        const QString cause = bulkFailureCause(*h.first);
        if (cause.isEmpty())
            continue;
        const QString what = h.market && h.stats ? QStringLiteral("行情和统计数据")
                             : h.market          ? QStringLiteral("行情数据")
                                                 : QStringLiteral("席位和持仓统计数据");
        vt::appendErrorLog("<login - button login> 22 no file of " + host + " loaded: " + h.first->failure.cause);
        if (!text.isEmpty())
            text += QStringLiteral("\n");
        text += QStringLiteral("无法从文件服务器 %1 取得%2：%3。").arg(vt::gbkToUtf16(host), what, cause);
    }
    if (!text.isEmpty())
        text += QStringLiteral("\n这些数据在图表和表格中将是空的。请稍后重新登录；如果一直如此，请联系服务商。");
    return text;
}

// Steps 1 to 6: everything that fetches, inflates and parses. They run on a worker so that the
// dialog keeps repainting and can be closed while a stage waits on the network; the stage texts,
// the caption and the bar are handed to the GUI thread in the same order as before.
// False when the start-up cannot go on (no code table); the close of the dialog is told apart by
// its own flag. svc: the window's services, looked up on the GUI thread.
bool runDataStages(TWorkerThread &self, const TStartupProgress &progress, TForm1 &form, TAccountServices &svc)
{
    TStartupSteps &steps = svc.Steps;
    const auto stage = [&](const QString &text, const QString &caption) {
        self.Synchronize([&] { progress.stage(text, caption); });
    };
    const auto bar = [&](int value) { self.Synchronize([&] { progress.bar(value); }); };

    // 1. Base data. A failed code-table download keeps the saved table.
    guarded("<login - button login> 11", steps.DownloadCodeTable, form);
    guarded("<login - button login> 12", steps.LoadCodeTable, form);
    if (steps.LoadCodeTable && form.ContractCount <= 0) {
        // Every store, view and thread is keyed by the contracts of this table: nothing else can
        // work, so say so and stop here; the sign-in can be tried again.
        vt::appendErrorLog("<login - button login> 10 no code table");
        self.Synchronize([&] {
            ShowMessageText(form, noCodeTableText(svc.CodeTableSaveError));
            progress.stagesEnded();
        });
        return false;
    }
    vt::traceMark("start-up: code table");
    guarded("<login - button login> 13", steps.LoadSectorDefs, form);
    guarded("<login - button login> 14", steps.CreateIconSettings, form);
    guarded("<login - button login> 15", steps.LoadIconSettings, form);

    // 2-5. Bulk data sets, the derived periods and the index sets. Each kind is a download of its
    // own into a store of its own (written under that store's lock), so several load at once; the
    // texts and the bar still go through the stages in their order, each bar value once its
    // stage's work has ended. Three workers: the one-minute bars alone take about as long as all
    // the other kinds together, and every further thread inflates and parses into fresh memory of
    // its own, whose first touch is what a cold start-up mostly pays for. A derived period or an
    // index set is built as soon as its source kind is in the store (reading it under the store's
    // lock, as the loads write), so all but the one-minute ones are done while the one-minute bars
    // still load. (A derived build runs under the bar store's lock, so one pair is never shared by
    // several workers: they would only queue for it.)
    form.AllDataProtocol = "HTTP";
    if (self.Terminated())
        return true;
    constexpr size_t bulk = std::size(kBulkStages);
    const auto stageOf = [](const char *kind) {
        size_t i = 0;
        while (i < bulk && std::strcmp(kBulkStages[i].Kind, kind) != 0)
            ++i;
        return i < bulk ? i : TConcurrentCalls::kNone;
    };
    struct Derived {
        const char *source, *pair;
    };
    const Derived derived[] = {{"min1", "m1m2"}, {"min5", "m5m10"}, {"min15", "m15m30"}};
    // Each index set with the bar value after it (0: the bar stays), in the stages' order.
    struct IndexSet {
        const char *kind;
        int bar;
    };
    const IndexSet sets[] = {{"min1", 43},  {"min3", 44},  {"min5", 45},    {"min15", 46},
                             {"day", 47},   {"osr", 48},   {"fullsx", 49},  {"cc10", 50},
                             {"dpmin1", 0}, {"dpmin3", 0}, {"dpmin5", 0},   {"dpmin15", 51},
                             {"dpday", 0},  {"dposr", 0},  {"dpfullsx", 0}, {"dpcc10", 52}};
    constexpr size_t derivedFrom = bulk, setsFrom = bulk + std::size(derived);
    std::vector<size_t> after(bulk, TConcurrentCalls::kNone);
    // A statistics row is never dated after the trading day the market's clock has closed, and
    // that clock is the newest minute of the 1-minute bars: the statistics load once they are in.
    after[stageOf("fullsx")] = after[stageOf("cc10")] = stageOf("min1");
    for (const Derived &d : derived)
        after.push_back(stageOf(d.source));
    for (const IndexSet &set : sets) {
        const std::string kind = set.kind;
        if (kind == "dpfullsx" || kind == "dpcc10") {
            // These republish the statistics map their sector form republishes: one after the other.
            size_t sector = 0;
            while (std::strcmp(sets[sector].kind, set.kind + 2) != 0)
                ++sector;
            after.push_back(setsFrom + sector);
        } else {
            after.push_back(stageOf(kind.rfind("dp", 0) == 0 ? set.kind + 2 : set.kind));
        }
    }
    // The first stage's text is on the dialog before any load starts, so what the dialog shows is
    // always a stage that runs (the earliest one not yet done), never the one before.
    stage(QString::fromUtf8(kBulkStages[0].Text), QString::fromUtf8(kBulkStages[0].Caption));
    // The heap's pages for the series the loads parse are faulted in beside them, as each load
    // says how large its file is (see TBulkBodyLoad): the parsing threads then do not queue on the
    // allocator's lock behind each other's faults. Declared before the loads, it ends after them.
    vt::HeapFaultAhead faultAhead;
    {
        std::lock_guard<std::mutex> hold(svc.BulkOutcomesLock);
        svc.BulkOutcomes.clear();
    }
    TConcurrentCalls work(after, 3, [&](size_t i) {
        if (i < derivedFrom) {
            if (steps.InitialBC)
                steps.InitialBC(form, kBulkStages[i].Kind);
        } else if (i < setsFrom) {
            if (steps.BuildMergedPeriods)
                steps.BuildMergedPeriods(form, derived[i - derivedFrom].pair);
            vt::traceMark(derived[i - derivedFrom].pair);
        } else if (steps.BuildIndexDataSets) {
            steps.BuildIndexDataSets(form, sets[i - setsFrom].kind);
        }
    });
    // While the loads run, this thread reads the reference parameters for the start-up to take
    // after the show. Read there, on the GUI thread, they met the session heartbeat's first stamp,
    // which the heartbeat writes as soon as it starts: the read waited for that write's commit
    // (tens of milliseconds) between the show and the first paint.
    svc.AiParamRows.reset();
    try {
        svc.AiParamRows = TUserDb(svc.Db, vt::gbkToUtf16(form.ProductCode)).readAiParams();
    } catch (...) {
        // read again on the GUI thread, where a failure is logged as it always was
    }
    for (size_t i = 0; i < bulk; ++i) {
        const TStartupStage &s = kBulkStages[i];
        if (*s.Text && i > 0)
            stage(QString::fromUtf8(s.Text), QString::fromUtf8(s.Caption));
        if (!work.WaitFor(i, self))
            return true;
        vt::traceHeap(s.Kind); // with the heap and the resident set: where the sign-in's peak builds up
        bar(s.Bar);
    }
    if (self.Terminated())
        return true;
    // A file host that gave none of its files: the main window would open on an empty market
    // with the cause in the error log alone.
    if (const QString said = noMarketFilesText(svc); !said.isEmpty())
        self.Synchronize([&] { ShowMessageText(form, said); });
    stage(QStringLiteral("43% 计算周期数据"), QStringLiteral("登  录 43%"));
    for (size_t i = derivedFrom; i < setsFrom; ++i)
        if (!work.WaitFor(i, self))
            return true;
    vt::traceHeap("start-up: derived periods");
    bar(43);
    if (self.Terminated())
        return true;
    stage(QStringLiteral("43% 补充大盘数据"), QStringLiteral("登  录 43%"));
    for (size_t i = setsFrom; i < after.size(); ++i) {
        if (!work.WaitFor(i, self))
            return true;
        if (const int value = sets[i - setsFrom].bar)
            bar(value);
    }
    vt::traceHeap("start-up: index sets");

    if (self.Terminated())
        return true;
    // 6. Support and resistance levels.
    guarded("<login - button login> 16", steps.LoadYlzcTable, form);
    vt::traceMark("start-up: support levels");
    self.Synchronize([&] { progress.stagesEnded(); });
    return true;
}

} // namespace

bool RunDataStages(const TStartupProgress &progress, TForm1 &form)
{
    if (progress.closeRequested())
        return false; // closed while the sign-in itself ran
    TAccountServices &svc = AccountServices(form);
    QEventLoop loop;
    std::exception_ptr error;
    bool complete = false;
    TWorkerThread worker([&](TWorkerThread &self) {
        // However the stages end, the GUI thread's wait below ends with them.
        struct Done {
            QEventLoop &loop;
            ~Done() { QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection); }
        } done{loop};
        try {
            complete = runDataStages(self, progress, form, svc);
        } catch (...) {
            error = std::current_exception(); // an unguarded step ends the start-up as it always did
        }
    });
    progress.running(&worker);
    worker.Start();
    loop.exec(); // the dialog repaints, takes input and serves the stages' hand-overs meanwhile
    worker.TerminateAndWait();
    progress.running(nullptr);
    if (error)
        std::rethrow_exception(error);
    return complete && !progress.closeRequested();
}

void RunStagedStartup(const TStartupProgress &progress, TForm1 &form)
{
    TAccountServices &svc = AccountServices(form);
    TStartupSteps &steps = svc.Steps;

    // 1-6 on a worker; the close button while they run ends the start-up before any thread starts.
    if (!RunDataStages(progress, form)) {
        // Without a code table the dialog stays open and a press of the button signs in again.
        if (!progress.closeRequested())
            svc.SignedIn = false;
        return;
    }

    vt::traceHeap("start-up: data stages done");
    // 7. Threads: slow refresh, fast refresh, session heartbeat.
    guarded("<login - button login> 17", svc.StartSlowRefresh, form);
    guarded("<login - button login> 18", svc.StartFastRefresh, form);
    StartSessionHeartbeat(form);
    vt::traceMark("start-up: threads started");

    // 8. Main window texts and geometry.
    form.Label_Form_Title->setText(svc.Version + QStringLiteral(" ") + svc.ServerLabel);
    form.GPLabel_Server->setText(QStringLiteral("v") + svc.Version + QStringLiteral(" (") + svc.ServerLabel +
                                 QStringLiteral(")"));
    form.Label_Titile_User->setText(vt::gbkToUtf16(form.UserName));
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect g = MainWindowGeometry(screen->geometry().width(), screen->geometry().height());
        form.setGeometry(g);
    }
    guarded("<login - button login> 19", steps.ApplyToolbarVisibility, form);
    vt::traceMark("start-up: show");
    form.show();
    vt::traceMark("start-up: shown");

    // 9-11. Scale, logo, side panel.
    form.ScreenScale = steps.DpiScale ? steps.DpiScale() : 1.0;
    guarded("<login - button login> 20", steps.ApplyLeftLogoSetting, form);
    guarded("<login - button login> 21", steps.LoadLayoutSettings, form);
    vt::traceMark("start-up: side panel");

    // 12. Model parameters from the user database.
    vt::logged("<login - button login> 03", [&] {
        if (!svc.AiParamRows) {
            if (!svc.GuiDb)
                svc.GuiDb = std::make_unique<TUserDb>(svc.Db, vt::gbkToUtf16(form.ProductCode));
            svc.AiParamRows = svc.GuiDb->readAiParams();
        }
        LoadAiParamRows(*std::exchange(svc.AiParamRows, std::nullopt), form.AiParams);
    });

    // 13. An oversized error log is emptied.
    vt::logged("<login - button login> 02 ", [&] { vt::truncateErrorLogIfLarger(2097152); });

    // 14. The dialog closes when this handler returns.
    progress.finished();
    vt::traceHeap("start-up: dialog closed");

    // 15. Update log when the settings ask for it; an unreachable update host changes nothing else.
    if (ReadIniString("config2", "update", "showlog") == "0") {
        vt::logged("<login - button login> 04", [&] {
            if (steps.ShowUpdateLog)
                steps.ShowUpdateLog(form);
        });
    }

    // 16. News.
    StartNewsPoll(form);
    // The bulk texts and their parsed parts are freed by now: their pages go back to the system
    // once the main window is painted, on the heap trim's own thread, not after the first idle
    // minute. (The trim holds the heap's lock for milliseconds: during the show it would hold up
    // the window's own allocations.)
    whenMainWindowOnScreen(form, [] { vt::IdleHeapTrim::requestTrim(); });
    vt::traceMark("start-up: news started");
}
