#include "positions/Seatcharts.h"

#include "chart/Chart.h"
#include "chart/SeriesKinds.h"

TDonutSeries *MakeSeatDonut(QObject *owner, TChart *chart, const char *name)
{
    chart->setLegendVisible(false);
    auto *donut = new TDonutSeries(owner);
    donut->setName(QString::fromLatin1(name));
    donut->setColorEachPoint(true);
    donut->customRadius = 90;
    TSeriesMarks &m = donut->marks();
    m.visible = true;
    m.style = smsLabel;
    m.transparent = true;
    m.frameVisible = false;
    m.arrowLength = -45;
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    m.font.font = f;
    m.font.color = Qt::white;
    donut->setParentChart(chart);
    return donut;
}

void FillSeatDonut(TDonutSeries *donut, const std::vector<positions::TSeatSlice> &slices)
{
    donut->beginUpdate();
    donut->clear();
    for (const positions::TSeatSlice &s : slices)
        donut->add(s.size, s.label, s.color);
    donut->endUpdate();
}
