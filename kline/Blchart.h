#pragma once
// The money-divergence chart: the close of one code above its smoothed, re-based money lines
// of the extra-large (特大) and retail (散) traders and the divergence degree (背离度) of the
// two, with a last-price line, sparse session labels, a crosshair and a zoom by ten bars.
// It draws one published pass (bars, money lines, divergence); it never reads bars a worker
// is replacing. A window configures it through TBlChartSettings (the divergence window draws
// the divergence degree; a side chart may keep the large-money line instead).
#include "chart/Chart.h"
#include "chart/SeriesKinds.h"
#include "kline/Klinepass.h"
#include "shell/ThemeColors.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <string>

namespace kline {
// Bottom-axis label of point i of the divergence chart whose point label is the ddhhmm text:
// dd/hh:mm under the oldest point, hh:mm under the newest, the session boundary times of the
// period in between (not within six points of either end). A label that is not 6 characters is
// returned unchanged.
QString BlWindowAxisLabel(const QString &label, int i, int barCount, const std::string &period);
// Characters 5 to 10 of a yyMMddhhmm time code (ddhhmm), the point label; "" for a short code.
QString DivergencePointLabel(const std::string &timeCode);
} // namespace kline

// What differs between the windows that show the chart.
struct TBlChartSettings {
    int visibleBars = 120;
    // The divergence pane shows the divergence degree; the large-money line that the layout
    // also puts there would flatten it on its own scale, so it is filled but not drawn.
    bool drawDivergence = true;
    bool drawLargeMoney = false;
};

class TBlChart : public QWidget {
    Q_OBJECT
public:
    explicit TBlChart(const TBlChartSettings &settings, QWidget *parent = nullptr);
    ~TBlChart() override;

    // ---- controls (objectName = member name) -----------------------------------------------
    TChart *Chart_M = nullptr;
    QFrame *Panel_Top = nullptr;
    QLabel *Label_M_Title = nullptr, *Label_M_1 = nullptr, *Label_M_2 = nullptr;
    QPushButton *btn_ZoomIn = nullptr, *btn_ZoomOut = nullptr;
    TLineSeries *Series_NEW = nullptr, *Series_TDH = nullptr, *Series_SH = nullptr, *Series_DH = nullptr;
    TAreaSeries *Series_BL = nullptr;
    TColorLineTool *ChartTool_1 = nullptr, *ChartTool_2 = nullptr;
    TCursorTool *ChartTool_M = nullptr;
    TAnnotationTool *ChartTool_X = nullptr, *ChartTool_Y = nullptr;

    int VisibleBars;
    bool Shown = false; // the host's first show has run: axes are fitted from then on

    // The pass on screen and its publication (GUI thread).
    const TKlinePassPtr &Pass() const { return pass_; }
    void SetPass(TKlinePassPtr pass) { pass_ = std::move(pass); }
    int BarCount() const { return pass_ ? int(pass_->barTimes.size()) : 0; }

    void FillSeries();
    void UpdateAxesAndLabels();
    void ZoomOut(); // ten bars fewer (never below 10)
    void ZoomIn();  // ten bars more
    void ToggleCursor();
    void ApplyColors(const TThemeColors &theme);
    void SetTheme(const TThemeColors *theme) { theme_ = theme; }
    void SetTitle(const QString &title);

    // The price text of the shown code (its price format); the general form when unset.
    std::function<QString(double)> priceText;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void scaleAxis(TChartAxis *axis, TChartSeries *series, int steps);
    void showBarInfo(int i);
    void drawLastPriceLine(TChart *chart);
    void cursorChanged(int x, int y, double xValue, double yValue);
    void layoutTop();
    const TThemeColors &theme() const;

    TBlChartSettings settings_;
    TKlinePassPtr pass_;
    const TThemeColors *theme_ = nullptr;
    TThemeColors fallback_;
};
