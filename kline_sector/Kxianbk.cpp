#include "kline_sector/Kxianbk.h"

#include "analytics/Liveday.h"
#include "common/Codetable.h"
#include "common/Commvcl.h"
#include "common/Indicators.h"
#include "common/Scopedlock.h"
#include "kline/Klinecontrols.h"
#include "kline/Klinedialogs.h"
#include "kline/Klinehandover.h"
#include "platform/ErrorLog.h"
#include "platform/Gbk.h"
#include "platform/ThreadChecks.h"
#include "settings/Seticon.h"
#include "settings/Setzbz.h"
#include "shell/ViewFactory.h"
#include "shell/ViewLife.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------- settings

namespace klinebk {

QString PaneTitle(int id, const QString &paramText)
{
    // The K-line window's captions but two: the money pane tells its double-click in its own
    // words, and 特大户资金 names its parameters as the other money panes do.
    const TIndicatorInfo *info = id >= 0 && id < itNone ? FindIndicatorInfo(id) : nullptr;
    if (!info)
        return {};
    if (id == itZJ)
        return QStringLiteral("分类资金(双击可放大/恢复)");
    const bool withParams = info->titleParams || id == itZJ_TD;
    return QString::fromUtf8(info->paneTitle) + (withParams ? paramText : QString());
}

TKlineSettings CoreSettings()
{
    TKlineSettings s;
    s.logPrefix = "<klinebk - ";
    s.axisLogTag = "<kline - adapt chart> ";
    s.divisors = [](int mainHeight) { return mainHeight > 500 ? TKlineDivisors{7, 4, 7} : TKlineDivisors{5, 2, 4}; };
    s.widenFlatPriceRange = false;
    s.bdfxPenSeries = QStringLiteral("Series_BDFX_3");
    s.mainReadoutMargin = 42;
    s.candleUp = &TThemeColors::kup_color;
    s.candleDown = &TThemeColors::kdown_color;
    s.paneTitle = PaneTitle;
    s.markPriceFactors = std::make_pair(0.9995, 1.0005);
    s.bottomWindowBeforeFirstBar = true;
    s.legendSlots = 8;
    s.tipPriceFormat = "0.0";
    s.paneHelpButtons = true;
    return s;
}

void CloseAtLiveQuote(TKSeries &bars, double last)
{
    const size_t n = bars.Time.size();
    if (!(last > 0) || n == 0 || bars.Close.size() != n || bars.High.size() != n || bars.Low.size() != n)
        return;
    bars.Close.back() = last;
    bars.High.back() = std::max(bars.High.back(), last);
    bars.Low.back() = std::min(bars.Low.back(), last);
}

} // namespace klinebk

// ---------------------------------------------------------------- construction

TFrm_KX_BK::TFrm_KX_BK(const TSectorKlineContext &context, QWidget *parent) : QWidget(parent), ctx_(context)
{
    setObjectName(QStringLiteral("Frm_KX_BK"));
    setWindowTitle(QStringLiteral("Frm_KX_BK"));

    TKlineEnv env;
    env.theme = ctx_.theme;
    env.screenScale = [d = ctx_.data] { return d && d->ScreenScale > 0 ? d->ScreenScale : 1.0; };
    if (TEngineData *d = ctx_.data) {
        env.signalPicture = [d](int n) { return SetSeriesIcon(*d, n); };
        env.longIcon = [d] { return d->LongMarkIcon.empty() ? std::string("0") : d->LongMarkIcon; };
        env.shortIcon = [d] { return d->ShortMarkIcon.empty() ? std::string("0") : d->ShortMarkIcon; };
    }
    core = new TKlineCore(klinebk::CoreSettings(), env, this);
    core->stateHost = this;
    setProperty("vtCode", QString::fromStdString(Code));
    setProperty("vtLastBarClose", 0.0);
    setProperty("vtLastBarTime", QString());
    setProperty("vtQuotePrice", QVariant()); // no price until the quote block shows one
    setProperty("vtCrosshairIndex", -1);
    setProperty("vtCrosshairTag", QString());
    setProperty("vtCrosshairBar", QVariantMap());
    setProperty("vtPanelIndex", -1);
    IdThread_K = std::make_unique<TWorkerThread>([this](TWorkerThread &t) { runBarWorker(t); });
    IdThread_FB = std::make_unique<TWorkerThread>([this](TWorkerThread &t) { runQuoteWorker(t); });
    buildControls();
    // Off screen the workers sleep; the quote block's only while its column is on screen.
    IdThread_K->FollowOnScreen(this);
    IdThread_FB->FollowOnScreen(Panel_Right ? Panel_Right : this);
}

TFrm_KX_BK::~TFrm_KX_BK()
{
    // A window freed without being closed must not leave a worker running on its members.
    stopWorkers(true, true);
}

// ---------------------------------------------------------------- bars

TKSeries TFrm_KX_BK::GetBars() const
{
    std::lock_guard<std::mutex> lock(barsLock_);
    return bars_;
}

void TFrm_KX_BK::SetBars(TKSeries bars)
{
    std::lock_guard<std::mutex> lock(barsLock_);
    bars_ = std::move(bars);
}

// ---------------------------------------------------------------- lifecycle

void TFrm_KX_BK::changeEvent(QEvent *e)
{
    caption_.Follow(*this, *e);
    // The instance name ("Frm_KX_BK_M", "Frm_KX_BK_TC") names the form, so each instance can be found.
    if (e->type() == QEvent::WindowTitleChange && !windowTitle().isEmpty())
        setObjectName(windowTitle());
    QWidget::changeEvent(e);
}

void TFrm_KX_BK::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    FormShow();
}

void TFrm_KX_BK::FormShow()
{
    if (!RegisterOnFirstShow(ctx_, this, Shown))
        return;
    ApplyTheme();
    ReadIndicatorGroups(ctx_.groupsFile);
    // A missing or empty group file keeps "ZJFX_XX": no group, no pane, every button hidden.
    if (!GroupKeys.empty())
        core->groupKey = GroupKeys.front();
    EmbedPositionMini();
    startBarWorker();
    startQuoteWorker();
    SetShown(true);
}

void TFrm_KX_BK::EmbedPositionMini()
{
    if (!PositionMini) {
        // The trader-class chart lives in another folder; a terminal without it leaves the place empty.
        QWidget *w = vt::createView(QStringLiteral("TFrm_XW_JH"));
        if (!w)
            return;
        w->setWindowTitle(QStringLiteral("Frm_XW_JH_BKKX"));
        w->setObjectName(QStringLiteral("Frm_XW_JH_BKKX"));
        w->setParent(Panel_Right_Top6, Qt::Widget);
        Panel_Right_Top6->layout()->addWidget(w);
        PositionMini = w;
    }
    if (auto *sv = dynamic_cast<ShellView *>(PositionMini.data())) {
        sv->StopViewWorkers();
        sv->SetViewCode(Code);
        sv->StartViewWorkers();
    }
    PositionMini->show();
}

void TFrm_KX_BK::closeEvent(QCloseEvent *e)
{
    vt::logged("<kxianbk - form close>  ", [&] {
        Shown = false;
        SetShown(false);
        UnregisterOnClose(ctx_, this);
        stopWorkers(true, true);
    });
    setAttribute(Qt::WA_DeleteOnClose);
    e->accept();
}

void TFrm_KX_BK::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    core->AutoChartSize();
}

// ---------------------------------------------------------------- workers

void TFrm_KX_BK::startBarWorker()
{
    RunK = true;
    IdThread_K->Start();
}

void TFrm_KX_BK::startQuoteWorker()
{
    RunFB = true;
    IdThread_FB->Start();
}

void TFrm_KX_BK::stopWorkers(bool bar, bool quote)
{
    // Both are told before either is waited for; neither waits on the network (no requests).
    if (bar) {
        RunK = false;
        IdThread_K->Terminate();
    }
    if (quote) {
        RunFB = false;
        IdThread_FB->Terminate();
    }
    if (bar)
        IdThread_K->TerminateAndWait();
    if (quote)
        IdThread_FB->TerminateAndWait();
}

void TFrm_KX_BK::ThreadKTerminate()
{
    vt::logged("<kxianbk - thread k terminate> ", [&] { stopWorkers(true, true); });
}

void TFrm_KX_BK::ThreadKStart()
{
    core->TakeKeysForCrosshair();
    startBarWorker();
    startQuoteWorker();
    if (PositionMini)
        EmbedPositionMini();
}

void TFrm_KX_BK::runBarWorker(TWorkerThread &t)
{
    TViewLoop loop;
    loop.start = [&] {
        passes_.Reset();
        t.Synchronize([this] { IniChart(); });
    };
    loop.shown = [&] { return ctx_.isShown ? ctx_.isShown(caption_.Get()) : true; };
    loop.pass = [&](bool) {
        if (onBarPass)
            onBarPass();
        vt::logged("<kxianbk - thread> 01 ", [&] { LoadData(); });
        TKlinePassPtr pass;
        vt::logged("<kxianbk - thread> 02", [&] { pass = CalcIndicators(); });
        // Bars and inputs as in the pass on screen: nothing to draw again.
        if (pass)
            HandOverKlinePass(t, *core, *Divergence, pass,
                              {"<kxianbk - thread> 03 ", "<kxianbk - thread> 04", "<kxianbk - thread> 05"});
        ++passCount_;
    };
    loop.shownSliceMs = 15;
    loop.hiddenSliceMs = 100;
    loop.slices = 100;
    RunViewLoop(t, RunK, loop);
}

void TFrm_KX_BK::runQuoteWorker(TWorkerThread &t)
{
    TViewLoop loop;
    loop.shown = [&] { return ctx_.isShown ? ctx_.isShown(caption_.Get()) : true; };
    loop.pass = [&](bool) {
        // The panel's visibility is captured on the GUI thread; a hidden block is not refreshed.
        if (!rightShown_)
            return;
        LoadNewDataFB();
        vt::logged("<kxianbk - thread fb> 02", [&] { t.Synchronize([this] { ShowQuoteBlock(); }); });
        ++quotePassCount_;
    };
    loop.shownSliceMs = 10;
    loop.hiddenSliceMs = 100;
    loop.slices = 50;
    RunViewLoop(t, RunFB, loop);
}

// ---------------------------------------------------------------- steps

QString TFrm_KX_BK::DisplayName() const
{
    if (Code == "dp")
        return QStringLiteral("商品大盘");
    return ctx_.data ? vt::gbkToUtf16(LookupText(ctx_.data->SectorNameById, Code)) : QString();
}

void TFrm_KX_BK::IniChart()
{
    VT_ASSERT_GUI_THREAD();
    vt::logged("<kxianbk - ini chart> ", [&] {
        const QString name = DisplayName();
        Label_TS_title->setText(name);
        setProperty("vtCode", QString::fromStdString(Code));
        Panel_TS->ClearValues();
        core->ClearReadouts();
        core->priceFormat = "0.00";
        core->period = Period;
        Divergence->SetTarget(Code, Period, "0.00");
        if (RebuildSeries) {
            core->RebuildMainSeries();
            core->LoadIndicators(core->groupKey);
            RebuildSeries = false;
        }
        // After the rebuild, which sets the main pane's title.
        kline::PlaceNameLabel(*core, Label_M_JC, name);
        ApplySignalIcons();
        core->BindCursorTools();
    });
}

void TFrm_KX_BK::LoadData()
{
    TKSeries copy;
    TLiveDays days;
    TIndexLive live;
    if (ctx_.data) {
        {
            TScopedLock lock(3);
            // Looked up without inserting: a code or period the store lacks gives an empty chart.
            if (const TKSeries *s = FindPeriodSeries(ctx_.data->IndexBarStore, Code, Period))
                copy = *s;
        }
        if (Period == "day")
            days = LiveDaysOf(*ctx_.data, Code);
        else
            live = ReadIndexLive(*ctx_.data, Code);
    }
    // The index's newest bar is rebuilt from its members' bars every few refresh passes, while its
    // quote moves every pass: the running bar closes at the quote the block beside it shows, so the
    // panel never gives two prices for one index. The day bars end where sign-in left them (the
    // feed's increments carry minutes): each day the terminal showed live since is the day bar it
    // showed, and the live trading day is the day candle, as the quote gives it.
    if (Period == "day") {
        for (const TLiveDay &kept : days.settled)
            FollowLiveDay(copy, kept.index, kept.day);
        FollowLiveDay(copy, days.live.index, days.live.day);
    } else {
        klinebk::CloseAtLiveQuote(copy, live.quote.Last);
    }
    SetBars(std::move(copy));
}

TKlinePassPtr TFrm_KX_BK::CalcIndicators()
{
    TKlinePassInput in;
    in.code = Code;
    in.period = Period;
    in.groupKey = core->groupKey;
    in.groups = &core->indicatorGroups; // changed only while this worker is stopped
    return passes_.Next(GetBars(), in);
}

void TFrm_KX_BK::LoadNewDataFB()
{
    vt::logged("<kxianbk - load new datafb>  ", [&] {
        TTickRecord copy;
        if (ctx_.data) {
            TScopedLock lock(2);
            const auto &store = ctx_.data->ProductTickStore;
            if (auto it = store.find(Code); it != store.end())
                copy = it->second;
        }
        tick_ = copy;
    });
}

void TFrm_KX_BK::ShowQuoteBlock()
{
    VT_ASSERT_GUI_THREAD();
    QuoteBlock->UpdateIndex(tick_, DisplayName());
    if (!std::isnan(tick_.Open))
        setProperty("vtQuotePrice", tick_.Last);
}

// ---------------------------------------------------------------- groups and layout

void TFrm_KX_BK::ReadIndicatorGroups(const QString &path)
{
    TGroupFileIndex idx = ReadIndicatorGroupFile(path, core->indicatorGroups);
    GroupKeys = std::move(idx.sections);
    GroupNames = std::move(idx.names);
    for (size_t b = 0; b < GroupButtons.size(); ++b) {
        if (b < GroupKeys.size()) {
            GroupButtons[b]->setText(vt::gbkToUtf16(GroupNames[b]));
            GroupButtons[b]->show();
        } else {
            GroupButtons[b]->hide();
        }
    }
}

void TFrm_KX_BK::ResetPanesAndGroups()
{
    layoutMaximised(-1, false);
    core->paneMaximised = false;
    RebuildSeries = true;
    ReadIndicatorGroups(ctx_.groupsFile);
}

void TFrm_KX_BK::layoutMaximised(int pane, bool on)
{
    // Normal layout: custom axes at 33 % and 66 %, every value axis over 2 % .. 98 %. Maximised: the
    // three money axes one above the other.
    for (int p = 0; p < TKlineCore::kPanes; ++p) {
        if (pane >= 0 && p != pane)
            continue;
        TChart *c = core->charts[size_t(p)];
        const bool stacked = on && p == pane;
        TChartAxis *axes[3] = {c->rightAxis(), c->customAxisCount() > 0 ? c->customAxis(0) : nullptr,
                               c->customAxisCount() > 1 ? c->customAxis(1) : nullptr};
        const double bands[2][3][2] = {{{2, 98}, {2, 98}, {2, 98}}, {{2, 33}, {34, 66}, {67, 98}}};
        for (int k = 0; k < 3; ++k) {
            if (!axes[k])
                continue;
            axes[k]->setStartPosition(bands[stacked][k][0]);
            axes[k]->setEndPosition(bands[stacked][k][1]);
            if (k > 0)
                axes[k]->setPositionPercent(stacked ? 0 : (k == 1 ? 33 : 66));
        }
        c->invalidate();
    }
}

void TFrm_KX_BK::TogglePaneMaximise(int pane)
{
    // Only a money-class pane of the current group; a pane the group has no entry for does nothing.
    if (pane < 1 || pane >= TKlineCore::kPanes || IndicatorIdOfPane(core->indicatorGroups, core->groupKey, pane) != itZJ)
        return;
    const int count = std::clamp(core->shownPanes, 1, TKlineCore::kPanes);
    TChart *chart = core->charts[size_t(pane)];
    TChart *main = core->charts[0];
    const int avail = core->height() - count + 1 - main->height();
    if (chart->height() < 0.8 * avail) {
        core->paneMaximised = true;
        for (int i = 1; i < count; ++i)
            core->charts[size_t(i)]->setVisible(i == pane);
        for (int i = 1; i < count - 1; ++i)
            core->splitters[size_t(i)]->hide();
        const int top = main->height() + 1;
        chart->setGeometry(0, top, core->width(), avail);
        chart->bottomAxis()->setVisible(true);
        layoutMaximised(pane, true);
    } else {
        core->paneMaximised = false;
        core->SetChartCount(core->paneCount);
        layoutMaximised(pane, false);
    }
}

void TFrm_KX_BK::GroupButtonClick(int index)
{
    if (index < 0 || size_t(index) >= GroupButtons.size())
        return;
    SetButtonDown(Panel_Bottom, GroupButtons[size_t(index)]);
    ThreadKTerminate();
    ResetPanesAndGroups();
    // The file may have lost sections since the buttons were named: a button past them keeps the group.
    if (size_t(index) < GroupKeys.size())
        core->groupKey = GroupKeys[size_t(index)];
    ThreadKStart();
}

void TFrm_KX_BK::PeriodButtonClick(int index)
{
    if (index < 0 || size_t(index) >= PeriodButtons.size())
        return;
    SetButtonDown(Panel_KX_Top_Left, PeriodButtons[size_t(index)]);
    stopWorkers(true, false);
    Period = klinebk::kPeriodButtons[size_t(index)].key;
    startBarWorker();
}

void TFrm_KX_BK::N_ReloadClick()
{
    ThreadKTerminate();
    for (QLabel *l : core->legendLabels[0])
        if (l)
            l->hide();
    ReadIndicatorGroups(ctx_.groupsFile);
    for (size_t b = 0; b < GroupButtons.size(); ++b)
        if (GroupButtons[b]->isChecked()) {
            if (b < GroupKeys.size())
                core->groupKey = GroupKeys[b];
            break;
        }
    ResetPanesAndGroups();
    ThreadKStart();
}

QWidget *TFrm_KX_BK::N_BK_ZBZClick()
{
    return kline::OpenGroupManager(this, kline::TGroupFileOf::Sectors, ctx_.groupsFile);
}

QWidget *TFrm_KX_BK::N1Click()
{
    // One dialog at a time: a second click brings the open one forward. The dialog holds this window
    // through a guarded pointer, never a raw one.
    if (!iconDialog_) {
        iconDialog_ = kline::NewSignalIconDialog(this);
        if (!iconDialog_)
            return nullptr;
        iconDialog_->setAttribute(Qt::WA_DeleteOnClose);
    }
    iconDialog_->show();
    iconDialog_->raise();
    return iconDialog_;
}

void TFrm_KX_BK::SetRightPanelVisible(bool visible)
{
    // Hosts call this before the first show: only the panel and the flag the quote worker reads.
    Panel_Right->setVisible(visible);
    rightShown_ = visible;
    if (!visible)
        setProperty("vtQuotePrice", QVariant()); // a hidden block shows no price
}

void TFrm_KX_BK::scGPGlyphButton5Click()
{
    Panel_Right->setVisible(Panel_Right->isHidden());
    rightShown_ = !Panel_Right->isHidden();
    if (!rightShown_)
        setProperty("vtQuotePrice", QVariant()); // a hidden block shows no price
    stopWorkers(false, true);
    startQuoteWorker();
}

void TFrm_KX_BK::ApplySignalIcons()
{
    // A picture number that is not a number leaves the marks as they are; the chart start goes on.
    vt::logged("<kxianbk - apply signal icons> ", [&] { core->ApplySignalIcons(); });
}
