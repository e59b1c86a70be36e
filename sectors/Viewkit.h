#pragma once
// Small pieces every sector view uses: text colours of plain controls, and freeing the chart
// objects a view owns before its charts go.
#include <QColor>
#include <QObject>
#include <QWidget>

#include <mutex>
#include <string>
#include <vector>

// The text colour of a label or button, through its palette.
void SetTextColor(QWidget *w, const QColor &c);
// The colour, or the fallback while the theme holds none.
inline QColor ColorOr(const QColor &c, const QColor &fallback) { return c.isValid() ? c : fallback; }
// Deletes the series and tools owned by owner: the owner frees them while its charts still live.
void DeleteChartObjects(QObject *owner);
