#pragma once
// Chart_BL, the money-divergence chart: the close of one code above its super-large (特大), large
// (大) and retail (散) money lines and the divergence degree (背离度) of the newest bars, with its
// header strip (help, title, amplitude, fewer / more buttons), the last-price overlay and sparse
// session time labels. It draws from one immutable pass it keeps, so its buttons redraw without
// reading what a worker replaces.
//
// Three windows show it: the contract K-line window's side chart, the divergence window TFrm_BL
// and the sector K-line window. They differ only in TDivergenceSettings.
#include "chart/Chart.h"
#include "chart/SeriesKinds.h"
#include "kline/Klinepass.h"
#include "shell/ThemeColors.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace kline {
// The bars in view: the newest visibleBars of n (all when fewer); {0, -1} without bars.
std::pair<int, int> DivergenceWindow(int n, int visibleBars);
// The point text of a bar: ddhhmm from its time code, "000000" for a code shorter than 10.
QString DivergencePointText(const std::string &timeCode);
// Characters 5 to 10 of a yyMMddhhmm time code (ddhhmm); "" for a code shorter than 10.
QString DivergencePointLabel(const std::string &timeCode);
// Characters 5 to 10 of a time code, as many of them as it has ("" below 5 characters).
QString DivergencePointPrefix(const std::string &timeCode);
// The bottom-axis label of point valueIndex of n with point text t (ddhhmm) for a period key
// (the K-line window's side chart).
QString DivergenceAxisLabel(const QString &t, int valueIndex, int n, const std::string &period);
// The divergence window's rule: dd/hh:mm under the oldest point, hh:mm under the newest, the
// session boundary times of the period in between (not within six points of either end).
QString BlWindowAxisLabel(const QString &label, int i, int barCount, const std::string &period);
// The sector K-line window's rule: the period's four label times between point 6 and the ninth
// point from the end, dd/hh:mm under point 0 unless its time is a label time, nothing elsewhere.
QString SectorDivergenceAxisLabel(const QString &label, int i, int count, const std::string &period);
// The time the side chart's overlay writes in the corner: the day for "day", else "hh:mm"; other
// lengths unchanged.
QString DivergenceCornerTime(const QString &label, const std::string &period);
} // namespace kline

// What differs between the windows that show the chart. The defaults are the contract K-line
// window's side chart.
struct TDivergenceSettings {
    std::string logPrefix = "<kline - ";
    // The header strip stands above the chart, or inside the chart's top margin.
    bool headerInChart = false;
    int headerHeight = 18;
    enum class Help { None, Left, Right } help = Help::Right;
    QSize zoomButtonSize{18, 16};
    bool timeLabel = false; // Label_M_2_BL: the time of the newest bar, left of the buttons
    QColor TThemeColors::*titleColour = &TThemeColors::yellow_color;
    int margins[4] = {9, 16, 9, 3}; // left, top, right, bottom

    // Value axes: the price on a hidden left axis and every money axis hidden, or all of them on
    // the right with their labels (price "###0", money "###0.0").
    bool labelledAxes = false;
    double priceBand[2] = {1, 40};
    double moneyBands[4][2] = {{41, 60}, {61, 80}, {41, 60}, {81, 99}};
    bool valueGrid = false; // dotted grid lines of the labelled axes
    int largeMoneyAxis = 3; // custom axis of Series_DH_BL
    bool drawLargeMoney = true;
    bool drawDivergence = false;
    // Series_BBD_BL: the 44-bar EMA of the price on the hidden left axis, kept filled but not drawn.
    bool smoothedPrice = false;
    bool guideLines = false; // dotted lines at the tops of the super-large and retail bands
    bool crosshair = false;  // a double click toggles a cursor with time and value read-outs

    // Data: money lines shorter than the bars empty the chart, or are drawn up to their length.
    bool gapsForShortLines = false;
    // The bottom axis shows the newest visibleBars bars, or visibleBars + 1 points.
    bool spanIncludesEnd = false;
    // Axis fits: the exact extremes in view (price increment a third, money a half), or widened by
    // 1 % with a flat line given a window (price a quarter, money a half).
    bool marginFit = false;
    QString amplitudeFormat = QStringLiteral("0.00");
    std::function<QString(const std::string &timeCode)> pointLabel = kline::DivergencePointText;
    std::function<QString(const QString &, int, int, const std::string &)> axisLabel = kline::DivergenceAxisLabel;

    // Last-price overlay: a dotted line from x = lineFrom to width - lineRightGap, the price at
    // priceX (index codes) or priceXContract, once the price line holds more than minPoints.
    int lineFrom = 50, lineRightGap = 6, priceX = 35, priceXContract = 15, minPoints = 0;
    // Time of the newest bar in the bottom-right corner: none, by period at a fixed place (side
    // chart), or hh:mm right-aligned in grey (sector K-line).
    enum class Corner { None, Period, RightAligned } corner = Corner::Period;
};

namespace kline {
// The settings of the divergence window TFrm_BL and of the sector K-line window.
TDivergenceSettings DivergenceWindowSettings();
TDivergenceSettings SectorDivergenceSettings();
} // namespace kline

class TDivergenceChart : public QWidget {
    Q_OBJECT
public:
    TDivergenceChart(std::function<const TThemeColors &()> theme, QWidget *parent);
    TDivergenceChart(const TDivergenceSettings &settings, std::function<const TThemeColors &()> theme, QWidget *parent);
    ~TDivergenceChart() override;

    QWidget *Panel_Top_BL = nullptr;
    QLabel *Label_M_Title_BL = nullptr; // the code (or the host's title)
    QLabel *Label_M_1_BL = nullptr;     // amplitude of the prices in view
    QLabel *Label_M_2_BL = nullptr;     // time of the newest bar (timeLabel)
    // "?", "+" and "-" (object names scGPGlyphButton6, 7 and 8)
    QPushButton *Button_Help = nullptr, *Button_Fewer = nullptr, *Button_More = nullptr;
    TChart *Chart_BL = nullptr;
    TLineSeries *Series_NEW_BL = nullptr, *Series_TDH_BL = nullptr, *Series_DH_BL = nullptr, *Series_SH_BL = nullptr;
    TAreaSeries *Series_BL_BL = nullptr;
    TLineSeries *Series_BBD_BL = nullptr;                          // only with smoothedPrice; never drawn
    TColorLineTool *ChartTool_1 = nullptr, *ChartTool_2 = nullptr; // guideLines
    TCursorTool *Crosshair = nullptr; // CursorTool1; active only with the crosshair setting
    TAnnotationTool *ChartTool_X = nullptr, *ChartTool_Y = nullptr;

    // Bars shown (blVisibleBars); only the two buttons change it.
    int visibleBars = 120;
    // What the host sets at each start: the code (title, price format) and the period (labels).
    void SetTarget(const std::string &code, const std::string &period, const std::string &priceFormat);
    void SetTitle(const QString &title);
    bool shown = false; // the overlay and the labels wait for the host's first show

    // DrawBlt: rebuilds every series from the pass, fits the axes and keeps the pass for the buttons.
    void DrawBlt(TKlinePassPtr pass);
    void Redraw();
    // Empties the series and forgets the pass (a code switch: no old points under a new title).
    void Clear();
    void ShowFewer(); // Button_Fewer "+": 10 bars fewer, not below 10
    void ShowMore();  // Button_More "-": 10 bars more
    void ToggleCursor();
    void ApplyTheme();

    std::function<void()> onHelp; // Button_Help
    const TKlinePassPtr &Pass() const { return pass_; }
    int BarCount() const { return pass_ ? int(pass_->bars.Close.size()) : 0; }
    const TDivergenceSettings &Settings() const { return settings_; }
    TChartAxis *PriceAxis() const;
    // The price as the overlay and the read-out write it: "0.00" for index codes, else the code's format.
    QString PriceText(double v) const;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void buildHeader();
    void buildChart();
    bool fill(const TKlinePass &p);
    void fitAxes();
    void showAmplitude();
    void afterDraw(TChart *c);
    void cursorChanged(int x, int y, double xValue, double yValue);
    void log(const char *rest) const;
    const TThemeColors &theme() const { return theme_(); }

    TDivergenceSettings settings_;
    std::function<const TThemeColors &()> theme_;
    TKlinePassPtr pass_;
    std::string code_, period_, priceFormat_;
};
