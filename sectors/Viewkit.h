#pragma once
// Small pieces every sector view uses: text colours of plain controls, and freeing the chart
// objects a view owns before its charts go.
#include <QColor>
#include <QObject>
#include <QWidget>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The text colour of a label or button, through its palette.
void SetTextColor(QWidget *w, const QColor &c);
// The colour, or the fallback while the theme holds none.
inline QColor ColorOr(const QColor &c, const QColor &fallback)
{
    return c.isValid() ? c : fallback;
}
// Deletes the series and tools owned by owner: the owner frees them while its charts still live.
void DeleteChartObjects(QObject *owner);

// A view's entry among the main window's open forms, which the theme broadcast reaches. A view
// takes it when it is made, so one hosted on a page that was never shown follows every theme as
// well; it gives it up at its close and takes it again when it is shown after that.
class TOpenFormEntry {
public:
    void Take(const std::function<void(QWidget *)> &registerOpen, QWidget *view)
    {
        if (taken_ || !registerOpen)
            return;
        registerOpen(view);
        taken_ = true;
    }
    void Give(const std::function<void(QWidget *)> &unregisterOpen, QWidget *view)
    {
        if (taken_ && unregisterOpen)
            unregisterOpen(view);
        taken_ = false;
    }

private:
    bool taken_ = false;
};
