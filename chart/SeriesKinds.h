#pragma once
// The series kinds of the chart layer.

#include "chart/ChartSeries.h"

#include <QPixmap>
#include <functional>
#include <unordered_map>

// Pointer shape of point, image point and radar series.
struct TSeriesPointer {
    bool visible = true;
    TPointerStyle style = psRectangle;
    int horizSize = 4; // half width in pixels
    int vertSize = 4;  // half height in pixels
    TChartPen pen;     // outline; visible = false draws none
};

// Line through the points; NaN values break it. Per-point colours colour the segment that
// ends at the point.
class TLineSeries : public TChartSeries {
    Q_OBJECT
public:
    explicit TLineSeries(QObject *owner = nullptr) : TChartSeries(owner) { pointer_.visible = false; }
    Kind kind() const override { return kLine; }
    TSeriesPointer &pointer() { return pointer_; } // hidden by default
    void draw(TCanvas &canvas) override;
    bool drawsAxisWindowOnly() const override { return true; }
    int pointHalfWidth() const override;
    int clicked(int x, int y) const override;
    void assignLook(const TChartSeries &other) override;

protected:
    TSeriesPointer pointer_;
};

// A line without per-point styling extras; the same drawing, kept as its own kind.
class TFastLineSeries : public TLineSeries {
    Q_OBJECT
public:
    explicit TFastLineSeries(QObject *owner = nullptr) : TLineSeries(owner) {}
    Kind kind() const override { return kFastLine; }
};

// Filled area between the line and an origin (or the bottom of the vertical axis).
class TAreaSeries : public TChartSeries {
    Q_OBJECT
public:
    explicit TAreaSeries(QObject *owner = nullptr);
    Kind kind() const override { return kArea; }
    bool useOrigin = false;
    double origin = 0;
    int transparency = 0;   // percent, 0 opaque .. 100 invisible
    QColor areaColor;       // fill colour when points have none; invalid = series colour
    TChartPen areaLinesPen; // vertical lines at each point
    TChartPen outlinePen;   // frame of the whole area (hidden by default)
    bool rangeOnAxis(const TChartAxis *axis, double &lo, double &hi) const override;
    void draw(TCanvas &canvas) override;
    bool drawsAxisWindowOnly() const override { return true; }
    void assignLook(const TChartSeries &other) override;
};

// Markers only.
class TPointSeries : public TChartSeries {
    Q_OBJECT
public:
    explicit TPointSeries(QObject *owner = nullptr) : TChartSeries(owner) {}
    Kind kind() const override { return kPoint; }
    TSeriesPointer &pointer() { return pointer_; }
    const TSeriesPointer &pointer() const { return pointer_; }
    void draw(TCanvas &canvas) override;
    bool drawsAxisWindowOnly() const override { return true; }
    int pointHalfWidth() const override;
    int clicked(int x, int y) const override;
    void assignLook(const TChartSeries &other) override;

protected:
    TSeriesPointer pointer_;
};

// A picture at each point: the series picture, or the point's own when it has one.
class TImagePointSeries : public TPointSeries {
    Q_OBJECT
public:
    explicit TImagePointSeries(QObject *owner = nullptr) : TPointSeries(owner) {}
    Kind kind() const override { return kImagePoint; }
    QPixmap picture() const { return picture_; }
    void setPicture(const QPixmap &p);
    void setPointPicture(int index, const QPixmap &p);
    void draw(TCanvas &canvas) override;
    void assignLook(const TChartSeries &other) override;

protected:
    void onCleared() override { pointPictures_.clear(); }
    void onPointsKept(int n) override
    {
        std::erase_if(pointPictures_, [n](const auto &e) { return e.first >= n; });
    }
    bool pointsComparable() const override { return pointPictures_.empty(); }
    void onPointDeleted(int i) override;

private:
    QPixmap picture_;
    QPixmap scaled_; // picture_ at the pointer size, made once per size
    QSize scaledFor_;
    std::unordered_map<int, QPixmap> pointPictures_;
};

// Vertical bars at each X, from the origin (or the axis bottom) to Y.
class TBarSeries : public TChartSeries {
    Q_OBJECT
public:
    explicit TBarSeries(QObject *owner = nullptr);
    Kind kind() const override { return kBar; }
    int barWidthPercent = 70; // of the room per point
    int offsetPercent = 0;    // shift of the bar, percent of its width
    bool useOrigin = true;
    double origin = 0;
    // Called before each bar is drawn; the handler may change pen() for that bar.
    std::function<void(TChartSeries *, int valueIndex)> onGetBarStyle;
    bool rangeOnAxis(const TChartAxis *axis, double &lo, double &hi) const override;
    void draw(TCanvas &canvas) override;
    bool drawsAxisWindowOnly() const override { return !horizontal_; }
    bool addingKeepsPoints() const override { return false; } // the room per bar narrows
    void drawMarks(TCanvas &canvas) override;
    int clicked(int x, int y) const override;
    void assignLook(const TChartSeries &other) override;
    int pointHalfWidth() const override;
    // Pixel rectangle of bar i as drawn (valid after a layout).
    QRect pointRect(int i) const { return barRect(i, slotPixels()); }

protected:
    // Pixel rectangle of bar i (valid while drawing or after a layout).
    virtual QRect barRect(int i, double slot) const;
    double slotPixels() const;
    bool horizontal_ = false;
};

// Horizontal bars: X holds the bar value (its length on the horizontal axis) and Y its
// position on the vertical axis; add(value) puts the bar at Y = its index.
class THorizBarSeries : public TBarSeries {
    Q_OBJECT
public:
    explicit THorizBarSeries(QObject *owner = nullptr);
    Kind kind() const override { return kHorizBar; }
    int add(double value, const QString &label = QString(), const QColor &color = QColor());
    double markValue(int i) const override { return x_[size_t(i)]; }
    bool yRange(double &lo, double &hi) const override;
    bool rangeOnAxis(const TChartAxis *axis, double &lo, double &hi) const override;
    bool isLabelAxis(const TChartAxis *axis) const override;
    double positionOnAxis(const TChartAxis *axis, int i) const override;

protected:
    QRect barRect(int i, double slot) const override;
};

// Thin sticks from the origin (or the axis bottom) to each value.
class TVolumeSeries : public TChartSeries {
    Q_OBJECT
public:
    explicit TVolumeSeries(QObject *owner = nullptr) : TChartSeries(owner) {}
    Kind kind() const override { return kVolume; }
    bool useOrigin = false;
    double origin = 0;
    bool rangeOnAxis(const TChartAxis *axis, double &lo, double &hi) const override;
    void draw(TCanvas &canvas) override;
    bool drawsAxisWindowOnly() const override { return true; }
    void assignLook(const TChartSeries &other) override;
};

// Open/high/low/close candles; Y holds the close.
class TCandleSeries : public TChartSeries {
    Q_OBJECT
public:
    explicit TCandleSeries(QObject *owner = nullptr);
    Kind kind() const override { return kCandle; }
    int addOHLC(double open, double high, double low, double close); // X = count
    int addCandle(double x, double open, double high, double low, double close, const QString &label = QString(),
                  const QColor &color = QColor());
    const std::vector<double> &openValues() const { return open_; }
    const std::vector<double> &highValues() const { return high_; }
    const std::vector<double> &lowValues() const { return low_; }
    const std::vector<double> &closeValues() const { return y_; }
    double maxValueAt(int i) const override { return high_[size_t(i)]; }
    double minValueAt(int i) const override { return low_[size_t(i)]; }

    int candleWidth = 6; // body width in pixels
    QColor upCloseColor = Qt::red;
    QColor downCloseColor = Qt::blue;
    bool hollowUp = false; // rising candles drawn as frames
    TChartPen highLowPen;  // the wick; its colour follows the candle when invalid
    // Called before each candle is drawn; the handler may change the colours and pens above
    // for that candle (the return value is the pointer style, kept for the callers' handlers).
    std::function<TPointerStyle(TChartSeries *, int valueIndex)> onGetPointerStyle;
    void draw(TCanvas &canvas) override;
    bool drawsAxisWindowOnly() const override { return true; }
    int clicked(int x, int y) const override;
    void assignLook(const TChartSeries &other) override;

protected:
    void onPointAdded() override;
    void onPointDeleted(int i) override;
    void onCleared() override;
    std::vector<std::vector<double> *> extraColumns() override { return {&open_, &high_, &low_}; }
    int pointHalfWidth() const override { return candleWidth / 2 + std::max(1, pen_.width) + 1; }

private:
    std::vector<double> open_, high_, low_;
};

// A vertical stick from Low to High at each X (Y holds the high).
class THighLowSeries : public TChartSeries {
    Q_OBJECT
public:
    explicit THighLowSeries(QObject *owner = nullptr) : TChartSeries(owner) {}
    Kind kind() const override { return kHighLow; }
    int addHighLow(double x, double high, double low, const QString &label = QString(), const QColor &color = QColor());
    const std::vector<double> &highValues() const { return y_; }
    const std::vector<double> &lowValues() const { return low_; }
    double maxValueAt(int i) const override;
    double minValueAt(int i) const override;
    // Markers at the two ends (hidden unless asked for).
    TSeriesPointer &highPointer() { return highPointer_; }
    TSeriesPointer &lowPointer() { return lowPointer_; }
    void draw(TCanvas &canvas) override;
    bool drawsAxisWindowOnly() const override { return true; }

protected:
    void onPointAdded() override { low_.push_back(y_.back()); }
    void onPointDeleted(int i) override { low_.erase(low_.begin() + i); }
    void onCleared() override { low_.clear(); }
    std::vector<std::vector<double> *> extraColumns() override { return {&low_}; }

private:
    std::vector<double> low_;
    TSeriesPointer highPointer_ = hiddenPointer(), lowPointer_ = hiddenPointer();
    static TSeriesPointer hiddenPointer()
    {
        TSeriesPointer p;
        p.visible = false;
        return p;
    }
};
using THighLowLineSeries = THighLowSeries;

// A ring of slices, one per point (Y = slice size, label = its text, which may hold "\n").
class TDonutSeries : public TChartSeries {
    Q_OBJECT
public:
    explicit TDonutSeries(QObject *owner = nullptr);
    Kind kind() const override { return kDonut; }
    int donutPercent = 50;    // hole, percent of the radius
    int customRadius = 0;     // pixels; 0 = fit the plot
    double rotationAngle = 0; // degrees of the first slice's start, counter-clockwise from 3 o'clock
    // Texts that find no room in their slice stand beyond the rim, on the chart's own ground: their
    // colour there (and their leaders'); invalid = the marks' colour.
    QColor outsideTextColor;
    // The ink of a text written on a slice of the given colour; unset, the marks' colour.
    std::function<QColor(const QColor &slice)> insideTextColor;
    // Centre of the ring and its radius after the last drawing.
    QPoint center() const { return center_; }
    int radius() const { return radius_; }
    void draw(TCanvas &canvas) override;
    void drawMarks(TCanvas &canvas) override;
    int clicked(int x, int y) const override;
    bool rangeOnAxis(const TChartAxis *, double &, double &) const override { return false; }

private:
    QPoint center_;
    int radius_ = 0;
};

// A radar: one spoke per point (in point order, clockwise from 12 o'clock), the value as the
// distance from the centre on the chart's left-axis range.
class TRadarSeries : public TChartSeries {
    Q_OBJECT
public:
    explicit TRadarSeries(QObject *owner = nullptr);
    Kind kind() const override { return kRadar; }
    TSeriesPointer &pointer() { return pointer_; }
    int transparency = 100; // of the filled polygon, percent; 100 = no fill
    TChartPen spokePen;     // spokes and rings, drawn by the first radar series of a chart
    bool showSpokeLabels = true;
    // Pixel position of point i after a layout.
    QPointF pointPosition(int i) const;
    void draw(TCanvas &canvas) override;
    int clicked(int x, int y) const override;
    bool rangeOnAxis(const TChartAxis *axis, double &lo, double &hi) const override;
    bool isLabelAxis(const TChartAxis *) const override { return false; }

private:
    TSeriesPointer pointer_;
};

// The value range of a series that grows from an origin includes the origin.
bool rangeWithOrigin(const TChartSeries &s, const TChartAxis *axis, bool useOrigin, double origin, double &lo, double &hi);

// Pixel of the base a series grows from on its value axis: the origin, or the axis end that
// stands for the lowest values.
double originPixel(const TChartAxis *v, bool useOrigin, double origin);

// Draws one pointer shape centred on pt with the painter's current pen and brush.
void drawPointerShape(QPainter *p, TPointerStyle style, QPointF pt, int hs, int vs);
