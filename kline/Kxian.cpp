#include "kline/Kxian.h"

#include "common/Commfun.h"
#include "common/Commvcl.h"
#include "common/Scopedlock.h"
#include "data/MainData.h"
#include "data/Newdata.h"
#include "kline/Barmerge.h"
#include "kline/Klinecontrols.h"
#include "kline/Klinehandover.h"
#include "kline/Klineperiods.h"
#include "kline/Klinerequest.h"
#include "platform/ErrorLog.h"
#include "platform/Gbk.h"
#include "platform/ThreadChecks.h"
#include "shell/ViewLife.h"
#include "viewkit/Viewloop.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

#include <utility>

// ---------------------------------------------------------------- construction

TFrm_KX::TFrm_KX(const TKlineContext &context, QWidget *parent) : QWidget(parent), ctx_(context)
{
    setObjectName(QStringLiteral("Frm_KX"));
    setWindowTitle(QStringLiteral("Frm_KX"));

    TKlineEnv env;
    env.theme = ctx_.theme;
    env.screenScale = [d = ctx_.data] { return d ? d->ScreenScale : 1.0; };
    // Levels are read at sign-in and only read afterwards.
    env.levels = [d = ctx_.data](const std::string &key) -> const std::vector<double> * {
        if (!d)
            return nullptr;
        auto it = d->YlzcLevels.find(key);
        return it == d->YlzcLevels.end() ? nullptr : &it->second;
    };
    if (TMainData *d = ctx_.data) {
        env.signalPicture = [d](int n) { return SetSeriesIcon(*d, n); };
        env.longIcon = [d] { return d->LongMarkIcon.empty() ? std::string("0") : d->LongMarkIcon; };
        env.shortIcon = [d] { return d->ShortMarkIcon.empty() ? std::string("0") : d->ShortMarkIcon; };
    }
    TKlineSettings settings;
    settings.paneHelpButtons = true;
    core = new TKlineCore(settings, env, this);

    const std::string host = ctx_.data ? ctx_.data->ServerAddress : std::string("127.0.0.1");
    const int port = ctx_.data ? ctx_.data->UdpPort : 16010;
    MakeDataFetcher(kFetcher, host, port, "udp", 2000);
    MakeDataFetcher(tickFetcher, host, port, "udp", 2000);

    IdThread_K = std::make_unique<TWorkerThread>([this](TWorkerThread &t) { runBarWorker(t); });
    IdThread_FB = std::make_unique<TWorkerThread>([this](TWorkerThread &t) { runTickWorker(t); });

    code = ctx_.defaultCode;
    core->stateHost = this;
    setProperty("vtCode", QString::fromStdString(code));
    setProperty("vtLastBarClose", 0.0);
    setProperty("vtLastBarTime", QString());
    setProperty("vtQuotePrice", QVariant()); // no price until the quote block shows one
    setProperty("vtQuoteDeal", QVariantMap());
    setProperty("vtCrosshairIndex", -1);
    setProperty("vtCrosshairTag", QString());
    setProperty("vtCrosshairBar", QVariantMap());
    setProperty("vtPanelIndex", -1);
    buildControls();
    wireCommands();
    // Off screen the workers sleep; the tick pane's only while its column is on screen.
    IdThread_K->FollowOnScreen(this);
    IdThread_FB->FollowOnScreen(Panel_Right ? Panel_Right : this);
}

TFrm_KX::~TFrm_KX()
{
    // Stopped here as well, in case the window is freed without being closed.
    stopTickWorker(false);
    stopBarWorker(false);
}

// ---------------------------------------------------------------- bars

void TFrm_KX::GetBars(TKSeries &out) const
{
    std::lock_guard<std::mutex> lock(barsLock_);
    out = bars_;
}

void TFrm_KX::SetBars(const TKSeries &in)
{
    std::lock_guard<std::mutex> lock(barsLock_);
    bars_ = in;
    ++barsVersion_;
}

// ---------------------------------------------------------------- caption seen by the workers

std::string TFrm_KX::captionForWorker() const
{
    return caption_.Get();
}

void TFrm_KX::changeEvent(QEvent *e)
{
    caption_.Follow(*this, *e);
    // The instance name ("Frm_KX_M", "Frm_KX_YM2") names the form, so each instance can be found.
    if (e->type() == QEvent::WindowTitleChange && !windowTitle().isEmpty())
        setObjectName(windowTitle());
    QWidget::changeEvent(e);
}

// ---------------------------------------------------------------- lifecycle

void TFrm_KX::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    FormShow();
}

void TFrm_KX::FormShow()
{
    if (!RegisterOnFirstShow(ctx_, this, shownOnce))
        return;
    ApplyTheme();
    ReadIndicatorGroups(ctx_.groupsFile);
    // Without any section the window keeps "ZJFX_XX", a group without panes.
    if (!groupSections.empty())
        core->groupKey = groupSections.front();
    startBarWorker();
    startTickWorker();
    SetShown(true);
}

void TFrm_KX::closeEvent(QCloseEvent *e)
{
    shownOnce = false;
    SetShown(false);
    UnregisterOnClose(ctx_, this);
    fbRunning = false;
    kRunning = false;
    IdThread_FB->Terminate();
    IdThread_K->Terminate();
    stopBarWorker(false);
    stopTickWorker(false);
    if (ctx_.removeShown)
        ctx_.removeShown(captionForWorker());
    setAttribute(Qt::WA_DeleteOnClose);
    e->accept();
}

void TFrm_KX::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    core->AutoChartSize();
}

// ---------------------------------------------------------------- workers

void TFrm_KX::startBarWorker()
{
    kRunning = true;
    IdThread_K->Start();
}

void TFrm_KX::startTickWorker()
{
    fbRunning = true;
    IdThread_FB->Start();
}

void TFrm_KX::stopBarWorker(bool drain)
{
    if (!kRunning && !IdThread_K->Running())
        return;
    kRunning = false;
    IdThread_K->TerminateAndWait();
    if (drain && kFetcher)
        kFetcher->UdpDrain();
}

void TFrm_KX::stopTickWorker(bool drain)
{
    if (!fbRunning && !IdThread_FB->Running())
        return;
    fbRunning = false;
    IdThread_FB->TerminateAndWait();
    if (drain && tickFetcher)
        tickFetcher->UdpDrain();
}

void TFrm_KX::ThreadKTerminate()
{
    // Both workers are told first and waited for afterwards, so their pending requests end together.
    fbRunning = false;
    kRunning = false;
    IdThread_FB->Terminate();
    IdThread_K->Terminate();
    vt::logged("<kline - thread k terminate> 01", [&] { stopTickWorker(true); });
    vt::logged("<kline - thread k terminate> 02", [&] { stopBarWorker(true); });
}

void TFrm_KX::ThreadKStart()
{
    ClearChartData();
    core->TakeKeysForCrosshair();
    vt::logged("<kline - thread k start> 01", [&] { startBarWorker(); });
    vt::logged("<kline - thread k start> 02", [&] { startTickWorker(); });
}

void TFrm_KX::RestartBarWorker()
{
    stopBarWorker(false);
    startBarWorker();
}

void TFrm_KX::ClearChartData()
{
    drawnClose_ = 0;
    core->ClearChartData();
    Divergence->Clear();
    SetBars(TKSeries());
}

void TFrm_KX::runBarWorker(TWorkerThread &t)
{
    TViewLoop loop;
    loop.start = [&] {
        barsLoaded_ = false;
        emptyStoreLogged_ = false;
        passes_.Reset();
        t.Synchronize([this] { IniChart(); });
    };
    loop.shown = [&] { return ctx_.isShown ? ctx_.isShown(captionForWorker()) : true; };
    // The first pass after a start draws the stored bars without asking the server: when they
    // stand beside the quote block at another price, the next pass (which asks) comes at once.
    bool catchUp = false;
    loop.wake = [&] { return std::exchange(catchUp, false); };
    // code and period change only while this worker is stopped, so reading them here is safe.
    loop.pass = [&](bool) {
        const bool firstPass = !barsLoaded_;
        vt::logged("<kline - threadk> 01", [&] { LoadData(code, period); });
        TKlinePassPtr pass;
        vt::logged("<kline - calculate indicator kx> ", [&] { pass = CalcIndicators(); });
        // Bars and inputs as in the pass on screen: nothing to draw again.
        if (pass) {
            // The gold lines switched on while this pass was computed without its marks: added here,
            // where the switch runs, so the pass on screen never loses them.
            HandOverKlinePass(t, *core, *Divergence, pass,
                              {"<kline - threadk> 03", "<kline - threadk> 04", "<kline - threadk> 05"},
                              [this](TKlinePassPtr &p) {
                                  if (core->showGoldLines && p->signalMarkLines.HighMarks.size() < p->bars.Close.size())
                                      p = WithSignalMarks(*p);
                              });
            const double close = pass->bars.Close.empty() ? 0.0 : pass->bars.Close.back();
            drawnClose_ = close;
            const double quote = shownQuote_;
            if (quote > 0 && close != quote) {
                catchUp = firstPass;
                IdThread_FB->Wake();
            }
        }
        ++passCount_;
    };
    RunViewLoop(t, kRunning, loop);
}

void TFrm_KX::runTickWorker(TWorkerThread &t)
{
    TViewLoop loop;
    // What the last hand-over showed: a pass that brings the same snapshot line and no deal while
    // the list needs no trim would leave the pane as it is, and wakes nobody.
    std::string handedLine;
    bool handedAny = false, listOverlong = false;
    // Every start reloads the pane; a failure is logged and the passes still run.
    loop.start = [&] {
        handedAny = false;
        shownQuote_ = 0;
        wokeForQuote_ = wokeForClose_ = 0;
        if (onTickPass)
            return;
        vt::logged("<kline - thread fb> 00", [&] {
            quotePoll = kline::TQuotePoll();
            t.Synchronize([this] { ResetTickPane(); });
            LoadTickList();
            t.Synchronize([this] { DrawIniFBAll(); });
        });
    };
    loop.shown = [&] { return ctx_.isShown ? ctx_.isShown(captionForWorker()) : true; };
    loop.pass = [&](bool) {
        if (onTickPass) {
            onTickPass(t);
            return;
        }
        if (!rightShown_)
            return;
        vt::logged("<kline - thread fb> 01", [&] { LoadDataFb(); });
        const bool moved = !handedAny || listOverlong || !quotePoll.newTickRow.time.empty() || tickListDeals_.replace ||
                           !tickListDeals_.rows.empty() || quotePoll.quoteLine != handedLine;
        // The quote and the deal list in one hand-over (one wake of the GUI thread a pass), each
        // failing on its own.
        if (moved) {
            t.Synchronize([this, &listOverlong] {
                // Counted where the GUI thread takes it: whoever sees its quote sees it counted.
                ++tickHandOvers_;
                vt::logged("<kline - thread fb> 02", [&] { UpdateQuoteBlock(); });
                vt::logged("<kline - thread fb> 03", [&] { DrawFbList(); });
                listOverlong = TreeList1->overlong(); // each pass trims one row off a longer list
            });
            handedLine = quotePoll.quoteLine;
            handedAny = true;
        }
        if (quotePoll.quote.Code == code)
            quoteShown(quotePoll.quote.Last);
    };
    loop.shownSliceMs = 20;
    loop.slices = 30;
    RunViewLoop(t, fbRunning, loop);
}

// ---------------------------------------------------------------- tick pane steps

void TFrm_KX::quoteShown(double last)
{
    shownQuote_ = last;
    const double close = drawnClose_;
    // Once for each pair of prices: a candle that keeps another price (a closed market's settled
    // bar) costs no extra passes.
    if (last <= 0 || close == last || (last == wokeForQuote_ && close == wokeForClose_))
        return;
    wokeForQuote_ = last;
    wokeForClose_ = close;
    IdThread_K->Wake();
}

void TFrm_KX::ResetTickPane()
{
    VT_ASSERT_GUI_THREAD();
    // The price format is set here, on the GUI thread, where the legends and the tip panel read it.
    tickFormat_ = ctx_.priceFormat ? ctx_.priceFormat(code) : std::string();
    core->priceFormat = tickFormat_;
    QuoteBlock->Reset(code, vt::gbkToUtf16(ctx_.contractName ? ctx_.contractName(code) : std::string()));
    setProperty("vtQuotePrice", QVariant());
    setProperty("vtQuoteDeal", QVariantMap());
    TreeList1->setUpdatesEnabled(false);
    TreeList1->clear();
    TreeList1->setUpdatesEnabled(true);
    quotePoll.quote.Code.clear();
    // The price column's reference until the first snapshot: the tick store's previous settlement.
    TreeList1->prevSettle = 0;
    if (ctx_.data) {
        TScopedLock lock(2);
        const auto &store = ctx_.data->TickStore;
        if (auto it = store.find(code); it != store.end())
            TreeList1->prevSettle = it->second.PrevSettle;
    }
}

void TFrm_KX::LoadTickList()
{
    const std::string reply = tickFetcher ? tickFetcher->UdpGetText(kline::MakeTickRequest(code)) : std::string();
    tickRows = kline::ParseTickList(reply);
    kline::TickListLoaded(quotePoll, tickRows);
    tickListDeals_ = {};
}

void TFrm_KX::DrawIniFBAll()
{
    VT_ASSERT_GUI_THREAD();
    vt::logged("<kline - draw ini fball>", [&] { TreeList1->FillAll(tickRows, tickFormat_); });
}

void TFrm_KX::LoadDataFb()
{
    quotePoll.newTickRow.time.clear();
    tickListDeals_ = {};
    vt::logged("<kline - load data fb> ", [&] {
        const std::string reply = tickFetcher
                                      ? tickFetcher->UdpGetText(kline::MakeQuoteRequest(code, quotePoll.quoteStamp))
                                      : std::string();
        kline::ApplyQuoteReply(quotePoll, reply, code, ctx_.data ? FeedMinute(*ctx_.data) : std::string());
        if (!quotePoll.needsTickList)
            return;
        // Deals this list did not see one by one (its page slept, or it has just started): the
        // server's own list of them, from where the list stands.
        // No answer, or one that cannot be joined, keeps the list as it is; the ask comes again later.
        kline::TTickCatchUp up =
            kline::TakeTickList(quotePoll, kline::ParseTickList(tickFetcher->UdpGetText(kline::MakeTickRequest(code))));
        tickListDeals_.replace = up.replace;
        tickListDeals_.rows = std::move(up.rows);
    });
}

void TFrm_KX::UpdateQuoteBlock()
{
    VT_ASSERT_GUI_THREAD();
    const QString name = vt::gbkToUtf16(ctx_.contractMonthName ? ctx_.contractMonthName(code) : std::string());
    QuoteBlock->Update(quotePoll.quote, code, name, tickFormat_);
    const TQuoteSnapshot &q = quotePoll.quote;
    if (q.Code.empty())
        return;
    setProperty("vtQuotePrice", q.Last);
    // The deal the snapshot ends on, as the tick list shows its newest: a script holds the two together.
    if (q.TimeStamp.size() >= 19)
        setProperty("vtQuoteDeal", QVariantMap{{"time", QString::fromStdString(q.TimeStamp.substr(11, 8))},
                                               {"price", q.Last},
                                               {"volume", q.LastVolume}});
}

void TFrm_KX::DrawFbList()
{
    VT_ASSERT_GUI_THREAD();
    vt::logged("<kline - draw fb list> ", [&] {
        // One reference per pass: the quote's previous settlement once a snapshot has come.
        if (!quotePoll.quote.Code.empty())
            TreeList1->prevSettle = quotePoll.quote.PrevSettlement;
        if (tickListDeals_.replace || !tickListDeals_.rows.empty()) {
            TreeList1->CatchUp(tickListDeals_.rows, tickListDeals_.replace, tickFormat_);
        } else {
            TreeList1->AppendDeal(quotePoll.newTickRow, tickFormat_);
        }
    });
}

// ---------------------------------------------------------------- the steps of a pass

void TFrm_KX::IniChart()
{
    VT_ASSERT_GUI_THREAD();
    if (!vt::logged("<kline - ini chart> ", [&] {
            core->priceFormat = ctx_.priceFormat ? ctx_.priceFormat(code) : std::string();
            const QString name = vt::gbkToUtf16(ctx_.contractName ? ctx_.contractName(code) : std::string());
            Label_TS_title->setText(name);
            setProperty("vtCode", QString::fromStdString(code));
            Divergence->SetTarget(code, period, core->priceFormat);
            core->ClearReadouts();
            Panel_TS->ClearValues();
            core->period = period;
            if (seriesRebuildPending) {
                core->RebuildMainSeries();
                core->LoadIndicators(core->groupKey);
                seriesRebuildPending = false;
            }
            // After the rebuild: the main pane's title ("KMA", "多空线(18)", ...) is set there.
            kline::PlaceNameLabel(*core, Label_M_JC, name);
            core->ApplySignalIcons();
            core->BindCursorTools();
        }))
        return;
    vt::logged("<kline - ini chart> - 01", [&] { SetBars(storedBars(code, period)); });
}

TKSeries TFrm_KX::storedBars(const std::string &c, const std::string &p) const
{
    if (!ctx_.data)
        return {};
    TScopedLock lock(0);
    const TKSeries *s = FindPeriodSeries(ctx_.data->BarStore, c, kline::BasePeriodOf(p));
    return s ? *s : TKSeries();
}

void TFrm_KX::LoadData(const std::string &c, const std::string &p)
{
    // The store's series of the chart is on screen: its passed bars are settled first.
    if (ctx_.data)
        ctx_.data->SeriesOnScreen.Showing(c, kline::BasePeriodOf(p));
    std::string newest;
    {
        std::lock_guard<std::mutex> lock(barsLock_);
        if (!bars_.RawTime().empty())
            newest = bars_.RawTime().back();
    }
    if (newest.empty()) {
        TKSeries copy;
        // Nothing held (the store was empty when the chart was set up, e.g. the server was down at
        // sign-in). From the second pass on: the store again, in case a download has filled it since,
        // else the whole history from the server, so the window recovers once the server answers.
        if (barsLoaded_) {
            copy = storedBars(c, p);
            if (copy.RawTime().empty() && kFetcher) {
                const std::string base = kline::BasePeriodOf(p);
                const double weight = ctx_.contractNumber ? ctx_.contractNumber(c) : 0.0;
                kline::FetchFullHistory(
                    copy,
                    [&](const std::string &from) {
                        return kline::TakeCodeCheckedReply(kFetcher->UdpGetText(kline::MakeKcodeMinRequest(c, from, base)), c);
                    },
                    [this] { return kRunning.load() && !IdThread_K->Terminated(); }, weight);
            }
            if (!copy.RawTime().empty()) {
                SetBars(copy);
                return;
            }
        }
        // Said once per start, not at every pass.
        if (!emptyStoreLogged_) {
            WriteErrorLog("<kline - threadk> 01 " + c + " " + kline::BasePeriodOf(p));
            emptyStoreLogged_ = true;
        }
        barsLoaded_ = true;
        return;
    }
    if (barsLoaded_ && kFetcher) {
        const std::string reply = kFetcher->UdpGetText(kline::MakeKcodeMinRequest(c, newest, kline::BasePeriodOf(p)));
        const double weight = ctx_.contractNumber ? ctx_.contractNumber(c) : 0.0;
        // The merge changes the newest bar and appends, or changes nothing: done in place, and
        // counted as a change only when the bars came out different.
        std::lock_guard<std::mutex> lock(barsLock_);
        const size_t count = bars_.size();
        TKSeries before, after;
        if (count > 0)
            before.appendFrom(bars_, count - 1);
        if (kline::MergeBarReply(bars_, kline::TakeCodeCheckedReply(reply, c), weight,
                                 ctx_.data ? &ctx_.data->FeedClock : nullptr,
                                 kline::BasePeriodOf(p)) != kline::MergeOutcome::Merged)
            return;
        if (bars_.size() == count && count > 0)
            after.appendFrom(bars_, count - 1);
        if (bars_.size() != count || !SameBars(after, before))
            ++barsVersion_;
    }
    barsLoaded_ = true;
}

TKlinePassPtr TFrm_KX::CalcIndicators()
{
    TKlinePassInput in;
    in.code = code;
    in.period = period;
    in.groupKey = core->groupKey;
    in.groups = &core->indicatorGroups;
    in.signalMarks = signalMarksOn_;
    // The bars have not changed since the last pass and neither have its other inputs: no copy,
    // no comparison, nothing to draw.
    {
        std::lock_guard<std::mutex> lock(barsLock_);
        if (barsVersion_ == computedVersion_ && passes_.LastMatchesInputs(in))
            return nullptr;
    }
    TKSeries copy;
    GetBars(copy);
    if (kline::IsDerivedPeriod(period)) {
        copy = FoldDerivedPeriod(copy, period);
        SetBars(copy);
    }
    {
        std::lock_guard<std::mutex> lock(barsLock_);
        computedVersion_ = barsVersion_;
    }
    return passes_.Next(std::move(copy), in);
}

// ---------------------------------------------------------------- handlers

void TFrm_KX::PeriodButtonClick(int index)
{
    if (index < 0 || index >= int(periodButtons.size()))
        return;
    try {
        SetButtonDown(Panel_KX_Top_Left, periodButtons[size_t(index)]);
        stopBarWorker(false);
        period = std::string(kline::kPeriodButtons[size_t(index)].key);
        startBarWorker();
    } catch (...) {
        if (index <= 1)
            WriteErrorLog(index == 0 ? "<kline - button type1> " : "<kline - button type2> ");
        else
            throw;
    }
}

void TFrm_KX::GroupButtonClick(int index)
{
    if (index < 0 || size_t(index) >= groupSections.size())
        return;
    ThreadKTerminate();
    for (size_t b = 0; b < groupButtons.size(); ++b)
        groupButtons[b]->setChecked(int(b) == index);
    core->groupKey = groupSections[size_t(index)];
    ResetPaneAxes();
    ThreadKStart();
}

void TFrm_KX::ReadIndicatorGroups(const QString &path)
{
    TGroupFileIndex idx = ReadIndicatorGroupFile(path, core->indicatorGroups);
    groupSections = std::move(idx.sections);
    groupNames = std::move(idx.names);
    for (size_t b = 0; b < groupButtons.size(); ++b) {
        if (b < groupSections.size()) {
            groupButtons[b]->setText(vt::gbkToUtf16(groupNames[b]));
            groupButtons[b]->show();
        } else {
            groupButtons[b]->hide();
        }
    }
}

void TFrm_KX::SetRightPanelVisible(bool visible)
{
    // Before the first show only the flag changes; the tick worker reads it when it starts.
    Panel_Right->setVisible(visible);
    rightShown_ = visible;
}

void TFrm_KX::btn_HideRightClick()
{
    Panel_Right->setVisible(Panel_Right->isHidden());
    rightShown_ = !Panel_Right->isHidden();
    stopTickWorker(false);
    startTickWorker();
}

void TFrm_KX::ShowGoldLines(bool on)
{
    signalMarksOn_ = on;
    core->showGoldLines = on;
    // The worker's next pass computes the marks itself; the pass on screen gets them now.
    if (on)
        if (TKlinePassPtr p = core->Pass(); p && p->signalMarkLines.HighMarks.size() < p->bars.Close.size())
            core->SetPass(WithSignalMarks(*p));
    core->charts[0]->invalidate();
}

void TFrm_KX::ApplySignalIcons()
{
    core->ApplySignalIcons();
}
