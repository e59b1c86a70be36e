/*
 * Sets a control's text colour and frees the chart objects that are direct children of an owner.
 */
#include "sectors/Viewkit.h"

#include "chart/ChartSeries.h"
#include "chart/ChartTools.h"

void SetTextColor(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::ButtonText, c);
    w->setPalette(p);
}

void DeleteChartObjects(QObject *owner)
{
    std::vector<QObject *> owned;
    for (QObject *o : owner->children())
        if (qobject_cast<TChartSeries *>(o) || qobject_cast<TChartTool *>(o))
            owned.push_back(o);
    // Deleting a child changes children(), so the loop runs over a copy.
    for (QObject *o : owned)
        delete o;
}
