#pragma once
// TFrm_DP_QS: the market-index trend ("大盘趋势"): the daily candles of the composite index "dp"
// above its five trader-class panes, the newest candle the live day's. Hosts create it, show it
// and call LoadData; afterwards it follows the published statistics and its members' quotes.
#include "sectors/Classtrendchart.h"
#include "sectors/Sectorcontext.h"
#include "sectors/Statswatch.h"
#include "sectors/Viewkit.h"
#include "shell/ShellView.h"
#include "viewkit/Viewloop.h"

#include <QWidget>

#include <memory>
#include <mutex>
#include <string>

class TFrm_DP_QS : public QWidget, public ShellView {
    Q_OBJECT
public:
    explicit TFrm_DP_QS(const TSectorContext &context, QWidget *parent = nullptr);
    ~TFrm_DP_QS() override;

    std::string InstanceName;
    int &InitialBarCount() { return chart->DefaultBars; }
    bool ShownOnce = false;
    TClassTrendChart *chart = nullptr; // Chart_M with its panels and tools

    // Reloads the chart from the statistics record under "dp" (GUI thread).
    void LoadData();
    void ApplyTheme() override;

    // ShellView: the view always shows "dp"; a reload picks up the newest statistics.
    void LoadViews() override { LoadData(); }
    void SetInstanceName(const std::string &name) override { InstanceName = name; }
    void SetInitialBarCount(int bars) override { InitialBarCount() = bars; }

    TStatsWatch &Watch() { return *watch_; }

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    // The trend of the statistics with the days of "dp" shown live after them (analytics/Liveday.h).
    sectors::TClassTrend BuildTrend(const TFullsxStore &stats) const;

    TSectorContext ctx_;
    std::unique_ptr<TStatsWatch> watch_;
    TWorkerCaption caption_{"Frm_DP_QS"};
    TOpenFormEntry openEntry_;
};
