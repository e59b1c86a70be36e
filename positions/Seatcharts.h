#pragma once
// The seat donut that the top-ten mini window and the stand-alone donut share: one look (slice
// texts inside the ring, white, no frame) and one fill from the seats' slices.
#include "positions/Seatstats.h"

class QColor;
class TChart;
class TChartSeries;
class TDonutSeries;
class QObject;

// A donut series on chart with the slice texts written inside the ring.
TDonutSeries *MakeSeatDonut(QObject *owner, TChart *chart, const char *name);
// Replaces the slices: one per entry, in order.
void FillSeatDonut(TDonutSeries *donut, const std::vector<positions::TSeatSlice> &slices);

// Colours each point by its value's sign: `up` for 0 and above, `down` below 0. Run again on a theme
// switch, so that no bar keeps a colour of the theme it was filled under.
void ColourBySign(TChartSeries *bars, const QColor &up, const QColor &down);
