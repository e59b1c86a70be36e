#include "app/PaintClock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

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
    if (!roots_.contains(root))
        roots_.insert(root, {});
}

bool TPaintClock::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && watched->isWidgetType())
        notePaint(static_cast<QWidget *>(watched));
    return false;
}

bool TPaintClock::event(QEvent *e)
{
    if (e->type() != paintedType)
        return QObject::event(e);
    // Posted at a paint, delivered once the whole repaint has been done and flushed.
    markerPending_ = false;
    const double now = nowMs();
    const QSet<QString> painted = std::exchange(pendingRoots_, {});
    for (const QString &root : painted) {
        Times &t = roots_[root];
        if (t.first == 0)
            t.first = now;
        t.last = now;
        if (t.recent.size() == kRecentPaints)
            t.recent.pop_front();
        t.recent.push_back(now);
    }
    if (onPainted)
        for (const QString &root : painted)
            onPainted(root, now);
    return true;
}

void TPaintClock::notePaint(QWidget *w)
{
    if (!w->window()->isVisible())
        return; // rendered off screen, not shown
    for (QWidget *p = w; p; p = p->parentWidget()) {
        const QString name = p->objectName();
        if (!name.isEmpty() && roots_.contains(name))
            pendingRoots_.insert(name);
        if (p->isWindow())
            break;
    }
    if (!pendingRoots_.isEmpty() && !markerPending_) {
        markerPending_ = true;
        QCoreApplication::postEvent(this, new QEvent(paintedType), Qt::LowEventPriority);
    }
}

} // namespace vt
