#pragma once
// The series base: the X and Y value lists, per-point texts and colours, and what every kind
// shares (name, title, tag, active, colour, axes, marks, moving between charts).

#include "chart/ChartTypes.h"

#include <QObject>
#include <QRect>
#include <cstdint>
#include <functional>
#include <vector>

class TCanvas;

struct TSeriesMarks {
    bool visible = false;
    bool transparent = true;
    bool frameVisible = false;
    int drawEvery = 1; // a mark at every k-th point
    TSeriesMarksStyle style = smsValue;
    QString valueFormat = QStringLiteral("#,##0.###");
    TChartFont font;
    QColor backColor = Qt::white;
    int arrowLength = 8; // pixels between the point and the mark; negative moves it inside (pies)
};

class TChartSeries : public QObject {
    Q_OBJECT
public:
    // owner: the QObject that deletes the series (a form). With none, the chart it joins owns it.
    explicit TChartSeries(QObject *owner = nullptr);
    ~TChartSeries() override;

    enum Kind {
        kLine,
        kFastLine,
        kArea,
        kPoint,
        kImagePoint,
        kBar,
        kHorizBar,
        kVolume,
        kCandle,
        kHighLow,
        kDonut,
        kRadar
    };
    virtual Kind kind() const = 0;

    // --- identity and state ----------------------------------------------------------------
    QString name() const { return objectName(); }
    void setName(const QString &n) { setObjectName(n); }
    QString title() const { return title_; }
    void setTitle(const QString &t)
    {
        title_ = t;
        changed();
    }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    // An inactive series keeps its points and counts for ranges but is not drawn.
    bool active() const { return active_; }
    void setActive(bool on);
    QColor color() const { return color_; }
    void setColor(const QColor &c)
    {
        color_ = c;
        changed();
    }
    bool colorEachPoint() const { return colorEachPoint_; }
    void setColorEachPoint(bool on)
    {
        colorEachPoint_ = on;
        changed();
    }

    // --- chart and axes ---------------------------------------------------------------------
    TChart *parentChart() const { return chart_; }
    // Moves the series to another chart (appended to its list) or takes it off (nullptr).
    void setParentChart(TChart *chart);
    TVertAxis vertAxis() const { return vertAxis_; }
    void setVertAxis(TVertAxis a)
    {
        vertAxis_ = a;
        changed();
    }
    THorizAxis horizAxis() const { return horizAxis_; }
    void setHorizAxis(THorizAxis a)
    {
        horizAxis_ = a;
        changed();
    }
    // Binds the series to a custom axis of its chart (sets aCustomVertAxis / aCustomHorizAxis).
    void setCustomVertAxis(TChartAxis *axis);
    void setCustomHorizAxis(TChartAxis *axis);
    TChartAxis *customVertAxis() const { return customVert_; }
    TChartAxis *customHorizAxis() const { return customHoriz_; }
    // The axes the series is drawn against (nullptr without a chart).
    TChartAxis *getVertAxis() const;
    TChartAxis *getHorizAxis() const;
    // Whether the series belongs to an axis (for ranges and labels; both-axes series count twice).
    bool usesAxis(const TChartAxis *axis) const;

    // --- points ---------------------------------------------------------------------------
    int count() const { return int(x_.size()); }
    const std::vector<double> &xValues() const { return x_; }
    const std::vector<double> &yValues() const { return y_; }
    double xValue(int i) const { return x_[size_t(i)]; }
    double yValue(int i) const { return y_[size_t(i)]; }
    void setYValue(int i, double v);
    const QString &label(int i) const; // empty outside the points
    void setLabel(int i, const QString &text);
    bool hasLabels() const { return !labels_.empty(); }
    // The colour stored for a point (invalid = the series colour).
    QColor valueColor(int i) const;
    void setValueColor(int i, const QColor &c);
    // The colour a point is drawn in.
    QColor pointColor(int i) const;

    // Adds a point and returns its index. A NaN y leaves a gap (a null point).
    int addXY(double x, double y, const QString &label = QString(), const QColor &color = QColor());
    int add(double y, const QString &label = QString(), const QColor &color = QColor());
    int addNull(double x);
    virtual void clear();
    // Keeps the points left of x (X rising) and drops the others, so that a refill adds only the
    // tail that changed; inside an update the dropped points are compared with the refill as a
    // clear's are. A series whose X do not rise is emptied.
    void keepPointsBefore(double x);
    void delete_(int index); // removes one point
    // True while every X is >= the X before it (the visible window is then found by binary search).
    bool xAscending() const { return xAscending_; }

    // The value a point shows for the upper and the lower end of a range (candles: high/low).
    virtual double maxValueAt(int i) const { return y_[size_t(i)]; }
    virtual double minValueAt(int i) const { return y_[size_t(i)]; }
    // Extremes over all points, NaN skipped; false when no point has a value.
    bool xRange(double &lo, double &hi) const;
    virtual bool yRange(double &lo, double &hi) const;
    // Value extent along an axis the series uses (x for its horizontal, y for its vertical).
    virtual bool rangeOnAxis(const TChartAxis *axis, double &lo, double &hi) const;
    // Coordinate of point i along an axis, for text labels; the axis that carries the point
    // texts (the horizontal one, the vertical for horizontal bars).
    virtual bool isLabelAxis(const TChartAxis *axis) const;
    virtual double positionOnAxis(const TChartAxis *axis, int i) const;

    // Index range [first, last] of points whose X lies in the horizontal axis window, widened
    // by one point at each end so lines reach the plot edge. Empty when first > last.
    void visibleRange(int &first, int &last) const;

    // --- updates ------------------------------------------------------------------------------
    // A clear and refill inside one update is compared with the points it replaces when the update
    // ends: the chart repaints nothing when no point changed, and only the tail from the first
    // changed point while the count and the look stay.
    void beginUpdate();
    void endUpdate(); // repaints the chart once when the last update ends
    // Half the width in pixels a point draws around its X (a candle's body, a pointer), at least
    // the pen's; the chart widens a tail repaint by it.
    virtual int pointHalfWidth() const;
    // Points held from the last update's clear for the comparison with its refill.
    size_t keptPointCount() const { return before_.x.size(); }

    // --- marks ----------------------------------------------------------------------------------
    TSeriesMarks &marks() { return marks_; }
    const TSeriesMarks &marks() const { return marks_; }
    // Lets the owner change a mark text (empty hides the mark).
    std::function<void(TChartSeries *, int valueIndex, QString &text)> onGetMarkText;
    QString markText(int i);
    // The value a mark shows (the bar length for horizontal bars).
    virtual double markValue(int i) const { return y_[size_t(i)]; }

    // --- pens -----------------------------------------------------------------------------------
    // The line pen of lines, the outline of bars and candles; the same object as Pen.
    TChartPen &pen() { return pen_; }
    const TChartPen &pen() const { return pen_; }
    TChartPen &linePen() { return pen_; }

    // --- hit test and painting ------------------------------------------------------------------
    // Index of the point drawn at pixel (x, y), or -1.
    virtual int clicked(int x, int y) const;
    virtual void draw(TCanvas &canvas) = 0;
    virtual void drawMarks(TCanvas &canvas);
    // Copies the look (not the points, chart or name) from another series of the same kind.
    virtual void assignLook(const TChartSeries &other);

    // Called by the chart when it drops the series without deleting it.
    void detachFromChart()
    {
        chart_ = nullptr;
        customVert_ = customHoriz_ = nullptr;
    }
    void forgetAxis(const TChartAxis *axis);

protected:
    void changed();
    void pointsChanged();
    double xPos(double v) const; // pixel on the horizontal axis
    double yPos(double v) const; // pixel on the vertical axis
    // Extra per-point columns of subclasses keep step with these hooks.
    virtual void onPointAdded() {}
    virtual void onPointDeleted(int) {}
    virtual void onCleared() {}
    virtual void onPointsKept(int n) { (void)n; }
    // The per-point columns a kind adds (candles: open, high, low), compared as the points are.
    virtual std::vector<std::vector<double> *> extraColumns() { return {}; }
    // Whether two fills of this kind can be told apart by their columns (per-point pictures cannot).
    virtual bool pointsComparable() const { return true; }
    // Whether the picture shows only the points of the horizontal axis' window (one more at each
    // end, see visibleRange): a change beyond it then moves nothing unless the axes move.
    virtual bool drawsAxisWindowOnly() const { return false; }
    // Whether points added after the others leave the others' pictures as they were (bars sized
    // by the number of points in view do not).
    virtual bool addingKeepsPoints() const { return true; }

    std::vector<double> x_, y_;
    std::vector<QString> labels_; // empty until a point gets a text
    std::vector<QColor> colors_;  // empty until a point gets a colour
    TChartPen pen_;
    TSeriesMarks marks_;

private:
    TChart *chart_ = nullptr;
    QString title_;
    int tag_ = 0;
    bool active_ = true;
    QColor color_ = Qt::red;
    bool colorEachPoint_ = false;
    TVertAxis vertAxis_ = aLeftAxis;
    THorizAxis horizAxis_ = aBottomAxis;
    TChartAxis *customVert_ = nullptr, *customHoriz_ = nullptr;
    bool xAscending_ = true;
    // The first point that differs from the points held before the update's clear (or kept from),
    // or the first point added after them; count() when none does, 0 when they cannot be compared
    // (fewer points, another kind of fill).
    int firstChangedPoint();
    // Holds the points [from, from + length) in before_ (the first clear or cut of an update); with
    // outsideRefilled the other points are refilled too and only their fingerprint is held.
    void holdPoints(size_t from, size_t length, bool outsideRefilled);
    // Fingerprint of the first upTo points outside [from, from + length): coordinates, extra
    // columns, colours.
    uint64_t outsideFingerprint(size_t from, size_t length, size_t upTo);
    // A point set (or deleted) by index inside an update: a change from there on.
    void pointSet(size_t i);

    int updateDepth_ = 0;
    bool pendingLook_ = false;   // inside an update: something other than the points changed
    bool pendingPoints_ = false; // inside an update: the points changed
    // What the first clear (or cut) of an update drops, to be compared with the refill: the points
    // the picture draws (the axis window for most kinds, the dropped tail of a cut), and for the
    // other refilled points only a fingerprint, so that a chart of thousands of points showing a
    // hundred holds a hundred (the vectors are kept between updates as spare storage).
    struct TPointsBefore {
        bool held = false;
        bool comparable = true;
        size_t count = 0;            // points before the update
        size_t from = 0, length = 0; // the held points
        bool outsideKept = false;    // the other points were refilled: their fingerprint is held
        bool cut = false;            // held by a cut: the points before it were not refilled
        size_t firstSet = SIZE_MAX;  // the first point set by index in this update
        uint64_t outside = 0;
        std::vector<double> x, y;
        std::vector<QString> labels;
        std::vector<QColor> colors;
        std::vector<size_t> extraCount;
        std::vector<std::vector<double>> extra;
    } before_;
    mutable bool rangeValid_ = false;
    mutable double cxLo_ = 0, cxHi_ = 0, cyLo_ = 0, cyHi_ = 0;
    mutable bool cxOk_ = false, cyOk_ = false;
    friend class TChart;
};
