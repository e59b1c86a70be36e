#pragma once
// One axis of a chart: its value window, its look and its value <-> pixel conversions.

#include "chart/ChartTypes.h"

#include <QRect>
#include <QString>
#include <cmath>
#include <vector>

class TCanvas;

// A custom label: text drawn at a value (replaces the automatic labels while any exist).
struct TAxisLabelItem {
    double value = 0;
    QString text;
    bool keep = false; // stays when labels collide (a reference line); others give way to it
    QColor color;      // invalid: the axis' label colour
    bool operator==(const TAxisLabelItem &o) const
    {
        return value == o.value && text == o.text && keep == o.keep && color == o.color;
    }
};

// A label as the axis draws it after fitting: its text (maybe a shorter form) and its box in the
// chart's pixels.
struct TAxisShownLabel {
    double value = 0;
    QString text;
    QRect box;
    bool keep = false; // marked keep: the labels of other axes give way to it
};

class TChartAxis {
public:
    enum Kind { Left, Right, Top, Bottom, Custom };

    TChartAxis(TChart *chart, Kind kind, bool horizontal);

    TChart *parentChart() const { return chart_; }
    Kind kind() const { return kind_; }
    bool isHorizontal() const { return horizontal_; }
    bool isCustom() const { return kind_ == Custom; }
    // Right, Top, and custom axes with OtherSide draw their labels on the far side.
    bool otherSide() const;

    // --- value window -------------------------------------------------------------------
    bool automatic() const { return automatic_; }
    void setAutomatic(bool on);
    // The window as set (manual) or as last computed from the series (automatic).
    double minimum() const;
    double maximum() const;
    void setMinimum(double v); // also switches to manual, as in the chart library
    void setMaximum(double v);
    void setMinMax(double lo, double hi);
    double increment() const { return increment_; }
    void setIncrement(double v); // desired distance between labels; <= 0 lets the axis choose
    bool inverted() const { return inverted_; }
    void setInverted(bool on);

    // --- placement ------------------------------------------------------------------------
    bool visible() const { return visible_; }
    void setVisible(bool on);
    // Band of the plot, in percent of its height (vertical) or width (horizontal).
    double startPosition() const { return startPosition_; }
    double endPosition() const { return endPosition_; }
    void setStartPosition(double pct);
    void setEndPosition(double pct);
    // Custom vertical axes: distance from the left edge (right edge with OtherSide) of the
    // plot in percent of its width; custom horizontal axes: from the bottom (top) edge.
    double positionPercent() const { return positionPercent_; }
    void setPositionPercent(double pct);
    void setOtherSide(bool on);
    // Pixels kept free inside the window at the minimum and the maximum end.
    int minimumOffset() const { return minimumOffset_; }
    int maximumOffset() const { return maximumOffset_; }
    void setMinimumOffset(int px);
    void setMaximumOffset(int px);

    // --- look -----------------------------------------------------------------------------
    int labelsSize() const
    {
        return labelsSize_;
    } // width (vertical) / height (horizontal) of the label area; 0 = from the texts
    void setLabelsSize(int px);
    int tickLength() const { return tickLength_; }
    void setTickLength(int px);
    bool labelsVisible() const { return labelsVisible_; }
    void setLabelsVisible(bool on);
    bool labelsInside() const { return labelsInside_; } // labels on the side towards the plot
    void setLabelsInside(bool on);
    TAxisLabelStyle labelStyle() const { return labelStyle_; }
    void setLabelStyle(TAxisLabelStyle s);
    QString valueFormat() const { return valueFormat_; } // pattern of value labels, e.g. "0.00"
    void setValueFormat(const QString &pattern);
    int labelSeparation() const { return labelSeparation_; } // min gap between labels, % of label size
    void setLabelSeparation(int pct);
    TChartFont &labelsFont() { return labelsFont_; }
    const TChartFont &labelsFont() const { return labelsFont_; }
    TChartPen &axisPen() { return axisPen_; } // the axis line; visible = false hides it
    const TChartPen &axisPen() const { return axisPen_; }
    TChartPen &ticksPen() { return ticksPen_; }
    const TChartPen &ticksPen() const { return ticksPen_; }
    TChartPen &gridPen() { return gridPen_; } // style Qt::DotLine for a dotted grid, visible = false hides it
    const TChartPen &gridPen() const { return gridPen_; }
    bool gridCentered() const { return gridCentered_; } // grid between labels instead of at them
    void setGridCentered(bool on);
    int gridDrawEvery() const { return gridDrawEvery_; } // a grid line at every k-th label
    void setGridDrawEvery(int k);
    QString title() const { return title_; }
    void setTitle(const QString &t);
    // The title's short form (the part that tells the axis from one beside it): where a title of the
    // chart's axes that have one does not fit its span even at the smallest legible size, all of
    // them show their short forms, whole and alike, rather than one title cut beside a whole one.
    // Empty: the title is shortened instead.
    QString shortTitle() const { return shortTitle_; }
    void setShortTitle(const QString &t);

    // Custom label items: when any exist they are the only labels drawn.
    std::vector<TAxisLabelItem> &items() { return items_; }
    const std::vector<TAxisLabelItem> &items() const { return items_; }
    void addItem(double value, const QString &text, bool keep = false, const QColor &color = QColor());
    void clearItems();
    // Replaces the items at once; the same items again change nothing (a view that labels its
    // axis on every pass keeps the chart's picture).
    void setItems(std::vector<TAxisLabelItem> items);

    // --- conversions (valid after the chart has laid itself out) ---------------------------
    // Pixel of a value: y for a vertical axis, x for a horizontal one.
    double calcPosValue(double value) const
    {
        if (fast_) { // the common case as one multiply-add, inlined into the drawing loops
            double px = offset_ + scale_ * value;
            if (px >= -1e7 && px <= 1e7)
                return px;
        }
        return calcPosValueSlow(value);
    }
    int calcYPosValue(double value) const { return int(std::lround(calcPosValue(value))); }
    int calcXPosValue(double value) const { return calcYPosValue(value); }
    // Value of a pixel (the inverse of calcPosValue).
    double calcPosPoint(int pixel) const;
    // Pixel of the axis line: x of a vertical axis, y of a horizontal one.
    int posAxis() const { return posAxis_; }
    // First and last pixel of the axis along its direction (after offsets).
    int iStartPos() const { return startPx_; }
    int iEndPos() const { return endPx_; }
    int iAxisSize() const { return endPx_ - startPx_; }
    // The label values of the last layout (what the grid and the labels were drawn at).
    const std::vector<double> &labelValues() const { return labelValues_; }
    // The labels the last layout draws: texts that would collide with a label kept before them,
    // or not fit beside the axis inside the chart, are dropped; a number too wide for its room
    // shows a shorter form. The ends and the labels marked keep are kept first.
    std::vector<TAxisShownLabel> shownLabels() const;

    // Copies every setting (not the identity, the chart or the computed layout).
    void assignSettings(const TChartAxis &other);

    // --- used by the chart while laying out and painting ---------------------------------
    void setComputedRange(double lo, double hi); // automatic range found from the series
    void setPixels(int startPx, int endPx, int posAxis);
    void computeLabels(const TCanvas &canvas);
    // Hides the labels (other than kept ones) that would be drawn over any of `boxes` (the
    // labels of the chart's horizontal axes, which meet the vertical ones at the plot's corners).
    void giveWay(const std::vector<QRect> &boxes);
    // The labels (other than kept ones) of the last layout that meet any of `boxes`.
    std::vector<int> labelsMeeting(const std::vector<QRect> &boxes) const;
    int requiredLabelsSize(const TCanvas &canvas) const;
    void drawGrid(TCanvas &canvas, const QRect &plot) const;
    // shortTitles: the axis' short title in place of its title (the chart's choice for all its axes).
    void draw(TCanvas &canvas, const QRect &plot, bool shortTitles = false) const;
    // Whether the title fits its span whole, shrunk at most to the smallest legible size (after a layout).
    bool titleFits() const;

private:
    int titleSpan() const;
    int fittedTitle(const QString &text, int span, QFont &font) const;
    struct DrawnLabel {
        DrawnLabel(double v, QString t, bool k = false, QColor c = QColor())
            : value(v), text(std::move(t)), keep(k), color(std::move(c))
        {
        }
        double value; // where along the axis
        QString text;
        bool keep = false;
        QColor color;
        QRect box; // the text block in chart pixels, set when the labels are fitted
        bool shown = true;
    };
    QRect labelBox(const DrawnLabel &l, int px) const;
    void fitLabels();
    void changed();
    void updateTransform();
    double calcPosValueSlow(double value) const;
    double rawMin() const { return automatic_ ? autoMin_ : min_; }
    double rawMax() const { return automatic_ ? autoMax_ : max_; }
    void computeValueLabels(const TCanvas &canvas, double lo, double hi);
    void computeTextLabels(const TCanvas &canvas, bool pointValues);
    bool wantsTextLabels() const;
    // Series draw against this axis and none holds a point: no labels and no grid (an empty
    // chart would otherwise label and rule a range that shows nothing).
    bool onlyEmptySeries() const;

    TChart *chart_;
    Kind kind_;
    bool horizontal_;
    bool automatic_ = true;
    double min_ = 0, max_ = 0, autoMin_ = 0, autoMax_ = 0;
    double increment_ = 0;
    bool inverted_ = false;
    bool visible_ = true;
    double startPosition_ = 0, endPosition_ = 100, positionPercent_ = 0;
    bool otherSide_ = false;
    int minimumOffset_ = 0, maximumOffset_ = 0;
    int labelsSize_ = 0, tickLength_ = 4;
    bool labelsVisible_ = true, labelsInside_ = false;
    TAxisLabelStyle labelStyle_ = talAuto;
    QString valueFormat_ = QStringLiteral("#,##0.###");
    int labelSeparation_ = 10;
    TChartFont labelsFont_;
    TChartPen axisPen_, ticksPen_, gridPen_;
    bool gridCentered_ = false;
    int gridDrawEvery_ = 1;
    QString title_;
    QString shortTitle_;
    std::vector<TAxisLabelItem> items_;

    int startPx_ = 0, endPx_ = 1, posAxis_ = 0;
    bool fast_ = false;
    double offset_ = 0, scale_ = 0;
    std::vector<double> labelValues_;
    std::vector<DrawnLabel> labels_;
};
