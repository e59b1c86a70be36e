#pragma once
// TFrm_FS: the intraday window of one contract ("分时图" page "Frm_FS_M", page combination
// "Frm_FS_YM4"): the price and average lines over the minute slots of the trading day, and up to
// four sub-charts laid out by the built-in pane group "FSMR" (volume, money by trader class, MACD).
// Hosts retarget it with StopRefreshThread, Code, StartRefreshThread (ShellView: StopViewWorkers,
// SetViewCode, StartViewWorkers).
#include "intraday/Fsview.h"
#include "kline/Indicatorgroups.h"

#include <array>

class QFrame;
class QMenu;
class QAction;

class TFrm_FS : public TIntradayView {
    Q_OBJECT
public:
    static constexpr int kCharts = 5;

    explicit TFrm_FS(const TIntradayContext &context, QWidget *parent = nullptr);
    ~TFrm_FS() override;

    // ---- pane group ----------------------------------------------------------------------------
    std::vector<QFrame *> Splitters; // Splitter_M, Splitter_F1 .. Splitter_F3
    std::vector<int> SubChartKinds{0, 1, 2, 3, 4};
    TIndicatorGroupMap ChartGroups; // "FSMR"; the ids are the pane kinds below
    std::string ChartGroupKey = "FSMR";
    int PaneCount = 5;
    std::array<std::array<QLabel *, 20>, kCharts> PaneLabels{}; // entries 8..19 stay empty
    std::array<QLabel *, kCharts> PaneTitles{};
    QWidget *Panel_M = nullptr;
    QMenu *PopupMenu1 = nullptr;
    std::array<QAction *, 5> WatchListItems{}; // N_ZX1 .. N_ZX5

    // Pane kinds: 0 price and average, 1 volume, 2 money by trader class, 3 none, 4 MACD.
    TVolumeSeries *VolSeries = nullptr;
    TLineSeries *SuperLargeSeries = nullptr, *LargeSeries = nullptr, *RetailSeries = nullptr;
    TLineSeries *DifSeries = nullptr, *DeaSeries = nullptr;
    TVolumeSeries *MacdSeries = nullptr;

    void ApplyChartGroup(const std::string &key);
    int FindKindPane(int kind, const std::string &key) const;
    void SetupKindSeries(int kind, bool shown, int pane);
    void ArrangeCharts();
    void FormResize();
    void AdaptCharts() override;
    void ShowLabelsAt(int index) override;
    void ApplyTheme() override;

    // ---- ShellView -----------------------------------------------------------------------------
    void SetViewCode(const std::string &code) override;
    std::string ViewCode() const override { return Code; }

protected:
    void PrepareIntradayView() override;
    void DrawIntradaySeries() override;
    void BeforeFirstStart() override { ArrangeCharts(); }
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildSubChart(int pane);
    template <class S>
    void freeSeries(S *&s)
    {
        if (!s)
            return;
        for (TCursorTool *t : CursorTools)
            t->forgetSeries(s);
        delete s;
        s = nullptr;
    }
    std::array<TColorLineTool *, kCharts> maxLines_{};
};
