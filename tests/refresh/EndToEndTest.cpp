// Sign-in to moving quotes, on loopback: the local data server on freshly written demo data,
// the demo user database, the real dialog, start-up, refresh threads, heartbeat and news.
#include "account/Accountservices.h"
#include "account/Newsalert.h"
#include "common/Scopedlock.h"
#include "platform/ErrorLog.h"
#include "refresh/Refreshthreads.h"
#include "shell/Main.h"
#include "tests/support/SignedInDemo.h"
#include "tests/support/Spin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

namespace {

// A whole sign-in over loopback gets longer than the unit tests' waits.
constexpr int kSignInMs = 30000;

size_t periodCount(const TBarStore &store, const char *period)
{
    TScopedLock lock(0);
    size_t n = 0;
    for (const auto &[code, periods] : store)
        if (const auto it = periods.find(period); it != periods.end() && !it->second.empty())
            ++n;
    return n;
}

std::map<std::string, double> lastPrices(TForm1 &form)
{
    TScopedLock lock(2);
    std::map<std::string, double> out;
    for (const auto &[code, rec] : form.TickStore)
        out[code] = rec.Last;
    return out;
}

TEST(EndToEndTest, SignInFillsTheStoresAndTheThreadsKeepThemMoving)
{
    // Declared before the terminal, which the steps below call into until it goes.
    std::vector<int> exitCodes;
    std::map<std::string, size_t> filled;
    std::mutex filledLock;
    std::atomic<bool> stall{false};
    vttest::SignedInDemo demo;
    demo.beforeSignIn = [&](TForm1 &form) {
        TAccountServices &svc = AccountServices(form);
        svc.ExitProgram = [&](int code) { exitCodes.push_back(code); };
        svc.HeartbeatSleepMs = 50;
        svc.NewsSliceMs = 10;
        svc.NewsSlices = 5;
        // Record what each bulk stage left in its store. The stages run at once, each on its own
        // thread: every store is read under its own lock, and the record under one of its own.
        const auto load = svc.Steps.InitialBC;
        svc.Steps.InitialBC = [&, load](TForm1 &f, const std::string &kind) {
            load(f, kind);
            size_t n = 0;
            if (kind == "osr") {
                TScopedLock l(1);
                n = f.OsrStore.size();
            } else if (kind == "fullsx") {
                std::lock_guard l(f.FullsxStoreLock);
                n = f.FullsxStore.size();
            } else if (kind == "cc10") {
                std::lock_guard l(f.Cc10StoreLock);
                n = f.Cc10Store.size();
            } else if (kind == "tick" || kind == "tick2") {
                // Either file stores the contracts it names: the stages run at once.
                TScopedLock l(2);
                n = f.TickStore.size();
            } else if (kind != "sx10") {
                n = periodCount(f.BarStore, kind.c_str());
            }
            std::lock_guard l(filledLock);
            filled[kind] = n;
        };
        TRefreshServices &refresh = RefreshServices(form);
        refresh.SlowPacing.SliceMs = 2;
        refresh.FastPacing.SliceMs = 5;
        refresh.FastPacing.Slices = 4;
        const auto tick2 = refresh.FastSteps.BC_Tick_Data2;
        refresh.FastSteps.BC_Tick_Data2 = [&stall, tick2] {
            while (stall.load())
                QThread::msleep(5);
            tick2();
        };
    };
    ASSERT_NO_FATAL_FAILURE(demo.serve(20, 40));
    demo.signIn();
    ASSERT_TRUE(demo.messages.isEmpty()) << demo.messages.join(";").toStdString();
    TForm1 &form = *demo.form;
    ASSERT_TRUE(SignedIn(form));
    TRefreshServices &refresh = RefreshServices(form);
    const QStringList &messages = demo.messages;

    // Every stage filled its store.
    EXPECT_GT(form.ContractCodeList.size(), 0u);
    for (const char *kind : {"osr", "min1", "min3", "min5", "min15", "day", "fullsx", "cc10", "tick", "tick2"})
        EXPECT_GT(filled[kind], 0u) << kind;
    EXPECT_GT(periodCount(form.BarStore, "min2"), 0u);
    EXPECT_GT(periodCount(form.BarStore, "min30"), 0u);
    {
        TScopedLock lock(3);
        EXPECT_TRUE(form.IndexBarStore.count("dp"));
    }
    EXPECT_FALSE(form.YlzcLevels.empty());
    EXPECT_TRUE(form.isVisible());

    // The threads run and the stores move with the market.
    ASSERT_TRUE(vttest::spinUntil([&] { return !refresh.XhqStats.empty() && form.KeepNewHeartbeat.Stamped(); }, kSignInMs));
    const auto before = lastPrices(form);
    ASSERT_TRUE(vttest::spinUntil(
        [&] {
            demo.server->stepMarket();
            return lastPrices(form) != before;
        },
        kSignInMs));
    ASSERT_TRUE(vttest::spinUntil([&] { return form.Label_DP_new->text() != "1001.23" && form.BcHeartbeat.Stamped(); },
                                  kSignInMs));

    // A stalled fast thread is told to stop without blocking, and started again afterwards.
    refresh.FastWatch.LimitSeconds = 0;
    stall = true;
    ASSERT_TRUE(vttest::spinUntil([&] { return form.KeepNewHeartbeat.AgeMs() > 1100; }, kSignInMs));
    QElapsedTimer clock;
    clock.start();
    Timer_JKTimer(form);
    EXPECT_LT(clock.elapsed(), 500);
    EXPECT_TRUE(refresh.FastWatch.RestartPending);
    stall = false;
    ASSERT_TRUE(vttest::spinUntil(
        [&] {
            Timer_JKTimer(form);
            return refresh.FastWatch.Restarts >= 1 && !refresh.FastWatch.RestartPending;
        },
        kSignInMs));
    refresh.FastWatch.LimitSeconds = 5;
    EXPECT_TRUE(form.KeepNewRunning.load());
    EXPECT_TRUE(form.IdThread_KeepNew->Running());
    ASSERT_TRUE(vttest::spinUntil([&] { return form.KeepNewHeartbeat.AgeMs() < 500; }, kSignInMs))
        << "the new run stamps again";

    // News rows reach the alert and the status line.
    ASSERT_TRUE(vttest::spinUntil([&] { return form.NewsShownStamp > 0; }, kSignInMs));
    EXPECT_TRUE(form.Label_ZX->text().contains("演示"));

    // A sign-in elsewhere ends this program.
    vttest::SignedInDemo::execSql(demo.dbPath, "UPDATE user_vtr8_sy SET token = 'replacedreplacedreplacedreplaced'");
    ASSERT_TRUE(vttest::spinUntil([&] { return !exitCodes.empty(); }, kSignInMs));
    EXPECT_EQ(exitCodes.front(), 9);
    EXPECT_TRUE(messages.contains("令牌验证失败，请重新登录"));

    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<TNewsAlertWindow *>(w))
            w->close();
    // Threads end before the window's members go.
    for (auto *flag : {&form.BcRunning, &form.KeepNewRunning, &form.GxRunning, &form.ZxRunning})
        *flag = false;
    for (auto *t : {form.IdThread_BC.get(), form.IdThread_KeepNew.get(), form.IdThread_GX.get(), form.IdThread_ZX.get()})
        if (t)
            t->TerminateAndWait();
    demo.form.reset();
    vt::setErrorLogPath({});
}

} // namespace
