#pragma once
// Stand-ins for the shared chart helpers the K-line core calls, used until kline/Commchart lands;
// each follows the helper of the same name and goes when the real one is linked.
#include "chart/Chart.h"
#include "chart/SeriesKinds.h"

#include <QString>

namespace kline::cc {

void ShrinkBottomAxis(TChart *chart);
void ExtendBottomAxis(TChart *chart);
double GetChartVisibleMax(TChart *chart);
double GetChartVisibleMin(TChart *chart);
double GetSeriesVisibleMax(TChartSeries *series);
double GetSeriesVisibleMin(TChartSeries *series);
int CalcCandleWidth(TChart *chart, TChartSeries *series);
void ClearNonEmptySeries(TChart *chart);
void SendSeriesToBack(TChart *chart, const QString &name);

} // namespace kline::cc
