/*
 * An event filter on the whole application gathers the watched names and widgets above each
 * painted widget into pending lists, and one event posted to the clock itself closes the batch.
 * When that event arrives, the entries above a chart with a deferred picture are dropped, the rest
 * get one common time, and the roots are told through onPainted. Nothing is gathered until a name
 * or widget is watched, and the application object must exist before the clock does.
 */
#include "app/PaintClock.h"

#include "chart/Chart.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <utility>

namespace vt {

namespace {
const QEvent::Type paintedType = static_cast<QEvent::Type>(QEvent::registerEventType());
}

TPaintClock::TPaintClock(QObject *parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

TPaintClock::~TPaintClock()
{
    // The application object may be gone before the clock, and qApp is null then.
    if (qApp)
        qApp->removeEventFilter(this);
}

double TPaintClock::nowMs()
{
    using namespace std::chrono;
    return double(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count()) / 1000.0;
}

void TPaintClock::watch(const QString &root)
{
    // A second watch of the same name must not insert again, since that would replace the times
    // already noted with empty ones.
    if (!roots_.contains(root))
        roots_.insert(root, {});
}

void TPaintClock::watchWidget(QWidget *w)
{
    if (!w || widgets_.contains(w))
        return;
    widgets_.insert(w, {});
    // The maps are keyed by raw address, so a dead widget's entries go at once; otherwise a new
    // widget at the same address would inherit its times.
    connect(w, &QObject::destroyed, this, [this, w] {
        widgets_.remove(w);
        pendingWidgets_.erase(std::remove(pendingWidgets_.begin(), pendingWidgets_.end(), w), pendingWidgets_.end());
    });
}

void TPaintClock::noteTime(Times &t, double now)
{
    if (t.first == 0)
        t.first = now;
    t.last = now;
    if (t.recent.size() == kRecentPaints)
        t.recent.pop_front();
    t.recent.push_back(now);
}

bool TPaintClock::eventFilter(QObject *watched, QEvent *event)
{
    if (paused_)
        return false;
    if (event->type() == QEvent::Paint && watched->isWidgetType())
        notePaint(static_cast<QWidget *>(watched));
    else if (event->type() == QEvent::Show && watchOnShow && watched->isWidgetType() &&
             watchOnShow(static_cast<QWidget *>(watched)))
        watchWidget(static_cast<QWidget *>(watched));
    return false;
}

bool TPaintClock::event(QEvent *e)
{
    if (e->type() != paintedType)
        return QObject::event(e);
    // Posted at a paint, delivered once the whole repaint has been done and flushed.
    markerPending_ = false;
    const double now = nowMs();
    // A view whose chart showed only its background is painted when that chart's picture is.
    for (const QPointer<const TChart> &chart : paintedCharts_) {
        // The QPointer is null if the chart was destroyed between its paint and this event.
        if (!chart || !chart->pictureDeferred())
            continue;
        for (const QWidget *p = chart; p; p = p->parentWidget()) {
            pendingRoots_.erase(std::remove(pendingRoots_.begin(), pendingRoots_.end(), p->objectName()),
                                pendingRoots_.end());
            pendingWidgets_.erase(std::remove(pendingWidgets_.begin(), pendingWidgets_.end(), p), pendingWidgets_.end());
            if (p->isWindow())
                break;
        }
    }
    paintedCharts_.clear();
    for (const QString &root : pendingRoots_)
        noteTime(roots_[root], now);
    // Looked up with find, because operator[] would add an entry for a widget no longer watched.
    for (const QWidget *w : pendingWidgets_)
        if (auto it = widgets_.find(w); it != widgets_.end())
            noteTime(*it, now);
    // The callback may watch more; what it is told stays as it was.
    std::swap(pendingRoots_, paintedRoots_);
    // After the swap this clears the list told last time, keeping its room for the next batch.
    pendingRoots_.clear();
    pendingWidgets_.clear();
    if (onPainted)
        for (const QString &root : paintedRoots_)
            onPainted(root, now);
    return true;
}

void TPaintClock::notePaint(QWidget *w)
{
    if (!w->window()->isVisible())
        return; // rendered off screen, not shown
    for (QWidget *p = w; p; p = p->parentWidget()) {
        const QString name = p->objectName();
        if (!name.isEmpty() && roots_.contains(name) &&
            std::find(pendingRoots_.begin(), pendingRoots_.end(), name) == pendingRoots_.end())
            pendingRoots_.push_back(name);
        if (!widgets_.isEmpty() && widgets_.contains(p) &&
            std::find(pendingWidgets_.begin(), pendingWidgets_.end(), p) == pendingWidgets_.end())
            pendingWidgets_.push_back(p);
        if (p->isWindow())
            break;
    }
    if (auto *chart = qobject_cast<const TChart *>(w); chart && (!pendingRoots_.empty() || !pendingWidgets_.empty()))
        paintedCharts_.emplace_back(chart);
    // One marker serves the whole batch: with three watched widgets painted in a row, the first
    // posts it and the other two only join the lists.
    if ((!pendingRoots_.empty() || !pendingWidgets_.empty()) && !markerPending_) {
        markerPending_ = true;
        QCoreApplication::postEvent(this, new QEvent(paintedType), Qt::LowEventPriority);
    }
}

} // namespace vt
