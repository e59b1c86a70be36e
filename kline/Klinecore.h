#pragma once
// The K-line core: the six stacked chart panes with their legend strips, the series of the price
// candles and of every indicator id, the drawing of a pass into them, and the fitting of their
// axes. The contract K-line window configures it with its settings; the sector K-line window
// reuses it with its own.
#include "chart/Chart.h"
#include "chart/PaintBox.h"
#include "chart/SeriesKinds.h"
#include "kline/Indicatorgroups.h"
#include "kline/Klinepass.h"
#include "platform/ThreadChecks.h"
#include "shell/ThemeColors.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVariant>
#include <QWidget>

#include <optional>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Label-increment divisors of the value axes: the price pane's default fit, the other panes, and the
// price axis fitted for the trend indicators.
struct TKlineDivisors {
    int main = 6;
    int pane = 3;
    int price = 7;
};

// What differs between the windows that use the core.
struct TKlineSettings {
    std::string logPrefix = "<kline - "; // error-log tags start with it
    std::string axisLogTag = "<kline - adapt chart> ";
    int visibleBars = 120;          // bars the bottom axes show by default
    double markOffsetShare = 0.015; // signal marks sit this share of the range off the bar
    // Divisors by the price pane's height; unset: always 6, 3 and 7 (the contract window).
    std::function<TKlineDivisors(int mainPaneHeight)> divisors;
    // A flat price range is widened (a tenth of the price, 1 at 0) instead of drawn with no span.
    bool widenFlatPriceRange = true;
    // The itBDFX line whose pen follows the candle width.
    QString bdfxPenSeries = QStringLiteral("Series_BDFX_2");
    // Pixels between the main pane's right edge and its value read-out Label_Y.
    int mainReadoutMargin = 40;
    // Theme colours of the price candles.
    QColor TThemeColors::*candleUp = &TThemeColors::kup_color2;
    QColor TThemeColors::*candleDown = &TThemeColors::kdown_color2;
    // Title of a pane by indicator id and its parameter text ("(5,10)"); unset: the contract window's titles.
    std::function<QString(int id, const QString &paramText)> paneTitle;
    // Signal marks at low x first / high x second instead of the range share above.
    std::optional<std::pair<double, double>> markPriceFactors;
    // A window narrower than 10 bars falls back to the newest visibleBars even with fewer bars,
    // starting before the first bar (the room stays empty), instead of clamping to bar 0.
    bool bottomWindowBeforeFirstBar = false;
    // Value labels per legend strip (at most 10).
    int legendSlots = 10;
    // Right-axis value formats of the price pane and of the other panes; empty: the contract's price
    // format on the price pane, whole volumes and "#,##0.###" on the others.
    QString priceAxisFormat, paneAxisFormat;
    // Price pattern of the bar-information panel; empty: the contract's price format.
    std::string tipPriceFormat;
    // A help glyph at the left of every legend strip (GPButton_M_help, GPButton_F1_help ..); the
    // window wires its clicks.
    bool paneHelpButtons = false;
};

// What the core reads from the main window, read at the moment of use.
struct TKlineEnv {
    const TThemeColors *theme = nullptr;
    // Picture number n of the signal pictures (null image when n is out of range).
    std::function<QImage(int)> signalPicture;
    // Picture numbers of the long and the short mark, as the icon settings hold them ("3", "2.9").
    std::function<std::string()> longIcon, shortIcon;
    // Screen pixels per inch / 96; unset or 0: 1.
    std::function<double()> screenScale;
    // Support and resistance levels of a product key (the code's first two characters), or null.
    std::function<const std::vector<double> *(const std::string &key)> levels;
};

namespace kline {
// Legend of one series at a bar: title + ":" + the value in "0.00" + "↑" (not below the bar before)
// or "↓"; no arrow at index 0 or beside a missing value, no number for a missing (NaN) value.
// nullopt hides the label: an empty title, or an index outside the values.
std::optional<QString> LegendText(const QString &title, const std::vector<double> &values, int index);
// The same for the bar at index of a series whose points carry their bar index as X: a series that
// leaves bars out (no value yet) reads the point of that bar, not the point at that position.
// nullopt (hidden) for an empty title or a bar without a point.
std::optional<QString> LegendTextAtBar(const QString &title, const std::vector<double> &xs,
                                       const std::vector<double> &ys, int bar);

// Bottom-axis label of a point labelled with its bar's time code: empty unless the code is one of
// labelTimes and 10 characters long; "  MM/dd" at the first bar in view, else "hh:mm". Bars of a day
// or longer (byDate) carry no time of day worth reading: every mark reads "MM/dd".
QString BottomAxisLabel(const QString &labelText, int valueIndex, double firstVisible,
                        const std::vector<std::string> &labelTimes, bool byDate = false);
// Value-axis labels of a pane that shows indicator id (the price pane takes priceFormat): volumes
// whole, lines in price units in the price's decimals, other lines whole from 1000 on and with two
// decimals below; never a thousands separator, which only widens the labels.
QString PaneAxisFormat(int id, const QString &priceFormat, double lo, double hi);
// Whether the bars of a period key stand for a day or more (labelled by date, not by time).
bool LabelsByDate(std::string_view period);
// Marks of a daily axis besides the first bar in view and the newest bar: the first bar of each
// month, none within 7 bars after the first in view (the date there would print over it).
void AddMonthStarts(std::vector<std::string> &labelTimes, int firstIndex, const std::vector<std::string> &barTimes);
} // namespace kline

class TKlineTipPanel;

class TKlineCore : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanes = 6;

    TKlineCore(const TKlineSettings &settings, const TKlineEnv &env, QWidget *parent = nullptr);
    ~TKlineCore() override;

    // ---- panes ------------------------------------------------------------------------------
    std::array<TChart *, kPanes> charts{};           // Chart_M, Chart_F1 .. Chart_F5
    std::array<QFrame *, kPanes - 1> splitters{};    // Splitter_M, Splitter_F1 .. Splitter_F4
    std::array<QWidget *, kPanes> legendStrips{};    // Panel_Lab_M, Panel_Lab_F1 ..
    std::array<TPaintBox *, kPanes> paintBoxes{};    // PaintBox_M, PaintBox_F1 .. (the strips' separators)
    std::array<QLabel *, kPanes> titleLabels{};      // Label_M_Title, Label_F1_Title ..
    std::array<QPushButton *, kPanes> helpButtons{}; // GPButton_M_help, GPButton_F1_help .. (when the settings ask)
    std::array<std::array<QLabel *, 10>, kPanes> legendLabels{}; // Label_M_1 .. Label_F5_10
    std::array<TCursorTool *, kPanes> cursorTools{};             // ChartTool_M, ChartTool_F1 ..

    // ---- state ------------------------------------------------------------------------------
    TIndicatorGroupMap indicatorGroups;
    std::string groupKey = "ZJFX_XX";
    std::string period = "min3";
    int paneCount = kPanes;  // the group's panes
    int shownPanes = kPanes; // those on screen: fewer while the panel is too low for them all
    bool paneMaximised = false;
    int visibleBars = 120;
    std::vector<std::string> axisLabelTimes;

    // ---- series -----------------------------------------------------------------------------
    TCandleSeries *Series_K = nullptr;
    // Series of each indicator id in their order of creation; empty while the id is not shown.
    const std::vector<TChartSeries *> &SeriesOf(int id) const { return series_[size_t(id)]; }
    TChartSeries *SeriesAt(int id, int k) const;
    // Series by member name ("Series_MACD_3"), or null.
    TChartSeries *FindSeriesByName(const QString &name) const;

    // ---- the pass on screen -----------------------------------------------------------------
    // The pass that the drawing shows; overlays and legends read it on the GUI thread.
    const TKlinePassPtr &Pass() const { return pass_; }
    // Takes a new pass (GUI thread); the next DrawSeries draws it.
    void SetPass(TKlinePassPtr pass)
    {
        VT_ASSERT_GUI_THREAD();
        pass_ = std::move(pass);
    }

    // ---- set-up -----------------------------------------------------------------------------
    // Frees and re-creates the price candles on Chart_M.
    void RebuildMainSeries();
    // Applies a group: pane count and the series of every id (created, moved or freed).
    void LoadIndicators(const std::string &key);
    void BuildIndicatorSeries(int id, bool shown, int pane);
    // Gives the series of id the colours of the current theme (at their creation and at a theme change).
    void ApplySeriesTheme(int id);
    void ApplySignalIcons();
    // Binds the cursor tools: Chart_M's to the candles, the others to their chart's first series.
    void BindCursorTools();
    // Empties every series of the six panes (they stay).
    void ClearChartData();

    // ---- drawing and fitting ------------------------------------------------------------------
    void DrawSeries();
    void AdaptChart();
    void SetChartBottom();
    void FitPriceAxis();
    // Value-axis labels: price labels in the contract's decimals, volumes whole; every pane's
    // right-axis label area as wide as the widest label of any pane (the panes share their x
    // positions), each extra money scale as wide as its own labels.
    void FitAxisLabels();
    void ZoomIn();  // ten more bars (the minus glyph)
    void ZoomOut(); // ten fewer bars (the plus glyph)

    // ---- layout -----------------------------------------------------------------------------
    // Shows the first n panes, or as many of them as the panel's height has room for.
    void SetChartCount(int n);
    void AutoChartSize();

    // Recolours the panes from the theme (part of the window's theme routine).
    void ApplyPaneTheme(double screenScale);
    // Every series and its legend in the colours of the current theme, then a redraw.
    void RecolourGroupSeries();

    // Called after the drawing when the crosshair is off, with the newest bar's index (after ShowLabelAt).
    std::function<void(int index)> onShowLabelAt;

    // ---- cursor, legends and read-outs (Klinecursor.cpp) -------------------------------------
    TChart *activeChart = nullptr;      // the pane last under the mouse; its cursor drives the others
    bool shownOnce = false;             // the read-outs do nothing before the window's first show
    std::string priceFormat;            // the contract's price pattern ("0", "0.0", "0.00")
    QLabel *Label_X = nullptr;          // day and time of the bar under the mouse, at the foot of the last pane
    QLabel *Label_Y = nullptr;          // value at the mouse height, at the right edge of the pane under it
    TKlineTipPanel *tipPanel = nullptr; // Panel_TS of the window, when it has one

    // Legends of every visible pane and the tip panel for bar index (of the pass on screen).
    void ShowLabelAt(int index);
    // Both crosshair lines on tool, the vertical line on the other five.
    void SetCursorStyles(TCursorTool *tool);
    // Moves the other visible panes' cursors to x and shows the legends of the bar nearest x in series.
    void SyncCursors(TCursorTool *tool, TChartSeries *series, double x);
    // The main pane's double click: the six cursors and the tip panel on or off together.
    void ToggleCrosshair();
    bool CrosshairOn() const { return cursorTools[0] && cursorTools[0]->active(); }
    // Arrow keys step the crosshair one bar (the window follows it); Esc hides it and the tip panel.
    void StepCursor(int delta);
    void HideCrosshair();
    // With the crosshair on, Chart_M takes the keys (a contract picked elsewhere, e.g. in the
    // keyboard wizard, leaves the focus there, and the arrows would no longer reach the crosshair).
    void TakeKeysForCrosshair();
    // Empties Label_X and Label_Y and puts them out of sight (a new chart set-up).
    void ClearReadouts();
    // Read-outs at the mouse: the main pane's value and time (biaozhu) and a sub-pane's value.
    void Biaozhu(TChart *chart, int x, int y);
    void Biaozhu_FT(TChart *chart, int x, int y);
    // Text of a bottom-axis label (every pane compares with Chart_M's first bar in view).
    QString FormatBottomAxisLabel(const QString &labelText, int valueIndex) const;
    // Index of the bar under the crosshair (-1 without bars).
    int CursorBar() const;

    // The window's form, on which the state a script reads is kept as dynamic properties, set where
    // that state changes: vtLastBarClose (the newest drawn close), vtLastBarTime (its time code
    // "yyMMddhhmm", empty without bars), vtCrosshairIndex (-1 when off),
    // vtCrosshairTag (the time read-out's text, empty when off), vtCrosshairBar (the time code,
    // prices, volume and open interest of the bar under the crosshair, empty when off), vtPanelIndex (the bar the
    // legends and the tip panel show), vtDrawnCode (the contract the series show) and
    // vtCodeDrawnMs (the monotonic time in ms its first pass was drawn: the next repaint is the
    // new contract's first on screen). Null: nothing is kept.
    QPointer<QWidget> stateHost;
    void PublishState(const char *name, const QVariant &value) const;

    // ---- overlays after each drawing (Klineoverlay.cpp) ----------------------------------------
    bool showLevels = true;     // N_YLZC "显示智能压力支撑位"
    bool showGoldLines = false; // N_HJFG "显示黄金线" (the pass must carry its signal marks)
    void DrawPaneOverlays(TChart *c);
    // Chart_M's last-price marker: its box against the right edge at the newest close, and the
    // price it shows; false when the pane draws none (no group entry, no bars, the read-out over it).
    bool LastPriceMarker(const TChart *c, QRect &box, QString &price) const;
    void DrawSupportResistance(TChart *c);
    void DrawGoldLines(TChart *c);

    const TKlineSettings &Settings() const { return settings_; }
    const TKlineEnv &Env() const { return env_; }
    // The record, or the built-in light theme while it holds no colours (every colour "none"
    // would draw the candles, axes and lines invisible).
    const TThemeColors &Theme() const { return ThemeOrBuiltIn(env_.theme); }

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createPanes();
    void wirePane(int p);
    void placeLegends(int pane);
    // The legends left out of a pane's row for want of room: they come back whole when the row
    // has room again (a wider window), without waiting for the next values.
    std::array<std::array<bool, 10>, kPanes> crowdedOut_{};
    void paneAfterDraw(int p, TChart *c);
    void setAllCursors(double x);
    // The time read-out for bar at pixel x of Chart_M, at the foot of the last pane in use.
    void placeTimeTag(int bar, int x);
    // The crosshair's bar and its time read-out's text into the window's state.
    void publishCrosshair();
    // After a drawing with the crosshair on: the legends, the tip panel and the time read-out of
    // the bar under it (the bars may be another contract's or have changed). With the pass drawn
    // before, the crosshair stays on the bar of the same time (the same contract and period) or as
    // far from the newest bar as it stood (another period or contract).
    void followCrosshair(const TKlinePass *before = nullptr);
    // After the bottom window is fitted with the crosshair on: it stands on a bar in view, and its
    // time read-out over that bar.
    void keepCrosshairInView();
    // With the crosshair on, its value read-out at its horizontal line and reading the value there,
    // and the time read-out over its vertical line: after a pane is resized (the window maximised or
    // restored) or its axes are fitted again (a pass, the page shown again) the lines moved with
    // their values, and the read-outs go with them.
    void followReadouts();
    // The first and the last bar of the bottom window (Chart_M's), within the bars held.
    std::pair<int, int> barsInView() const;
    // The pattern of the tip panel's prices: the window's own, else the contract's.
    std::string tipPriceFormat() const;
    // Label_X and Label_Y out of sight (the crosshair is off, or their texts were emptied).
    void hideReadouts();
    // The axis labels under a shown read-out give way to it, and so does the last-price marker.
    void coverAxesWithReadouts();
    // Whether the value read-out is shown on c over box.
    bool readoutMeets(const TChart *c, const QRect &box) const;
    // The width of the bottom window (its last bar less its first) the trader has: the newest
    // visibleBars at first, changed by the zoom buttons only. A period with fewer bars shows them
    // all, and the next period the whole width again. Negative: none yet.
    double keptWindow_ = -1;
    std::pair<double, double> windowSet_{0, 0}; // the bottom window SetChartBottom last gave Chart_M
    QRect lastPriceBox_;                        // where Chart_M's last drawing put the last-price marker
    bool lastPriceGaveWay_ = false;             // ... and whether it left the box out for the read-out
    double screenScale() const;
    void freeSeriesOf(int id);
    void log(const std::string &tagRest) const;

    // Drawing steps of the ids (Klinedraw.cpp): id's series refilled from bar `from` on, by its kind.
    void drawIndicator(int id, const TKlinePass &p, size_t from);
    // The first bar whose drawing of id (-1: the candles) differs between two passes of one
    // contract, period and group; SIZE_MAX when none does.
    static size_t firstChangedBar(int id, const TKlinePass &a, const TKlinePass &b);
    // Whether every series is the one the last drawing filled and holds as many points as it left.
    bool seriesAsDrawn() const;
    void noteDrawnSeries();

    TKlineSettings settings_;
    TKlineEnv env_;
    std::array<std::vector<TChartSeries *>, itNone> series_;
    TKlinePassPtr pass_;
    // The pass the series were last filled from (null: the next drawing fills them whole), and
    // each series with its count after that drawing.
    TKlinePassPtr drawnPass_;
    std::vector<std::pair<const TChartSeries *, int>> drawnCounts_;
    std::string drawnCode_;      // the contract of the passes drawn since the last change of contract
    bool movingCursors_ = false; // cursors moved by code: their change events do not drive the others
};
