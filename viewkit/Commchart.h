#pragma once
// Shared chart helpers of every chart view: stepping the bottom-axis window, finding the point
// under a cursor, fitting value axes to what is visible, sizing candle bodies, drawing axis
// lines, separators and coloured axis labels, filling value legends, fitting control widths
// and managing a chart's list of series. They keep no state and accept missing objects.

#include "chart/Chart.h"
#include "chart/PaintBox.h"
#include "chart/SeriesKinds.h"

#include <QColor>
#include <QString>

#include <span>
#include <vector>

class QLabel;
class QWidget;

// Room at the two ends of the value axis of horizontal bars for the bars' value marks, so the
// mark beside the longest bar on either side stays inside the plot: the widest mark shown on
// that side plus its arrow, after the pixels reserved there for other texts (axis labels drawn
// inside the plot). Series whose marks are hidden add nothing.
void FitBarMarkRoom(TChartAxis *valueAxis, std::span<THorizBarSeries *const> series, int reservedBelow = 0,
                    int reservedAbove = 0);

// Bottom-axis window, 10 X units at a time; only the left end moves. Both switch the axis to manual.
void ShrinkBottomAxis(TChart *chart);
void ExtendBottomAxis(TChart *chart);

// Index of the point whose X is nearest x: a scan (ties: lowest index) and a binary search
// over ascending X (ties: the higher index). -1 for a null or empty series.
int FindNearestIndex(TChartSeries *series, double x);
int FindNearestIndexSorted(TChartSeries *series, double x);

// Extremes of the points inside the bottom-axis window over every series with Tag >= 0
// (candles: High / Low). Nothing in view: the lowest / the largest finite double.
double GetChartVisibleMax(TChart *chart);
double GetChartVisibleMin(TChart *chart);
// The same for one series over its own horizontal axis window. Missing input or no points: 0;
// points but none in view: minus / plus infinity.
double GetSeriesVisibleMax(TChartSeries *series);
double GetSeriesVisibleMin(TChartSeries *series);
// Series A and then B, both over A's horizontal axis window.
double GetPairVisibleMax(TChartSeries *a, TChartSeries *b);
double GetPairVisibleMin(TChartSeries *a, TChartSeries *b);
// Mean of every Y value; 0 for a null or empty series.
double GetSeriesAverage(TChartSeries *series);

// Candle body width in pixels for the bars inside the bottom-axis window: odd without a
// visible border pen, even with one. 1 for missing input.
int CalcCandleWidth(TChart *chart, TChartSeries *series);

// Vertical line at the right (left) axis, on the chart's canvas (call from after-draw); 20
// pixels shorter when the chart's bottom is within 30 pixels of the host's bottom or asked.
void DrawRightAxisLine(TChart *chart, QWidget *host, const QColor &color, bool shorten);
void DrawLeftAxisLine(TChart *chart, QWidget *host, const QColor &color, bool shorten);
// Custom label items of the left axis (prices) and the right axis (percent change against the
// reference), coloured up / down / grey against the reference. Call from after-draw.
void DrawPriceAxisLabels(TChart *chart, const QColor &up, const QColor &down, double reference);
void DrawPercentAxisLabels(TChart *chart, const QColor &up, const QColor &down, double reference);

// Series list.
void ClearAllSeries(TChart *chart);
void ClearNonEmptySeries(TChart *chart);
void FreeAllSeries(TChart *chart);
void SendSeriesToBack(TChart *chart, const QString &name);

// Vertical separator lines of the legend paint boxes (call from the paint box's onPaint).
void DrawRightSeparator(TPaintBox *paintBox, const QColor &color, int offset);
void DrawLeftSeparator(TPaintBox *paintBox, const QColor &color, int offset);

// Legend label: Title + ":" + value at index in the pattern ("0.00" when empty) + an arrow.
void ShowSeriesValueLabel(QWidget *form, QLabel *label, TChartSeries *series, int index, const QString &pattern, int extra);
// Width of a label / annotation = its text's width in its font + extra.
void FitLabelWidth(QWidget *form, QLabel *label, int extra);
void FitAnnotationWidth(QWidget *form, TAnnotationTool *tool, int extra);
// Width in pixels of the widest value label an axis writes from lo to hi every increment
// (at most 200 labels looked at; both ends always) in the pattern and font.
int ValueLabelsWidth(const QFont &font, const QString &pattern, double lo, double hi, double increment);
// Label area for value axes that write on one edge: the widest label any of them writes (each in its
// own font, format, range and increment) + 4 pixels, never below minimum.
int LabelAreaWidth(std::span<const TChartAxis *const> axes, int minimum);
