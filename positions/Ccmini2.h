#pragma once
// TFrm_CC_JH2: the top-ten position detail window. One chart in eleven bands: the product's
// daily candles at the top, then one band per seat rank with the seat's position line and its
// change bars, over the newest VisibleBars days (zoom buttons: 15 days more or fewer). The
// overlay (Ccmini2overlay.cpp) writes names, averages and newest values, colours the candles,
// labels the dates, and runs the crosshair with its tip panel. No worker: hosts write Code and
// call LoadData. Docked in the position report; stand-alone from the mini window and panorama.
#include "positions/Positionswindow.h"

#include <array>
#include <functional>
#include <vector>

class QLabel;
class TTitleBar;
class TChart;
class TChartAxis;
class TCandleSeries;
class TLineSeries;
class TBarSeries;
class TCursorTool;
class TAnnotationTool;

class TFrm_CC_JH2 : public TPositionsWindow {
    Q_OBJECT
public:
    explicit TFrm_CC_JH2(const TPositionsContext &context, QWidget *parent = nullptr);
    ~TFrm_CC_JH2() override;

    std::string HostName;   // the opener's name; "Frm_BBCC" for the position report
    bool PopupMode = false; // opened stand-alone
    TCc10Series Stats;
    int DateCount = 0;
    int VisibleBars = 36;
    std::vector<std::string> DateLabels; // the date of each charted point, index = X
    std::array<QString, 10> SeatNames;   // the newest charted day's names without "期货"
    // Called when a window opened by the position report closes (HostName "Frm_BBCC").
    std::function<void()> OnHostedClose;

    void LoadData() override;
    void SetInstanceName(const std::string &name) override { HostName = name; }
    void ApplyTheme() override;
    void FitPriceAxis();
    // "均:" and the average of a seat's position line, as written left of its strip.
    static QString AverageText(const TLineSeries *line);
    // Stand-alone: shows the title bar and frames the panels in the border colour.
    void SetPopupMode(bool on);
    void SetTitle(const QString &title);


    // Handlers (public so that tests drive them as the user would).
    void ShowMoreDays();  // Button_MoreDays "－": 15 days more
    void ShowFewerDays(); // Button_FewerDays "＋": 15 days fewer
    void Chart_MDblClick();
    void ChartTool_MChange(int x, int y, double xValue, double yValue);
    void ShowCursorTip(int i);
    void Label_TS_title_CloseClick();

    TTitleBar *Panel_Title = nullptr;
    TTopStrip Top;
    QPushButton *Button_MoreDays = nullptr, *Button_FewerDays = nullptr;
    TSkinPanel *Panel_Bot = nullptr;
    TChart *Chart_M = nullptr;
    TCandleSeries *Series_Candle = nullptr;
    TLineSeries *Series_CCSUM = nullptr;
    TBarSeries *Series_BDSUM = nullptr;
    std::array<TLineSeries *, 10> PositionLines{};
    std::array<TBarSeries *, 10> ChangeBars{};
    std::array<TChartAxis *, 10> BandAxes{};
    TCursorTool *ChartTool_M = nullptr;
    TAnnotationTool *ChartTool_X = nullptr, *ChartTool_Y = nullptr;

    // Tip panel: title, date, then caption/value rows (open, high, low, close, total, its
    // change, seat 1 and its change ... seat 10 and its change).
    TSkinPanel *Panel_TS = nullptr;
    QWidget *Panel_TS_Left = nullptr, *Panel_TS_Right = nullptr;
    QLabel *Label_TS_title = nullptr, *Label_TS_title_Close = nullptr, *Label_TS_date = nullptr;
    std::vector<QLabel *> TipCaptions, TipValues; // 26 rows each

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void FormClose() override;

private:
    void buildTipPanel();
    void buildChart();
    void wireOverlay(); // the chart's events (Ccmini2overlay.cpp)
    void clearTip();
    void Chart_MAfterDraw();
    void frameColors();
    bool Dragging = false;
    QPoint DragOrigin;
};
