#pragma once
// Chart_BL, the money-divergence side chart: the close beside the extra-large, large and retail money
// lines (and the divergence degree) of the newest bars, with its header strip (title, amplitude,
// help and the fewer / more buttons), the last-price overlay and the session time labels. It draws
// from one immutable pass it keeps, so its buttons redraw without reading what a worker replaces.
#include "chart/Chart.h"
#include "chart/SeriesKinds.h"
#include "kline/Klinepass.h"
#include "shell/ThemeColors.h"

#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QPushButton;

namespace kline {
// The bars in view: the newest visibleBars of n (all when fewer); {0, -1} without bars.
std::pair<int, int> DivergenceWindow(int n, int visibleBars);
// The point text of a bar: ddhhmm from its time code, "000000" for a code shorter than 10.
QString DivergencePointText(const std::string &timeCode);
// The bottom-axis label of point valueIndex of n with point text t (ddhhmm) for a period key.
QString DivergenceAxisLabel(const QString &t, int valueIndex, int n, const std::string &period);
// The time the overlay writes in the corner: the day for "day", else "hh:mm"; other lengths unchanged.
QString DivergenceCornerTime(const QString &label, const std::string &period);
} // namespace kline

class TDivergenceChart : public QWidget {
    Q_OBJECT
public:
    TDivergenceChart(std::function<const TThemeColors &()> theme, QWidget *parent);

    QWidget *Panel_Top_BL = nullptr;
    QLabel *Label_M_Title_BL = nullptr; // the code
    QLabel *Label_M_1_BL = nullptr;     // amplitude of the prices in view
    QPushButton *scGPGlyphButton6 = nullptr, *scGPGlyphButton7 = nullptr, *scGPGlyphButton8 = nullptr;
    TChart *Chart_BL = nullptr;
    TLineSeries *Series_NEW_BL = nullptr, *Series_TDH_BL = nullptr, *Series_DH_BL = nullptr, *Series_SH_BL = nullptr;
    TAreaSeries *Series_BL_BL = nullptr; // filled, not drawn (inactive)

    // Bars shown (blVisibleBars); only the two buttons change it.
    int visibleBars = 120;
    // What the host sets at each start: the contract (title, price format) and the period (labels).
    void SetTarget(const std::string &code, const std::string &period, const std::string &priceFormat);
    bool shown = false; // the overlay and the labels wait for the host's first show

    // DrawBlt: rebuilds every series from the pass and keeps the pass for the buttons.
    void DrawBlt(TKlinePassPtr pass);
    void Redraw();
    // Empties the series and forgets the pass (a contract switch: no old points under a new title).
    void Clear();
    void ShowFewer(); // scGPGlyphButton7: 10 bars fewer, not below 10
    void ShowMore();  // scGPGlyphButton8: 10 bars more
    void ApplyTheme();

    std::function<void()> onHelp; // scGPGlyphButton6
    const TKlinePassPtr &Pass() const { return pass_; }

private:
    void afterDraw(TChart *c);
    const TThemeColors &theme() const { return theme_(); }

    std::function<const TThemeColors &()> theme_;
    TKlinePassPtr pass_;
    std::string code_, period_, priceFormat_;
};
