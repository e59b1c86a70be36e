#pragma once
// When windows last painted, as a person sees it: the paints under a named widget (a window or a
// part of one) are noted, and the repaint they belong to counts once it has been done and flushed
// (a marker posted at a paint is delivered after the whole pass). Times on the monotonic clock, in
// milliseconds. The scripted tour's probe and the sign-in bench read the same clock, so the bench
// ends its sign-in where the tour does. Paints of a window that is not on screen (a hidden window
// rendered into an image) do not count.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <deque>
#include <vector>
#include <functional>

class QWidget;

class TChart;

namespace vt {

class TPaintClock : public QObject {
public:
    struct Times {
        double first = 0; // end of the first repaint, 0 before it
        double last = 0;
        std::deque<double> recent; // ends of the latest repaints, oldest first
    };

    explicit TPaintClock(QObject *parent = nullptr);
    ~TPaintClock() override;

    // Milliseconds on the monotonic clock (the clock of std::chrono::steady_clock).
    static double nowMs();

    // Starts noting the paints under widgets of this object name.
    void watch(const QString &root);
    bool watches(const QString &root) const { return roots_.contains(root); }
    Times times(const QString &root) const { return roots_.value(root); }
    // The same for one widget, whatever its name (views of one class share their object name).
    void watchWidget(QWidget *w);
    Times widgetTimes(const QWidget *w) const { return widgets_.value(w); }

    // Widgets this accepts are watched from the moment they are first shown (before they paint).
    std::function<bool(QWidget *)> watchOnShow;

    // Called at the end of every counted repaint of a watched root, with the time.
    std::function<void(const QString &root, double ms)> onPainted;

    // While paused nothing is noted and nothing posted: the tour pauses the clock while it measures
    // the idle terminal's own CPU, which the clock's work (a posted event after every repaint) is not.
    void pause(bool paused) { paused_ = paused; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *e) override;

private:
    static constexpr size_t kRecentPaints = 512;
    void notePaint(QWidget *w);
    bool paused_ = false;

    static void noteTime(Times &t, double now);

    QHash<QString, Times> roots_;
    // What painted since the marker was posted: a few entries, kept in vectors that keep their
    // room from one repaint to the next (the clock sees every paint of the program).
    std::vector<QString> pendingRoots_;
    QHash<const QWidget *, Times> widgets_;
    std::vector<const QWidget *> pendingWidgets_;
    std::vector<QString> paintedRoots_; // the roots of the repaint being told
    // Charts that painted since the marker: one that put its picture off to a later turn has not
    // shown its content yet, and neither has the view it belongs to.
    std::vector<QPointer<const TChart>> paintedCharts_;
    bool markerPending_ = false;
};

} // namespace vt
