#pragma once
// Plain value types shared by the chart model and its painter.

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>

class TChart;
class TChartAxis;
class TChartSeries;

// A pen as the chart objects expose it: colour, width, style and a visibility switch.
struct TChartPen {
    QColor color = Qt::black;
    int width = 1;
    Qt::PenStyle style = Qt::SolidLine;
    bool visible = true;
    Qt::PenCapStyle cap = Qt::SquareCap; // esFlat ends map to Qt::FlatCap
};

struct TChartBrush {
    QColor color = Qt::white;
    bool clear = false; // bsClear: nothing is filled
};

struct TChartFont {
    QFont font;
    QColor color = Qt::black;
};

// Shapes a point series (and the radar) draws at each value.
enum TPointerStyle { psRectangle, psCircle, psTriangle, psDownTriangle, psDiamond, psCross, psNothing };

// Which vertical axis a series is drawn against.
enum TVertAxis { aLeftAxis, aRightAxis, aBothVertAxis, aCustomVertAxis };
// Which horizontal axis a series is drawn against.
enum THorizAxis { aBottomAxis, aTopAxis, aBothHorizAxis, aCustomHorizAxis };

// What an axis writes beside its ticks.
enum TAxisLabelStyle {
    talAuto,       // point texts when a series on the axis carries them, else values
    talValue,      // the axis values at each increment
    talText,       // the texts of the points
    talPointValue, // the value of each point, at the point
    talNone,
};

// What a series mark shows.
enum TSeriesMarksStyle { smsValue, smsLabel, smsLabelValue };

// Null colour for per-point colours: the point takes its series' colour (clTeeColor).
inline QColor clTeeColor()
{
    return QColor();
}
