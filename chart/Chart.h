#pragma once
// The chart widget: background, pixel margins, the four standard axes plus custom ones, the
// ordered series list (the order of drawing), tools and events. The drawn chart is kept in a
// pixmap; cursor moves and annotations repaint over it without drawing the series again.

#include "chart/ChartAxis.h"
#include "chart/ChartCanvas.h"
#include "chart/ChartSeries.h"
#include "chart/ChartTools.h"
#include "chart/ChartTypes.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <memory>
#include <vector>

class TChart : public QWidget {
    Q_OBJECT
public:
    explicit TChart(QWidget *parent = nullptr);
    ~TChart() override;

    // --- look -----------------------------------------------------------------------------
    QColor color() const { return color_; }
    void setColor(const QColor &c); // whole background
    QColor backWallColor() const { return backWall_; }
    void setBackWallColor(const QColor &c); // plot background; invalid = none
    int marginLeft() const { return margins_.left(); }
    int marginRight() const { return margins_.right(); }
    int marginTop() const { return margins_.top(); }
    int marginBottom() const { return margins_.bottom(); }
    void setMarginLeft(int px);
    void setMarginRight(int px);
    void setMarginTop(int px);
    void setMarginBottom(int px);
    void setMargins(int left, int top, int right, int bottom);
    bool legendVisible() const { return legendVisible_; }
    void setLegendVisible(bool on); // series titles at the plot's top-left, in their colours
    TChartFont &legendFont() { return legendFont_; }
    TChartPen &frame() { return frame_; } // plot frame; hidden by default

    // --- axes -------------------------------------------------------------------------------
    TChartAxis *leftAxis() const { return left_.get(); }
    TChartAxis *rightAxis() const { return right_.get(); }
    TChartAxis *topAxis() const { return top_.get(); }
    TChartAxis *bottomAxis() const { return bottom_.get(); }
    // Custom axes in creation order (CustomAxes[k]); vertical unless asked otherwise.
    TChartAxis *addCustomAxis(bool horizontal = false);
    int customAxisCount() const { return int(custom_.size()); }
    TChartAxis *customAxis(int k) const;
    void clearCustomAxes();

    // --- series -------------------------------------------------------------------------------
    int seriesCount() const { return int(series_.size()); }
    TChartSeries *series(int i) const; // nullptr outside the list
    const std::vector<TChartSeries *> &seriesList() const { return series_; }
    void addSeries(TChartSeries *s);    // appends (moves it from another chart)
    void removeSeries(TChartSeries *s); // takes it off the list; does not delete it
    int indexOfSeries(const TChartSeries *s) const;
    void exchangeSeries(int a, int b); // swaps two positions of the drawing order
    void moveSeries(int from, int to);
    TChartSeries *findSeries(const QString &name) const; // first with that Name
    void clearAllSeriesPoints();                         // every series empty, the series stay
    void freeAllSeries();                                // deletes every series

    // --- tools ----------------------------------------------------------------------------------
    int toolCount() const { return int(tools_.size()); }
    TChartTool *tool(int i) const;
    void addTool(TChartTool *t);
    void removeTool(TChartTool *t);

    // --- updates and painting ---------------------------------------------------------------------
    void beginUpdate();
    void endUpdate(); // one repaint when the outermost update ends
    // Marks the picture stale and schedules a repaint (coalesced while updating).
    void invalidate();
    // Schedules a repaint of the overlay tools only (the cached picture stays).
    void invalidateOverlay();
    void invalidateOverlay(const QRegion &region); // only that part of the widget
    // Redraws now (the chart library's Repaint / Refresh).
    void repaintNow();
    // Lays the axes out for the current size without painting, so conversions work in code
    // that runs before the first paint (tests, fitting code).
    void layoutAxes();
    // Boxes laid over the chart (a crosshair's tags on its axes): the axis labels they meet give
    // way, so a tag never stands on a label. An empty list gives every label back.
    void setAxisCovers(std::vector<QRect> boxes);
    // The plot rectangle of the last layout.
    QRect chartRect() const { return plot_; }
    // The canvas of the drawing in progress; nullptr outside a drawing (after-draw handlers
    // and the helpers that draw on a chart use it).
    TCanvas *canvas() const { return canvas_; }
    // Renders the whole chart (picture and overlays) into an image of the widget's size.
    QImage renderToImage();
    // Draws the picture into the cache now (what a full redraw costs).
    void renderPicture();
    // Spreads the whole pictures a repaint needs over event-loop turns: once the pictures drawn in
    // one turn have taken `ms`, a chart that needs a whole new picture paints its background and
    // draws the picture in a later turn, so a page of charts shown (or recoloured) at once never
    // holds the program for all of them together. A text check in progress draws all at once.
    // 0 (the default): every picture is drawn in the paint that needs it.
    static void setPictureBudgetMs(int ms);
    int pictureRenders() const { return pictureRenders_; } // how often the series were drawn
    // Whether the last paint showed only the background, the picture waiting for a later turn.
    bool pictureDeferred() const { return pictureDeferred_; }

    // Copies every setting of a template chart: look, margins, axes (custom ones included),
    // legend. Series, tools and events are not copied.
    void cloneFrom(const TChart &tmpl);

    // --- events ----------------------------------------------------------------------------------
    std::function<void(TChart *)> onBeforeDrawSeries;
    std::function<void(TChart *)> onAfterDraw; // canvas() is valid inside
    // Boxes the after-draw handler will draw over the axes (a price marker on its value axis), asked
    // at each layout once the axes are placed: the labels they meet give way, as to setAxisCovers.
    std::function<void(const TChart *, std::vector<QRect> &boxes)> onAxisCovers;
    // (axis, series or null, point index or -1, proposed text): empty text means no label.
    std::function<void(TChartAxis *, TChartSeries *, int valueIndex, QString &text)> onGetAxisLabel;
    std::function<void(TChart *, Qt::KeyboardModifiers, int x, int y)> onMouseMove;
    std::function<void(TChart *)> onMouseLeave;
    std::function<void(TChart *, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)> onMouseDown;
    std::function<void(TChart *, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)> onMouseUp;
    std::function<void(TChart *)> onClick;
    std::function<void(TChart *)> onDblClick;
    // A click that hits a point of a series (bars, pointers, radar points, candles).
    std::function<void(TChart *, TChartSeries *, int valueIndex, Qt::MouseButton, int x, int y)> onClickSeries;

    // Called by the model objects.
    void seriesChanged(TChartSeries *s);
    // A series' points changed from index `from` on, its count and look kept: the picture is mended
    // from that point's place to the right edge (and where the handlers' drawings moved) instead of
    // drawn again whole, while the axes and their labels stay.
    void seriesTailChanged(TChartSeries *s, int from);
    int tailRenders() const { return tailRenders_; } // pictures mended that way
    void seriesDeleted(TChartSeries *s);
    void toolDeleted(TChartTool *t);
    void axisChanged();
    bool inUpdate() const { return updateDepth_ > 0; }
    // Radar series share one ring layout; computed per drawing.
    QRectF radarRect() const { return radarRect_; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    // A hidden chart (its page left) lets its picture go: a full-screen picture is megabytes,
    // and the chart paints a new one when it is shown again.
    void hideEvent(QHideEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void mouseDoubleClickEvent(QMouseEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    void computeAutoRanges();
    void layout(TCanvas &canvas);
    // The drawings of the handlers in one picture, as they made them, and the texts placed once the
    // handler before the series ran (it may keep the series' marks off places).
    struct THandlerCalls {
        std::vector<TCanvasCall> beforeSeries, afterDraw;
        TTextBoxes placedBeforeSeries;
    };
    // How a drawing treats the handlers: runs them; runs them alone, drawing nothing but keeping
    // their calls in `kept`; or draws the calls kept in `kept` in their place instead of running them.
    enum class THandlers { Run, KeepOnly, Replay };
    // Draws the picture, all of it or only inside `clip` (the rest of the picture is kept).
    void drawPicture(QPainter &p, const QRegion *clip = nullptr, bool laidOut = false,
                     THandlers handlers = THandlers::Run, THandlerCalls *kept = nullptr);
    // Mends the picture where a tail changed; false when it must be drawn whole instead.
    bool renderTail(QRegion &mended);
    // Brings the picture up to date (whole or mended); returns what changed beyond a full drawing's
    // paint: the mended places, or the whole widget when a pending tail had to be drawn whole.
    QRegion refreshPicture();
    QRegion tailRegion() const;
    // What the picture's look depends on besides the points: the plot, the axes' windows and
    // places, the labels shown.
    struct TLayoutKey {
        std::vector<double> numbers;
        std::vector<QString> texts;
        bool operator==(const TLayoutKey &o) const { return numbers == o.numbers && texts == o.texts; }
    };
    TLayoutKey layoutKey() const;
    void drawOverlay(QPainter &p);
    void drawLegend(TCanvas &canvas);
    std::vector<TChartAxis *> allAxes() const;

    QColor color_ = Qt::white, backWall_;
    QMargins margins_{10, 10, 10, 10};
    bool legendVisible_ = false;
    TChartFont legendFont_;
    TChartPen frame_;
    std::unique_ptr<TChartAxis> left_, right_, top_, bottom_;
    std::vector<std::unique_ptr<TChartAxis>> custom_;
    std::vector<TChartSeries *> series_;
    std::vector<TChartTool *> tools_;
    QRect plot_;
    std::vector<QRect> axisCovers_;
    QRectF radarRect_;
    QImage picture_;
    bool pictureValid_ = false;
    // Changed tails waiting for the next paint (series, first changed point).
    std::vector<std::pair<TChartSeries *, int>> tail_;
    QRegion pendingTail_;               // asked for while updating
    TLayoutKey pictureLayout_;          // the layout the picture was drawn with
    std::vector<TCanvasOp> handlerOps_; // the handlers' drawings in the picture
    bool handlerOpsKnown_ = false;      // false when a handler drew straight on the painter
    QRegion movedOps_;                  // where the handlers' drawings moved last time (asked for again)
    int tailRenders_ = 0;
    int updateDepth_ = 0;
    bool pendingRepaint_ = false;
    TCanvas *canvas_ = nullptr;
    int pictureRenders_ = 0;
    bool drawing_ = false;         // changes made by handlers while drawing serve the next drawing
    bool pictureDeferred_ = false; // its last paint showed the background only, the picture to come
    bool pictureQueued_ = false;   // the repaint that draws it is queued
    bool pressed_ = false;
    QPoint pressPos_;
};
