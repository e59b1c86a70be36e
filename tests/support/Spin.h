#pragma once
// Waiting in tests for work on other threads: the GUI thread keeps serving events and the
// workers' hand-overs while it waits, so a worker blocked in Synchronize can finish.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QWidget>

namespace vttest {

// Serves events until done() holds (true) or maxMs pass first (false).
template <typename F>
bool spinUntil(F done, int maxMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > maxMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Closes a view that frees itself on close and serves events until it is gone (false after maxMs).
inline bool closeAndWait(QWidget *w, int maxMs = 10000)
{
    QPointer<QWidget> p(w);
    w->close();
    return spinUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !p;
        },
        maxMs);
}

} // namespace vttest
