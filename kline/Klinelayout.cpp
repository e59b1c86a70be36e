/*
 * Works out the geometry of the K-line panes as plain arithmetic: it splits a panel's height among
 * stacked panes, picks the bar indexes the bottom axes span, and derives value-axis ranges with
 * their increments. PanesThatFit tries ever smaller counts through PaneHeights, and FitBdfxRight
 * widens its extremes before handing them to FitExtremes. No state is kept between calls.
 */
#include "kline/Klinelayout.h"

#include <algorithm>
#include <cmath>

namespace kline {

std::vector<int> PaneHeights(int paneCount, int panelHeight)
{
    struct Share {
        double share;
        int offset;
    };
    // The shares of a row add up to 1 and its offsets to 0: three panes in 402 pixels split 400
    // into 200, 90 and 110.
    static const std::vector<Share> table[6] = {
        {{1.0, 0}},
        {{0.6, 0}, {0.4, 0}},
        {{0.5, 0}, {0.25, -10}, {0.25, 10}},
        {{0.46, 0}, {0.18, -5}, {0.18, -5}, {0.18, 10}},
        {{0.4, 0}, {0.15, -3}, {0.15, -3}, {0.15, -3}, {0.15, 9}},
        {{0.3, 0}, {0.14, -2}, {0.14, -2}, {0.14, -2}, {0.14, -2}, {0.14, 8}},
    };
    if (paneCount < 1 || paneCount > 6)
        return {};
    if (paneCount == 1)
        return {panelHeight};
    const double a = panelHeight - (paneCount - 1);
    std::vector<int> h;
    h.reserve(paneCount);
    for (const Share &s : table[paneCount - 1])
        h.push_back(int(std::trunc(a * s.share + s.offset)));
    return h;
}

int PanesThatFit(int paneCount, int panelHeight)
{
    for (int n = std::min(paneCount, 6); n > 1; --n) {
        const std::vector<int> h = PaneHeights(n, panelHeight);
        // The last pane takes what is left, at least its nominal height.
        if (std::all_of(h.begin() + 1, h.end(), [](int v) { return v >= kMinLowerPaneHeight; }))
            return n;
    }
    return std::min(paneCount, 1);
}

std::optional<std::pair<int, int>> BottomWindow(int barCount, double axisMin, double axisMax, int visibleBars)
{
    if (barCount < 1)
        return std::nullopt;
    const double r = axisMax - axisMin;
    int last = barCount - 1;
    int first;
    // The negated test also sends NaN here. With 200 bars, an axis of 50..110 takes the other
    // branch and gives 139..199.
    if (!(r >= 10) || !std::isfinite(r)) {
        first = barCount - std::min(std::max(visibleBars, 0), barCount);
    } else {
        double f = std::trunc(double(barCount - 1) - r);
        first = f < 0 ? 0 : int(f);
    }
    first = std::clamp(first, 0, barCount - 1);
    last = std::clamp(last, first, barCount - 1);
    return std::make_pair(first, last);
}

std::optional<std::pair<int, int>> BottomWindowFromNewest(int barCount, double axisMin, double axisMax, int visibleBars)
{
    if (barCount < 1)
        return std::nullopt;
    const double lo = std::trunc(axisMin), hi = std::trunc(axisMax);
    const double w = std::isfinite(lo) && std::isfinite(hi) ? hi - lo : 0;
    const int last = barCount - 1;
    // Unlike BottomWindow this start is not clamped: 20 bars with 60 visible give -40. The floor
    // of -1e9 keeps the conversion to int in range.
    int first = w >= 10 ? int(std::max(double(last) - w, -1e9)) : barCount - visibleBars;
    if (w > barCount)
        first = 0;
    return std::make_pair(first, last);
}

std::optional<TAxisFit> FitPriceAxisRange(double hi, double lo)
{
    if (!std::isfinite(hi) || !std::isfinite(lo) || hi < lo)
        return std::nullopt;
    double d = hi - lo;
    if (d <= 0)
        d = hi == 0 ? 1.0 : std::abs(hi) * 0.1;
    return TAxisFit{lo, hi, d / 7.0};
}

std::optional<TAxisFit> FitExtremes(double hi, double lo, int divisions)
{
    if (!(hi >= lo) || !std::isfinite(hi) || !std::isfinite(lo) || divisions <= 0)
        return std::nullopt;
    return TAxisFit{lo, hi, (hi - lo) / divisions};
}

std::optional<TAxisFit> FitBdfxRight(double hi, double lo, int divisions)
{
    if (!std::isfinite(hi) || !std::isfinite(lo))
        return std::nullopt;
    // Taking the magnitude moves both ends outwards whatever their sign: -10 and -20 become -5 and
    // -30.
    hi = hi + 0.5 * std::abs(hi);
    lo = lo - 0.5 * std::abs(lo);
    return FitExtremes(hi, lo, divisions);
}

} // namespace kline
