#pragma once
// Pane heights, the window of bars the bottom axes show, and the value-axis fitting rules of the K-line panes.
#include <optional>
#include <utility>
#include <vector>

namespace kline {

// Heights of the first paneCount panes (1..6) in a panel of panelHeight pixels, one pixel per splitter
// between them. The last pane is laid out to fill what remains; its entry is the nominal height.
// Empty for a pane count outside 1..6.
std::vector<int> PaneHeights(int paneCount, int panelHeight);

// The lower panes' least height: the legend strip above the plot and a plot with room for two value
// labels. Panes lower than this print their legends and labels on one another.
inline constexpr int kMinLowerPaneHeight = 45;
// How many of a group's paneCount panes are shown in a panel of panelHeight pixels: all of them
// where each lower pane gets kMinLowerPaneHeight, else the most that do (at least the price pane).
// The hidden ones are the group's last panes; they come back as the panel grows.
int PanesThatFit(int paneCount, int panelHeight);

// Bars shown by the bottom axes: always ending at the newest bar, keeping the current width when it is
// 10 bars or more, else the newest visibleBars. Nothing when there are no bars.
std::optional<std::pair<int, int>> BottomWindow(int barCount, double axisMin, double axisMax, int visibleBars);
// The same with the width counted between the truncated ends, and a narrow window falling back to the
// newest visibleBars even when that starts before bar 0; a window wider than the bars starts at 0.
std::optional<std::pair<int, int>> BottomWindowFromNewest(int barCount, double axisMin, double axisMax, int visibleBars);

struct TAxisFit {
    double min = 0, max = 0, increment = 0;
};

// How a pane's value axes are fitted, by the indicator id shown in it.
enum class TFitRule {
    Default,      // right axis to the visible extremes
    Exhy,         // right axis -100..100
    PriceTrend,   // itDKX, itXL: price axis of the main pane, custom axis 0 0..100
    PriceHlbd,    // as PriceTrend and the band candles take the candle width
    PriceLb,      // price axis, custom axis 1 0..100
    MoneyClasses, // itZJ: three axes each to its own series
    Lmsj,         // right axis -0.5..7.5
    Jhqs,         // right axis -5..105
    Bdfx,         // custom axis 0 -60..60, right axis widened extremes
};
// The rule of the id's kind (Indicatorkinds.h, where it is defined), Default outside 0..17.
TFitRule FitRuleFor(int indicatorId);

// Price axis of the main pane: the visible extremes, increment a seventh of the span
// (a tenth of the price, or 1 at 0, when every value is the same). Nothing for non-finite or hi < lo.
std::optional<TAxisFit> FitPriceAxisRange(double hi, double lo);

// Default rule: the visible extremes with a sixth (main pane) or a third of the span as increment.
std::optional<TAxisFit> FitExtremes(double hi, double lo, int divisions);

// itBDFX right axis: the extremes widened by half their magnitude.
std::optional<TAxisFit> FitBdfxRight(double hi, double lo, int divisions = 3);

// Candle width used for the bars in view.
inline int ClampCandleWidth(int w)
{
    return w < 1 ? 1 : (w > 50 ? 50 : w);
}

// Pen width of the wave pane's life line for a candle width: one less than the candle from 3 on,
// never above 3 pixels, so a zoomed-in pane keeps a line and not a band over the bars.
inline int LifeLineWidth(int candleWidth)
{
    return candleWidth > 2 ? (candleWidth - 1 < 3 ? candleWidth - 1 : 3) : candleWidth;
}

} // namespace kline
