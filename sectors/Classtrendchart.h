#pragma once
// The daily trader-class chart of the sector trend and the market-index trend windows: index
// candles above five class panes (change bars and the position line with a shaded area), the
// latest values written into each pane, sparse date labels, a crosshair with a draggable tip
// panel, and the zoom and help buttons. Both windows configure one chart through its settings.
#include "chart/Chart.h"
#include "chart/SeriesKinds.h"
#include "sectors/Sectordata.h"
#include "shell/ThemeColors.h"

#include <QAction>
#include <QFrame>
#include <QMenu>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <array>
#include <functional>

struct TClassTrendSettings {
    int marginRight = 5;
    int defaultBars = 50;                // newest points shown while the window spans fewer than 10
    bool windowMayStartBelowZero = true; // the sector window right-aligns a short history
    bool narrowBars = true;              // bar pens 2 pixels narrower than the candles, at most 10
    bool drawSeparators = false;         // lines above the class panes
    bool tallPriceSteps = false;         // price labels in quarters up to 500 pixels, sevenths above
    QString changePrefix;                // before the change in the pane legends ("变:")
    bool legendInSilver = false;         // pane legends in silver_color, else gray_color
    std::array<QString, 4> priceCaptions{QStringLiteral("开"), QStringLiteral("高"), QStringLiteral("低"),
                                         QStringLiteral("收")};
    QString fixedTitle; // the title when the window always shows one code
    QString tipTitle;   // fixed tip title; empty: the date as yy/mm/dd
    std::string helpArticle;
    double helpWidth = 750, helpHeight = 850;
    // The chart menu's "观看本功能视频教程" opens this article; empty: the chart has no menu.
    std::string videoArticle;
    double videoWidth = 1150, videoHeight = 750;
};

class TClassTrendChart : public QWidget {
    Q_OBJECT
public:
    explicit TClassTrendChart(const TClassTrendSettings &settings, QWidget *parent = nullptr);
    ~TClassTrendChart() override;

    // ---- controls (objectName = member name) -------------------------------------------------
    TChart *Chart_M = nullptr;
    QFrame *Panel_Top = nullptr;
    QLabel *Label_M_Title = nullptr, *Label_M_1 = nullptr, *Label_M_2 = nullptr, *Label_M_3 = nullptr;
    QPushButton *GPButton_M_help = nullptr, *scGPGlyphButton10 = nullptr, *scGPGlyphButton9 = nullptr;
    QMenu *PopupMenu1 = nullptr; // with videoArticle only
    QAction *N1 = nullptr;       // "观看本功能视频教程"
    TCandleSeries *Candle_K = nullptr;
    std::array<TVolumeSeries *, sectors::kClasses> Series_BD{};
    std::array<TAreaSeries *, sectors::kClasses> Series_CC{};
    TCursorTool *ChartTool_M = nullptr;
    TAnnotationTool *ChartTool_X = nullptr, *ChartTool_Y = nullptr;
    QFrame *Panel_TS = nullptr;
    QLabel *Label_TS_title = nullptr, *Label_TS_title_Close = nullptr, *Label_TS_date = nullptr;
    std::array<QLabel *, 4> Label_TS_price{};                 // open, high, low, close
    std::array<QLabel *, sectors::kClasses> Label_TS_pos{};   // jg, sm, dh, zh, sh
    std::array<QLabel *, sectors::kClasses> Label_TS_chg{};   // jgbd .. shbd
    std::array<QLabel *, sectors::kClasses> Label_BT_class{}; // class captions

    // ---- state ---------------------------------------------------------------------------------
    int DefaultBars;     // DefaultBars / InitialBarCount of the hosting window
    bool Loaded = false; // set by the hosting window's first show
    const sectors::TClassTrend &Trend() const { return *trend_; }
    int PointCount() const { return int(trend_->size()); }

    // Fills the chart from a trend (GUI thread): window, scaling; the crosshair stays on its day
    // when the trend is the one shown, refreshed, and goes off for another.
    void SetTrend(sectors::TClassTrendPtr trend);
    void ApplyInitialWindow();
    void RescaleAxes();
    void ZoomIn();  // ten fewer points (the plus glyph)
    void ZoomOut(); // ten more points (the minus glyph)
    void ToggleCursor();
    // Cursor, date and value boxes off, tip panel hidden (every pick starts so).
    void HideCursor();
    void ShowCursorTip(int i);
    // The chart in the colours of the theme it reads.
    void ApplyTheme();
    // The theme the chart reads when it adds or draws points (the built-in one while it holds none).
    void SetTheme(const TThemeColors *theme) { theme_ = theme; }

    std::function<void(const std::string &id, double w, double h)> openArticle;
    // The view whose vt properties report the trend shown (vtCode, vtLastBarTime, vtLastBarClose)
    // and the day under the cursor (vtCrosshairBar: its date, prices and class values; empty when off).
    QWidget *stateHost = nullptr;

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The tip panel's caption column ends here; its value column is at least this wide.
    static constexpr int kTipCaptionRight = 30, kTipValueWidth = 40;
    void buildChart();
    void buildTopPanel();
    void buildTipPanel();
    void fitTipPanel();
    // The tip's rows for the room below its top: fourteen rows as designed (a class's change under
    // its position), or on a low chart nine, each class's change beside its position, closer up
    // to 13 pixels apart and the market's date in the title row; the panel's size follows.
    void layoutTip(int room);
    void layoutTop();
    void fitPaneBands();
    void drawPaneLegends(TChart *chart);
    // Pane k's legend row of the newest day with values; false when its series hold none.
    bool legendRow(int k, QString &position, QString &change, int &changeX, double &chg) const;
    // The tip panel at its place until dragged: at the top, right of the class legends.
    void placeTip();
    void cursorChanged(int x, int y, double xValue, double yValue);
    void publishCursorDay(int i);
    const TThemeColors &theme() const;

    TClassTrendSettings settings_;
    sectors::TClassTrendPtr trend_;
    const TThemeColors *theme_ = nullptr;
    bool dragging_ = false;
    bool tipPlaced_ = false; // dragged by the trader: it stays where it was put
    std::array<QLabel *, 4> tipPriceCaptions_{};
    std::array<QLabel *, sectors::kClasses> tipChangeCaptions_{}; // the "动" rows
    int tipValueWidth_ = kTipValueWidth;
    int tipRoom_ = -1; // the room the rows were laid out for
    // Where the class legends stand (a position and a change per row), and which of them the tip
    // panel on screen stands over, so the chart draws them again when that changes.
    std::vector<QRect> legendBoxes_;
    uint32_t legendsUnderTip_ = 0;
    QPoint dragOrigin_;
};
