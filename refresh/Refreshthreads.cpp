/*
 * Keeps one set of refresh services per main window, binds the steps of the slow and fast worker
 * loops to that window's stores, and starts and watches the loops. The services live in a child
 * object of the form, so the starters, the watchdog timer and the installed hooks reach the same
 * instance. Bar data flows through the fast steps into XhqStats, while the "dp" tick goes to two
 * status-bar labels. The hooks must be installed before the account layer can start either thread.
 */
#include "refresh/Refreshthreads.h"
#include "platform/ThreadChecks.h"
#include "refresh/Supplement.h"

#include "account/Accounthooks.h"
#include "account/Accountservices.h"
#include "common/Scopedlock.h"
#include "data/Bulkload.h"
#include "data/Newdata.h"
#include "data/Tickdata.h"
#include "platform/ErrorLog.h"
#include "refresh/Indexquote.h"
#include "shell/Main.h"
#include "shell/ThemeBroadcast.h"

#include <QLabel>

#include <cstring>

namespace {

class TRefreshHost : public QObject {
public:
    // Without Q_OBJECT this type shares QObject's meta-object, so findChild recognises it by this
    // name alone; no other direct child of the form may use it.
    explicit TRefreshHost(QObject *parent) : QObject(parent) { setObjectName(QStringLiteral("RefreshServices")); }
    TRefreshServices Services;
};

// The steps capture plain pointers to the form and to the services it owns, so no worker may still
// run them once the form is being destroyed.
void bindSteps(TForm1 &form, TRefreshServices &svc)
{
    TForm1 *f = &form;
    svc.SlowSteps.InitialBC = [f](const std::string &kind) { Initial_BC(*f, kind); };

    svc.FastSteps.BC_New_Data = [f] { BC_New_Data(*f); };
    svc.FastSteps.BC_NewK_Data = [f] { BC_NewK_Data(*f); };
    svc.FastSteps.BC_Tick_Data = [f] { BC_Tick_Data(*f); };
    svc.FastSteps.BC_Tick_Data2 = [f] { BC_Tick_Data2(*f); };
    // IndexQuoteMoved records a quote before it is shown, so a failed showing must undo that
    // record; otherwise the next pass would see no change and leave the old text standing.
    svc.FastSteps.ShowIndexQuote = [f, s = &svc] {
        try {
            ShowIndexQuote(*f);
        } catch (...) {
            // The next pass tries again (the fast thread waits in the hand-over meanwhile).
            s->ShownIndexQuote = {std::nan(""), std::nan("")};
            throw;
        }
    };
    svc.FastSteps.IndexQuoteMoved = [f, s = &svc] {
        // Without a "dp" entry the pair stays 0, 0, which still differs from the initial NaN: the
        // first look reports a move, the following ones do not.
        std::array<double, 2> now{0, 0};
        {
            TScopedLock lock(2);
            const auto it = f->ProductTickStore.find("dp");
            if (it != f->ProductTickStore.end())
                now = {it->second.Last, it->second.PrevSettle};
        }
        // Compared by their bits: the first look (NaN) always differs.
        if (std::memcmp(now.data(), s->ShownIndexQuote.data(), sizeof now) == 0)
            return false;
        s->ShownIndexQuote = now;
        return true;
    };
    svc.FastSteps.Calculate_XHQ_SS = [f, s = &svc] {
        // The statistics are the bars' alone: no bar moved, nothing to recompute.
        const uint64_t bars = f->BarStoreVersion.load(std::memory_order_acquire);
        if (bars == s->XhqInput)
            return;
        // Only the codes whose bars moved since the count of the last pass are computed again,
        // and of those only the bars the feed may have changed, unless a load rewrote the store.
        const uint64_t seen = s->XhqInput;
        s->XhqCarry.WholeChange = &f->BarStoreWholeChange;
        // Captures the old version by value, because the function stays in XhqCarry after this
        // call returns.
        s->XhqCarry.Rewritten = [seen](const TKSeries &series) { return TMainData::BarsRewrittenSince(series, seen); };
        Calculate_XHQ_SS(
            f->ContractCodeList, f->BarStore, s->XhqStats,
            [f, seen](const TKSeries &series) { return f->BarSeriesMovedSince(series, seen); }, &s->XhqCarry);
        // Stores the version read before the computation, not the current one. If the pass began
        // at 41 and bars moved to 42 meanwhile, the next pass finds 42 against 41 and runs again.
        // An exception above skips this line, so the pass is repeated.
        s->XhqInput = bars;
        f->BarsReadUpTo(TMainData::kStatsReader, bars);
    };
    // Has no version check, and writes into the same XhqStats records as the step above, so both
    // must stay on one thread.
    svc.FastSteps.CalcPositionChanges = [f, s = &svc] {
        CalcPositionChanges(f->ContractCodeList, f->FullsxStore, f->FullsxStoreLock, f->Cc10Store, f->Cc10StoreLock,
                            s->XhqStats);
    };
    BindEngineSteps(form, svc);
}

void setLabelColour(QLabel *label, const QColor &colour)
{
    if (!label || !colour.isValid())
        return;
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

} // namespace

// Binds only when it creates the host, so a step replaced afterwards stays replaced.
TRefreshServices &RefreshServices(TForm1 &form)
{
    auto *host = form.findChild<TRefreshHost *>(QStringLiteral("RefreshServices"), Qt::FindDirectChildrenOnly);
    if (!host) {
        host = new TRefreshHost(&form);
        bindSteps(form, host->Services);
    }
    return host->Services;
}

void StartSlowRefresh(TForm1 &form)
{
    TRefreshServices &svc = RefreshServices(form);
    TForm1 *f = &form;
    if (!form.IdThread_BC)
        form.IdThread_BC = std::make_unique<TWorkerThread>([f, s = &svc](TWorkerThread &self) {
            RunSlowRefresh(self, f->BcRunning, f->BcHeartbeat, s->SlowSteps, s->SlowPacing);
        });
    // Taken after the worker exists, since the watch holds plain pointers to the thread, its flag
    // and its heartbeat.
    svc.SlowWatch = {form.IdThread_BC.get(), &form.BcRunning, &form.BcHeartbeat, 30};
    form.BcRunning = true;
    form.IdThread_BC->Start();
}

void StartFastRefresh(TForm1 &form)
{
    TRefreshServices &svc = RefreshServices(form);
    TForm1 *f = &form;
    if (!form.IdThread_KeepNew)
        form.IdThread_KeepNew = std::make_unique<TWorkerThread>([f, s = &svc](TWorkerThread &self) {
            RunFastRefresh(self, f->KeepNewRunning, f->KeepNewHeartbeat, s->FastSteps, s->FastPacing);
        });
    svc.FastWatch = {form.IdThread_KeepNew.get(), &form.KeepNewRunning, &form.KeepNewHeartbeat, 5};
    // Raised before Start, because the loop is handed this flag and may read it at once.
    form.KeepNewRunning = true;
    form.IdThread_KeepNew->Start();
}

void Timer_JKTimer(TForm1 &form)
{
    TRefreshServices &svc = RefreshServices(form);
    CheckWatchedThread(svc.FastWatch);
    CheckWatchedThread(svc.SlowWatch);
}

void ShowIndexQuote(TForm1 &form)
{
    VT_ASSERT_GUI_THREAD();
    TTickRecord dp;
    {
        // The record is copied out so that the lock is released before any label is touched.
        TScopedLock lock(2);
        const auto it = form.ProductTickStore.find("dp");
        if (it != form.ProductTickStore.end())
            dp = it->second;
    }
    const TIndexQuoteText t = FormatIndexQuote(dp.Last, dp.PrevSettle);
    if (form.Label_DP_new)
        form.Label_DP_new->setText(t.Last);
    if (form.Label_DP_zd)
        form.Label_DP_zd->setText(t.Change);
    const QColor colour = t.Falling ? form.ThemeColors.main_kdown_color : form.ThemeColors.main_kup_color;
    setLabelColour(form.Label_DP_new, colour);
    setLabelColour(form.Label_DP_zd, colour);
}

void InstallRefreshHooks(TForm1 &form)
{
    RefreshServices(form);
    // The status bar's index quote is written by the refresh and takes its rising and falling
    // colours from the record: a theme switch shows it again in the new ones.
    SetMainThemeFollower(form, [](TForm1 &f) {
        // An empty label has had no quote yet, so a theme switch leaves it empty.
        if (f.Label_DP_new && !f.Label_DP_new->text().isEmpty())
            ShowIndexQuote(f);
    });
    TAccountServices &account = AccountServices(form);
    account.StartSlowRefresh = [](TForm1 &f) { StartSlowRefresh(f); };
    account.StartFastRefresh = [](TForm1 &f) { StartFastRefresh(f); };
    form.Hooks.TimerJK = [](TForm1 &f) { Timer_JKTimer(f); };
    InstallSupplement(form);
}

void InstallSignInAndRefresh(TForm1 &form)
{
    QString error;
    const TUserDbSettings db = LoadUserDbSettings(DefaultUserDbIniPath(), &error);
    // A load error is only logged; the hooks are still installed with whatever settings came back.
    if (!error.isEmpty())
        vt::appendErrorLog(QStringLiteral("<login - user database settings> ") + error);
    InstallAccountHooks(form, db);
    InstallRefreshHooks(form);
}
