#pragma once
// The seat donut that the top-ten mini window and the stand-alone donut share: one look (slice
// texts inside the ring, white, no frame) and one fill from the seats' slices.
#include "positions/Seatstats.h"

class TChart;
class TDonutSeries;
class QObject;

// A donut series on chart with the slice texts written inside the ring.
TDonutSeries *MakeSeatDonut(QObject *owner, TChart *chart, const char *name);
// Replaces the slices: one per entry, in order.
void FillSeatDonut(TDonutSeries *donut, const std::vector<positions::TSeatSlice> &slices);
