/*
 * Shows the class trend of the fixed code "dp" in one TClassTrendChart and keeps it current. The
 * watch and LoadData both go through BuildTrend, which puts the live days after the settled
 * statistics, and both hand the finished trend to SetTrend. The first show starts the watch; a
 * close stops it and clears ShownOnce, so the next show starts it again.
 */
#include "sectors/Dpqs.h"

#include "analytics/EngineData.h"
#include "common/Commfun.h"
#include "common/Scopedlock.h"
#include "platform/ThreadChecks.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace {

// Each field set here differs from its default. A non-empty videoArticle is what gives the chart
// its menu, and a fixed title fits because the code never changes.
TClassTrendSettings dpSettings()
{
    TClassTrendSettings s;
    s.marginRight = 6;
    s.defaultBars = 60;
    s.windowMayStartBelowZero = false;
    s.narrowBars = false;
    s.drawSeparators = true;
    s.tallPriceSteps = true;
    s.changePrefix = QStringLiteral("变:");
    s.legendInSilver = true;
    s.priceCaptions = {QStringLiteral("开盘"), QStringLiteral("最高"), QStringLiteral("最低"), QStringLiteral("收盘")};
    s.fixedTitle = QStringLiteral("大盘趋势");
    s.tipTitle = QStringLiteral(" 大盘");
    s.helpArticle = "2312090010001";
    s.helpWidth = 850;
    s.helpHeight = 750;
    s.videoArticle = "2309131612006";
    return s;
}

} // namespace

TFrm_DP_QS::TFrm_DP_QS(const TSectorContext &context, QWidget *parent) : QWidget(parent), ctx_(context)
{
    setObjectName(QStringLiteral("Frm_DP_QS"));
    setWindowTitle(QStringLiteral("Frm_DP_QS"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    chart = new TClassTrendChart(dpSettings(), this);
    chart->SetTheme(ctx_.theme);
    chart->openArticle = ctx_.openArticle;
    chart->stateHost = this;
    lay->addWidget(chart);
    resize(600, 500);
    // The build step makes an immutable trend and touches no widget; only the closure it returns
    // writes to the chart. Without an isShown hook the window counts as shown.
    watch_ = std::make_unique<TStatsWatch>(
        ctx_.data, [this] { return ctx_.isShown ? ctx_.isShown(caption_.Get()) : true; },
        [this](const TFullsxStore &stats) -> std::function<void()> {
            auto trend = std::make_shared<const sectors::TClassTrend>(BuildTrend(stats));
            return [this, trend] { chart->SetTrend(trend); };
        },
        "<dpqs - refresh> ");
    watch_->liveStamp = [this] { return ctx_.data ? LiveDaysOf(*ctx_.data, "dp").version : 0; };
    watch_->FollowOnScreen(this);
    openEntry_.Take(ctx_.registerOpen, this);
    ApplyTheme();
}

// The watch must stop before the members go: caption_ is declared after watch_, so it is destroyed
// first, and the shown test reads it.
TFrm_DP_QS::~TFrm_DP_QS()
{
    watch_->Stop();
}

void TFrm_DP_QS::changeEvent(QEvent *e)
{
    caption_.Follow(*this, *e);
    QWidget::changeEvent(e);
}

sectors::TClassTrend TFrm_DP_QS::BuildTrend(const TFullsxStore &stats) const
{
    sectors::TClassTrend trend = sectors::BuildClassTrend(IndexStatsAt(stats, "dp"), "dp");
    // The statistics end on the last day the server has settled; their members' quotes carry the
    // session on, and the days shown live since stand until the statistics hold them.
    if (ctx_.data)
        sectors::AppendLiveDays(trend, LiveDaysOf(*ctx_.data, "dp"));
    return trend;
}

void TFrm_DP_QS::LoadData()
{
    VT_ASSERT_GUI_THREAD();
    if (!ctx_.data)
        return;
    const auto snap = ctx_.data->GroupPositionStats.snapshot();
    chart->SetTrend(std::make_shared<const sectors::TClassTrend>(BuildTrend(*snap)));
    // Has to follow SetTrend, which leaves the crosshair on its day when the same trend is
    // refreshed.
    chart->HideCursor();
    for (QLabel *l : chart->Label_TS_pos)
        l->clear();
    for (QLabel *l : chart->Label_TS_chg)
        l->clear();
    for (QLabel *l : chart->Label_TS_price)
        l->clear();
    if (chart->Label_TS_date)
        chart->Label_TS_date->clear();
}

void TFrm_DP_QS::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Takes the entry again because closeEvent gave it back; the constructor's Take covers the
    // first opening.
    openEntry_.Take(ctx_.registerOpen, this);
    if (ShownOnce)
        return;
    ApplyTheme();
    ShownOnce = true;
    chart->Loaded = true;
    chart->RescaleAxes();
    watch_->Start();
}

void TFrm_DP_QS::closeEvent(QCloseEvent *e)
{
    openEntry_.Give(ctx_.unregisterOpen, this);
    watch_->Stop();
    ShownOnce = false;
    e->accept();
}

void TFrm_DP_QS::ApplyTheme()
{
    chart->ApplyTheme();
}
