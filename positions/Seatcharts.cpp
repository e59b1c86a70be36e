#include "positions/Seatcharts.h"

#include "chart/Chart.h"
#include "chart/SeriesKinds.h"
#include "shell/ThemeColors.h"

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
    // White on the darker slices; on a light one (seat 2's red, 4's orange, 5's violet, 2's green
    // of a short) white reads poorly and the text is black.
    donut->insideTextColor = [](const QColor &slice) { return ReadableTextColour(Qt::white, slice); };
    donut->setParentChart(chart);
    // A slice too thin for its text still names its seat: the pointer over it shows the text.
    chart->onMouseMove = [donut](TChart *c, Qt::KeyboardModifiers, int x, int y) {
        const int i = donut->clicked(x, y);
        QString tip = i >= 0 ? donut->label(i) : QString();
        tip.replace(QLatin1String("\r\n"), QLatin1String(" "));
        if (c->toolTip() != tip)
            c->setToolTip(tip);
    };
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

void ColourBySign(TChartSeries *bars, const QColor &up, const QColor &down)
{
    for (int i = 0; i < bars->count(); ++i)
        bars->setValueColor(i, bars->yValue(i) >= 0 ? up : down);
}
