#pragma once
// Chart tools: cursor, annotation box, colour line, colour band, grid band, nearest point.
// Bands and lines are part of the chart picture; cursor, nearest point and annotations are
// drawn over the cached picture on every paint, so moving them repaints only them.

#include "chart/ChartSeries.h"
#include "chart/ChartTypes.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <functional>

class TCanvas;

class TChartTool : public QObject {
    Q_OBJECT
public:
    // owner deletes the tool; with none, the chart it joins owns it.
    explicit TChartTool(QObject *owner = nullptr);
    ~TChartTool() override;
    TChart *parentChart() const { return chart_; }
    void setParentChart(TChart *chart);
    bool active() const { return active_; }
    void setActive(bool on);
    // Drawn on every paint over the cached chart picture.
    virtual bool isOverlay() const { return false; }
    // Drawn under the series (bands) or over them, before the after-draw event.
    virtual bool drawsBehind() const { return false; }
    virtual void draw(TCanvas &canvas) = 0;
    // Mouse hooks from the chart; return true when the tool needs its overlay repainted.
    virtual bool mouseMove(int x, int y) { return false; }
    virtual bool mouseLeave() { return false; }
    void detachFromChart() { chart_ = nullptr; }

protected:
    void changed();        // chart picture must be redrawn
    void overlayChanged(); // only the overlay must be redrawn

private:
    friend class TChart;
    TChart *chart_ = nullptr;
    bool active_ = true;
};

enum TCursorToolStyle { cssBoth, cssVertical, cssHorizontal };

// Crosshair: follows the mouse (or is set), reports each move through onChange.
class TCursorTool : public TChartTool {
    Q_OBJECT
public:
    explicit TCursorTool(QObject *owner = nullptr);
    bool isOverlay() const override { return true; }
    TCursorToolStyle style = cssBoth;
    bool followMouse = true;
    TChartPen pen;
    // The series the cursor reports (its axes convert the pixels); may be null.
    TChartSeries *series() const { return series_; }
    void setSeries(TChartSeries *s);
    void setStyle(TCursorToolStyle s);
    double xValue() const { return xValue_; }
    double yValue() const { return yValue_; }
    // Where the lines stand in the chart's pixels, as its axes are laid out now (the lines keep
    // their values: a resize or a new range of the axes moves them).
    int xPixel() const;
    int yPixel() const;
    // Moves the vertical line to a value, repaints the cursor and fires onChange.
    void setXValue(double x);
    void setYValue(double y);
    // (tool, x pixel, y pixel, x value, y value, series, index of the nearest point or -1)
    std::function<void(TCursorTool *, int x, int y, double xValue, double yValue, TChartSeries *, int valueIndex)> onChange;
    void draw(TCanvas &canvas) override;
    bool mouseMove(int x, int y) override;
    void forgetSeries(const TChartSeries *s);

private:
    TChartAxis *hAxis() const;
    TChartAxis *vAxis() const;
    void fireChange(int px, int py);
    QRegion linesRegion() const; // where the lines are drawn now
    void moved(const QRegion &before);
    QPointer<TChartSeries> series_; // a series on another chart may go without telling this one
    double xValue_ = 0, yValue_ = 0;
};

enum TAnnotationPosition { ppLeftTop, ppLeftBottom, ppRightTop, ppRightBottom, ppCustom };

struct TAnnotationShape {
    TChartFont font;
    QColor color = Qt::white; // box fill
    bool transparent = false;
    TChartPen frame;
    Qt::Alignment textAlignment = Qt::AlignCenter;
};

// A text box at a corner or at a custom pixel position.
class TAnnotationTool : public TChartTool {
    Q_OBJECT
public:
    explicit TAnnotationTool(QObject *owner = nullptr);
    bool isOverlay() const override { return true; }
    QString text() const { return text_; }
    void setText(const QString &t);
    TAnnotationShape &shape() { return shape_; }
    const TAnnotationShape &shape() const { return shape_; }
    TAnnotationPosition position = ppLeftTop;
    int left() const { return left_; }
    int top() const { return top_; }
    void setLeft(int x); // also switches to ppCustom
    void setTop(int y);
    int width() const { return width_; }   // 0 = fit the text
    int height() const { return height_; } // 0 = fit the text
    void setWidth(int w);
    void setHeight(int h);
    QRect boxRect() const; // where the box is drawn: where asked, moved inside the chart
    void draw(TCanvas &canvas) override;

private:
    QRect placedBox(const QRect &area, int w, int h) const;
    QString text_;
    TAnnotationShape shape_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
};

enum TColorLineStyle { clCustom, clMaximum, clCenter, clMinimum };

// A line across the plot at a value of an axis.
class TColorLineTool : public TChartTool {
    Q_OBJECT
public:
    explicit TColorLineTool(QObject *owner = nullptr);
    TChartAxis *axis = nullptr;
    double value = 0;
    TColorLineStyle lineStyle = clCustom;
    TChartPen pen;
    bool drawBehindSeries = false;
    bool drawsBehind() const override { return drawBehindSeries; }
    double effectiveValue() const;
    void draw(TCanvas &canvas) override;
};

// A filled band between two values of an axis.
class TColorBandTool : public TChartTool {
    Q_OBJECT
public:
    explicit TColorBandTool(QObject *owner = nullptr);
    TChartAxis *axis = nullptr;
    double startValue = 0, endValue = 0;
    QColor color = Qt::yellow;
    int transparency = 0;
    TChartPen pen; // band edges; hidden by default
    bool drawBehindSeries = true;
    bool drawsBehind() const override { return drawBehindSeries; }
    void draw(TCanvas &canvas) override;
};

// Alternate stripes between the labels of an axis.
class TGridBandTool : public TChartTool {
    Q_OBJECT
public:
    explicit TGridBandTool(QObject *owner = nullptr);
    TChartAxis *axis = nullptr;
    TChartBrush band1, band2; // band1 from the first label
    bool drawsBehind() const override { return true; }
    void draw(TCanvas &canvas) override;
};

// Marks the point of a series nearest to the mouse.
class TNearestTool : public TChartTool {
    Q_OBJECT
public:
    explicit TNearestTool(QObject *owner = nullptr);
    bool isOverlay() const override { return true; }
    QPointer<TChartSeries> series;
    TChartPen pen;                       // circle around the point
    TChartPen linePen;                   // line from the mouse to the point; hidden when not visible
    int size = 8;                        // circle radius in pixels
    int point() const { return point_; } // index of the marked point, -1 for none
    std::function<void(TNearestTool *, int valueIndex)> onChange;
    void draw(TCanvas &canvas) override;
    bool mouseMove(int x, int y) override;
    bool mouseLeave() override;

private:
    int point_ = -1;
    int mx_ = 0, my_ = 0;
};
