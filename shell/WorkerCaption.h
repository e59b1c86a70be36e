#pragma once
// A view's caption as its workers read it: the window title is copied on every title change
// (GUI thread) and read under a lock from any thread, since a worker asks IsFormShown with it.
#include <QEvent>
#include <QWidget>

#include <mutex>
#include <string>

class TWorkerCaption {
public:
    explicit TWorkerCaption(std::string initial = {}) : text_(std::move(initial)) {}
    std::string Get() const
    {
        std::lock_guard<std::mutex> g(lock_);
        return text_;
    }
    // Call from the view's changeEvent.
    void Track(const QWidget *view, const QEvent *e)
    {
        if (e->type() != QEvent::WindowTitleChange)
            return;
        std::lock_guard<std::mutex> g(lock_);
        text_ = view->windowTitle().toStdString();
    }

private:
    mutable std::mutex lock_;
    std::string text_;
};
