#pragma once
// TFrm_CC_JH: the top-ten position mini window. Above, the latest day of the ten largest
// members of a product as a position donut ("总"), a change donut ("变动1") and change bars
// ("变动2"); below, eleven strips (the ten together, then seat 1 to 10) with the last fifteen
// trading days as change bars and a position line. "细" opens the detail window. No worker:
// the host writes Code and calls LoadData (through ShellView: SetViewCode, then StartViewWorkers).
#include "positions/Positionswindow.h"

#include <QPointer>

#include <array>
#include <vector>

class QTabWidget;
class TChart;
class TChartSeries;
class TDonutSeries;
class THorizBarSeries;
class TLineSeries;
class TVolumeSeries;
class TFrm_CC_JH2;

class TFrm_CC_JH : public TPositionsWindow {
    Q_OBJECT
public:
    explicit TFrm_CC_JH(const TPositionsContext &context, QWidget *parent = nullptr);
    ~TFrm_CC_JH() override;

    static constexpr size_t kShownDays = 15;

    TCc10Series Stats;
    int DateCount = 0;
    std::array<QString, 10> SeatNames; // the latest day's names without "期货"
    bool Hovered = false;
    // The strips' left margin of the pointer's state (45 at first, 60 over the strips, 30 after);
    // the texts written left of the strips can widen it.
    int StateMargin = 45;

    void LoadData() override;
    void ApplyTheme() override;
    // "position/change" of a strip's newest day, as written left of it while hovered.
    static QString StripPair(const TChartSeries *line, const TChartSeries *bars);

    // Handlers (public so that tests drive them as the user would).
    void Chart_MMouseMove();
    void Chart_MMouseLeave();
    void Chart_MDblClick();
    void Button_DetailClick();
    // Width of each of the three tabs: (client width - 3) div 3.
    int TabWidth() const;

    TTopStrip Top;
    QPushButton *Button_Detail = nullptr;
    TSkinPanel *Panel_Mid = nullptr, *Panel_Bot = nullptr;
    QTabWidget *PageControl_New = nullptr;
    TChart *Chart_Sum = nullptr, *Chart_BD1 = nullptr, *Chart_BD2 = nullptr, *Chart_M = nullptr;
    TDonutSeries *Series_SUM = nullptr, *Series_New_BD1 = nullptr;
    THorizBarSeries *Series_New_BD2 = nullptr;
    TVolumeSeries *Series_BDSUM = nullptr;
    TLineSeries *Series_CCSUM = nullptr;
    std::array<TLineSeries *, 10> PositionLines{};
    std::array<TVolumeSeries *, 10> ChangeBars{};
    // The stand-alone detail windows "细" opened, one per click; the newest last. Those still open
    // when this window goes are closed with it.
    std::vector<QPointer<TFrm_CC_JH2>> DetailWindows;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void Chart_MAfterDraw();
    void fitTextStrip();
    void fillUpperCharts(size_t dates);
    void styleTabs();
};
