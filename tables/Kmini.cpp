#include "tables/Kmini.h"

#include "common/Scopedlock.h"
#include "data/Datafetcher.h"
#include "data/MainData.h"
#include "kline/Barmerge.h"
#include "kline/Klinepass.h"
#include "kline/Klinerequest.h"
#include "common/Commfun.h"
#include "platform/ErrorLog.h"
#include "platform/Gbk.h"
#include "shell/ViewLife.h"
#include "tables/Kminilabels.h"
#include "viewkit/Viewloop.h"

#include <QCloseEvent>
#include <QEvent>
#include <QVBoxLayout>

namespace {

const std::string kGroupKey = "KJH_MA";

// The window's one indicator group, built in code: candles with six averages over the money lines.
TIndicatorGroup MiniGroup()
{
    TIndicatorGroup g;
    g.name = vt::gbk("简化K线");
    g.chartCount = 2;
    g.indicators.push_back({itKMA, {5, 10, 20, 30, 60, 120}, "KMA"});
    g.indicators.push_back({itZJ, {}, vt::gbk("分类资金")});
    return g;
}

TKlineSettings MiniSettings()
{
    TKlineSettings s;
    s.logPrefix = "<kmini - ";
    s.axisLogTag = "<kmini - adapt chart> ";
    s.visibleBars = 80;
    s.divisors = [](int) { return TKlineDivisors{7, 4, 7}; };
    s.priceAxisFormat = QStringLiteral("###0");
    s.paneAxisFormat = QStringLiteral("###0.#");
    return s;
}

} // namespace

TFrm_K_JH::TFrm_K_JH(const TKlineContext &context, QWidget *parent) : QWidget(parent), ctx_(context)
{
    setObjectName(QStringLiteral("Frm_K_JH"));
    setWindowTitle(QStringLiteral("Frm_K_JH"));

    TKlineEnv env;
    env.theme = ctx_.theme;
    core = new TKlineCore(MiniSettings(), env, this);
    core->visibleBars = 80;
    core->period = Period;
    core->groupKey = kGroupKey;
    core->indicatorGroups[kGroupKey] = MiniGroup();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(core);

    // The series are made once here; restarts and retargets reuse them.
    core->RebuildMainSeries();
    core->LoadIndicators(kGroupKey);
    core->titleLabels[1]->setText(QStringLiteral("分类资金"));
    core->titleLabels[1]->adjustSize();
    hideCustomAxes();
    core->BindCursorTools();
    core->charts[0]->onDblClick = nullptr; // this window has no crosshair
    core->charts[0]->onGetAxisLabel = [this](TChartAxis *a, TChartSeries *, int i, QString &text) {
        axisLabel(a, i, text, "<kmini - chart m axislabel>");
    };
    core->charts[1]->onGetAxisLabel = [this](TChartAxis *a, TChartSeries *, int i, QString &text) {
        axisLabel(a, i, text, "<kmini - chart f1 axislabel>");
    };

    const std::string host = ctx_.data ? ctx_.data->ServerAddress : std::string("127.0.0.1");
    const int port = ctx_.data ? ctx_.data->UdpPort : 16010;
    MakeDataFetcher(fetcher_, host, port, "udp", 2000);
    worker_ = std::make_unique<TWorkerThread>([this](TWorkerThread &t) { runWorker(t); });
    worker_->FollowOnScreen(this); // off screen the worker sleeps
    // The default contract of product "rb", looked up without inserting (KlineContextFromMainWindow).
    Code = ctx_.defaultCode;
}

TFrm_K_JH::~TFrm_K_JH()
{
    // Stopped before any member goes, also when the host frees the window without closing it.
    StopRefreshThread();
}

// ---------------------------------------------------------------- worker

void TFrm_K_JH::StartRefreshThread()
{
    {
        std::lock_guard<std::mutex> g(targetLock_);
        pendingCode_ = Code;
    }
    retarget_ = false;
    runFlag_ = true;
    worker_->Start();
}

void TFrm_K_JH::StopRefreshThread()
{
    if (!runFlag_.load() && !worker_->Running())
        return;
    runFlag_ = false;
    worker_->TerminateAndWait();
}

void TFrm_K_JH::RetargetView(const std::string &code)
{
    Code = code;
    if (!runFlag_.load())
        return; // not started yet: the first show or the next start takes Code
    {
        std::lock_guard<std::mutex> g(targetLock_);
        pendingCode_ = code;
    }
    // A request still waiting for the old code ends now (before the flag: the worker resets the
    // cancel once it has seen the flag, so the new code's requests are never cancelled by this).
    if (fetcher_)
        fetcher_->Cancel();
    retarget_ = true; // the worker wakes from its wait and starts over on the new code
    worker_->Wake();
}

std::string TFrm_K_JH::ShownCode() const
{
    return shownCode_;
}


void TFrm_K_JH::beginTarget()
{
    if (fetcher_)
        fetcher_->ResetCancel();
    {
        std::lock_guard<std::mutex> g(targetLock_);
        activeCode_ = pendingCode_;
    }
    bars_.clear();
    barsLoaded_ = false;
    passes_.Reset();
    drawnAny_ = false;
    if (!ctx_.data)
        return;
    TScopedLock lock(0);
    if (const TKSeries *s = FindPeriodSeries(ctx_.data->BarStore, activeCode_, Period))
        bars_ = *s;
}

void TFrm_K_JH::refreshBars()
{
    // The store's series of the chart is on screen: its passed bars are settled first.
    if (ctx_.data)
        ctx_.data->SeriesOnScreen.Showing(activeCode_, Period);
    // The first pass of a target draws the stored bars; later ones ask for what is newer. With
    // nothing stored (the server was down at sign-in) they load the whole history instead.
    if (barsLoaded_ && bars_.empty() && fetcher_) {
        TKSeries all;
        const double weight = ctx_.contractNumber ? ctx_.contractNumber(activeCode_) : 0.0;
        kline::FetchFullHistory(
            all,
            [&](const std::string &from) {
                return fetcher_->UdpGetText(kline::MakeKMinRequest(activeCode_, from, Period));
            },
            [&] { return runFlag_.load() && !worker_->Terminated() && !retarget_.load(); }, weight);
        if (!retarget_.load())
            bars_ = std::move(all);
    } else if (barsLoaded_ && fetcher_) {
        const std::string reply = fetcher_->UdpGetText(kline::MakeKMinRequest(activeCode_, bars_.RawTime().back(), Period));
        if (!retarget_.load()) {
            const double weight = ctx_.contractNumber ? ctx_.contractNumber(activeCode_) : 0.0;
            kline::MergeBarReply(bars_, reply, weight, ctx_.data ? &ctx_.data->FeedClock : nullptr, Period);
        }
    }
    barsLoaded_ = true;
}

void TFrm_K_JH::runWorker(TWorkerThread &t)
{
    TViewLoop loop;
    loop.slices = kSlices;
    loop.start = [&] {
        retarget_ = false;
        beginTarget();
    };
    loop.shown = [&] { return ctx_.isShown ? ctx_.isShown(caption_.Get()) : true; };
    loop.wake = [&] { return retarget_.load(); };
    loop.pass = [&](bool) {
        if (retarget_.exchange(false))
            beginTarget();
        refreshBars();
        if (retarget_.load())
            return; // a newer target came meanwhile: draw that one instead
        // The server's bars move every few seconds and a pass asks every second: a reply that
        // brought nothing new leaves the picture (and the GUI thread) alone.
        TKSeries newest;
        if (!bars_.empty())
            newest.appendFrom(bars_, bars_.size() - 1);
        if (drawnAny_ && bars_.size() == drawnBars_ && newest == drawnNewest_) {
            ++passCount_;
            return;
        }
        TKlinePassInput in;
        in.code = activeCode_;
        in.period = Period;
        in.groupKey = kGroupKey;
        in.groups = &core->indicatorGroups; // built in the constructor, only read afterwards
        in.previous = passes_.Last();
        std::shared_ptr<TKlinePass> pass;
        try {
            pass = ComputeKlinePass(bars_, in, passes_.TakeSpare());
        } catch (...) {
            return;
        }
        passes_.Published(pass);
        bool drawn = false;
        t.Synchronize([this, pass, &drawn] {
            if (retarget_.load())
                return;
            core->SetPass(pass);
            core->DrawSeries();
            core->AdaptChart();
            shownCode_ = pass->code;
            setProperty("vtCode", QString::fromStdString(shownCode_)); // what the chart shows, for the tour
            ++drawCount_; // with the shown code, so a reader who sees the one sees the other
            drawn = true;
        });
        if (drawn) {
            drawnAny_ = true;
            drawnBars_ = bars_.size();
            drawnNewest_ = std::move(newest);
        }
        ++passCount_;
    };
    RunViewLoop(t, runFlag_, loop);
}

// ---------------------------------------------------------------- drawing helpers

void TFrm_K_JH::axisLabel(TChartAxis *axis, int index, QString &text, const char *tag) const
{
    vt::logged(tag, [&] {
        if (!axis || !axis->isHorizontal() || index < 0)
            return;
        const TKlinePassPtr &pass = core->Pass(); // immutable once published
        static const std::vector<std::string> none;
        text = QString::fromStdString(kmini::BarLabel(pass ? pass->barTimes : none, index, Period));
    });
}

void TFrm_K_JH::ApplyTheme()
{
    const TThemeColors &t = core->Theme();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, t.form_color);
    setPalette(pal);
    setAutoFillBackground(true);
    core->ApplyPaneTheme(1.0);
    // Chart_M's bottom axis keeps a sliver; Chart_F carries the time labels.
    core->charts[0]->bottomAxis()->setLabelsSize(1);
    core->charts[1]->bottomAxis()->setLabelsSize(17);
    core->charts[0]->rightAxis()->labelsFont().color = t.series_spj_color;
    // The price marks beside the labels in the axis colour, not the chart's default black.
    for (TChart *c : core->charts)
        c->rightAxis()->ticksPen().color = t.chart_axis_color;
    for (int p = 0; p < 2; ++p) {
        QPalette lp = core->titleLabels[size_t(p)]->palette();
        lp.setColor(QPalette::WindowText, t.label_bt_yellow);
        core->titleLabels[size_t(p)]->setPalette(lp);
    }
    // Series colours follow the theme too (the money lines through the core's recolouring).
    const QColor ma[6] = {t.series_line1, t.series_line2, t.series_line3,
                          t.series_line4, t.series_line5, t.series_line6};
    for (int k = 0; k < 6; ++k)
        if (TChartSeries *s = core->SeriesAt(itKMA, k))
            s->setColor(ma[k]);
    core->RecolourGroupSeries();
    hideCustomAxes();
    if (core->Pass())
        core->ShowLabelAt(int(core->Pass()->bars.Close.size()) - 1);
}

void TFrm_K_JH::hideCustomAxes()
{
    // The money lines keep their own scales, but this window prints none of them.
    TChart *f = core->charts[1];
    for (int k = 0; k < f->customAxisCount(); ++k)
        f->customAxis(k)->setVisible(false);
}

// ---------------------------------------------------------------- form events

void TFrm_K_JH::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (!RegisterOnFirstShow(ctx_, this, shownOnce_))
        return;
    ApplyTheme();
    StartRefreshThread();
}

void TFrm_K_JH::closeEvent(QCloseEvent *e)
{
    UnregisterOnClose(ctx_, this);
    StopRefreshThread();
    setAttribute(Qt::WA_DeleteOnClose);
    e->accept();
}

void TFrm_K_JH::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    core->AutoChartSize();
}

void TFrm_K_JH::changeEvent(QEvent *e)
{
    caption_.Follow(*this, *e);
    QWidget::changeEvent(e);
}
