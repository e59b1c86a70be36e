#pragma once
// Small pieces every sector view uses: the caption that its worker reads, text colours of
// plain controls, and freeing the chart objects a view owns before its charts go.
#include <QColor>
#include <QObject>
#include <QWidget>

#include <mutex>
#include <string>
#include <vector>

// A view's caption (its instance name) as its worker reads it, on any thread.
class TViewCaption {
public:
    explicit TViewCaption(std::string initial) : text_(std::move(initial)) {}
    void Set(std::string text)
    {
        std::lock_guard<std::mutex> l(lock_);
        text_ = std::move(text);
    }
    std::string Get() const
    {
        std::lock_guard<std::mutex> l(lock_);
        return text_;
    }

private:
    mutable std::mutex lock_;
    std::string text_;
};

// The text colour of a label or button, through its palette.
void SetTextColor(QWidget *w, const QColor &c);
// The colour, or the fallback while the theme holds none.
inline QColor ColorOr(const QColor &c, const QColor &fallback) { return c.isValid() ? c : fallback; }
// Deletes the series and tools owned by owner: the owner frees them while its charts still live.
void DeleteChartObjects(QObject *owner);
