/*
 * Takes one pass over the visible top-level widgets and turns what the checks find into a report.
 * Each widget gets a shot, which is rendered once with the text recorder running, filled with its
 * texts and handed to the checks. Their findings, in window coordinates, become faults in screen
 * coordinates and are split by whether an allowance gives a reason. The second part is an
 * application-wide event filter that notes when widgets are shown and in which order windows come
 * forward. It knows only what happened after its first use, so it has to be created before the
 * windows it should know about.
 */
#include "app/audit/Audit.h"

#include "app/audit/Allowances.h"
#include "app/audit/Checks.h"
#include "chart/TextRecorder.h"
#include "platform/ThreadChecks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QJsonArray>
#include <QWidget>

#include <chrono>
#include <set>

namespace vt::audit {

const char *kindName(FaultKind kind)
{
    switch (kind) {
    case FaultKind::Cut: return "cut";
    case FaultKind::Collision: return "collision";
    case FaultKind::Contrast: return "contrast";
    case FaultKind::Theme: return "theme";
    case FaultKind::Window: return "window";
    case FaultKind::Blank: return "blank";
    case FaultKind::Control: return "control";
    case FaultKind::Stale: return "stale";
    }
    return "?";
}

namespace {

// Counts from an arbitrary start on a clock that never jumps with the system time, so only
// differences between two readings mean anything.
double monotonicMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// `inTop` is in the coordinates of the owner's window. With that window's origin at (200,100) on
// screen, a place of (10,20) gives rect (210,120) and inWindow (10,20). Without an owner the
// window fields and both places stay empty.
Fault makeFault(FaultKind kind, const QWidget *owner, const QRect &inTop, const QString &text, const QString &detail)
{
    Fault f;
    f.kind = kind;
    f.owner = owner;
    const QWidget *top = owner ? owner->window() : nullptr;
    if (top) {
        f.window = top->windowTitle();
        f.windowName = top->objectName();
        f.rect = QRect(top->mapToGlobal(inTop.topLeft()), inTop.size());
        // internalWinId() only reads the id, while winId() would create a native window and so
        // change what is being audited.
        if (top->internalWinId()) {
            f.win = QString::number(top->internalWinId());
            f.inWindow = inTop.topLeft();
        }
    }
    f.widget = widgetPath(owner);
    f.text = text;
    f.detail = detail;
    return f;
}

class Auditor {
public:
    explicit Auditor(const Options &o) : options_(o) {}

    Report run()
    {
        QElapsedTimer timer;
        timer.start();
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // Menus and other pop-ups pass this test and are checked too; they are merely left out
            // of the window count below.
            if (!w->isVisible() || w->windowType() == Qt::ToolTip || w->windowType() == Qt::Desktop || w->size().isEmpty())
                continue;
            shots_.push_back(WindowShot{w, {}, {}});
            if (isRealWindow(w))
                ++report_.windows;
        }
        // Before the fresh renders below: what the screen shows now, against a fresh paint.
        for (WindowShot &s : shots_)
            add(checkStaleGrids(s));
        // One render of each window: its pixels, and every text the chart layer and the grid
        // kit draw while it renders.
        TextLayoutRecorder::start();
        // grab() paints the widget and its children anew, which is what feeds the recorder; it
        // must stay between start() and stop().
        for (WindowShot &s : shots_)
            s.pixels = Pixels(s.top->grab());
        TextLayoutRecorder::stop();
        drawing_.texts = TextLayoutRecorder::texts();
        drawing_.marks = TextLayoutRecorder::marks();
        drawing_.overlays = TextLayoutRecorder::overlays();
        // Widgets whose texts come from the recorder, so that gatherTexts does not measure them a
        // second time. Those that claimed their texts belong here even when none was recorded for
        // them.
        std::set<const QWidget *> reporting;
        for (const DrawnText &d : drawing_.texts)
            reporting.insert(d.owner);
        for (const QWidget *w : TextLayoutRecorder::claimed())
            reporting.insert(w);
        for (WindowShot &s : shots_) {
            // Comes first in the loop: the checks below read the texts it puts into the shot.
            gatherTexts(s, drawing_, reporting, report_.widgets);
            report_.texts += int(s.texts.size());
            add(checkCuts(s));
            add(checkScrolledOut(s));
            add(checkCollisions(s));
            add(checkSeriesUnderTexts(s, drawing_));
            add(checkOverlays(s, drawing_));
            add(checkContrast(s, drawing_));
            add(checkGlyphButtons(s));
            add(checkInputFrames(s));
            add(checkBlankPanels(s, options_));
            add(checkTitleStripGround(s.top, s.pixels, options_));
            add(checkMostlyBlank(s.top, s.pixels, options_));
        }
        // These two compare across windows, so they run once, after every shot is complete.
        add(checkWindows(shots_, options_));
        add(checkStaleColours(shots_, drawing_, options_));
        for (Fault &f : found_) {
            // Set before the fault is copied into its list, since the copy in `allowed` has to
            // carry the reason.
            f.reason = allowance(f);
            (f.reason.isEmpty() ? report_.faults : report_.allowed).push_back(f);
        }
        report_.ms = double(timer.nsecsElapsed()) / 1e6;
        return report_;
    }

private:
    void add(const std::vector<WindowFinding> &found)
    {
        for (const WindowFinding &f : found)
            found_.push_back(makeFault(f.kind, f.owner, f.inTop, f.text, f.detail));
    }

    // Held by reference, so the caller's options must outlive the auditor; runAudit keeps them for
    // the whole call.
    const Options &options_;
    Report report_;
    std::vector<WindowShot> shots_;
    Drawing drawing_;
    std::vector<Fault> found_;
};

QJsonObject faultJson(const Fault &f, bool withReason)
{
    QJsonObject rect{{"x", f.rect.x()}, {"y", f.rect.y()}, {"w", f.rect.width()}, {"h", f.rect.height()}};
    // The keys win, wx and wy appear only for a window with a native id, so a reader must expect
    // them to be absent.
    if (!f.win.isEmpty()) {
        rect["win"] = f.win;
        rect["wx"] = f.inWindow.x();
        rect["wy"] = f.inWindow.y();
    }
    QJsonObject o{{"kind", QString::fromLatin1(kindName(f.kind))},
                  {"window", f.window.isEmpty() ? f.windowName
                                                : f.window + QStringLiteral(" (") + f.windowName + QLatin1Char(')')},
                  {"widget", f.widget},
                  {"text", f.text},
                  {"rect", rect},
                  {"detail", f.detail}};
    if (withReason)
        o["reason"] = f.reason;
    return o;
}

} // namespace

Report runAudit(const Options &options)
{
    VT_ASSERT_GUI_THREAD();
    return Auditor(options).run();
}

QJsonObject reportJson(const Report &report)
{
    QJsonArray faults, allowed;
    for (const Fault &f : report.faults)
        faults.append(faultJson(f, false));
    for (const Fault &f : report.allowed)
        allowed.append(faultJson(f, true));
    return {{"faults", faults},          {"allowed", allowed},        {"texts", report.texts},
            {"widgets", report.widgets}, {"windows", report.windows}, {"ms", report.ms}};
}

// ---- the watch ----

WindowWatch &WindowWatch::instance()
{
    static WindowWatch *watch = new WindowWatch; // lives with the program
    return *watch;
}

WindowWatch::WindowWatch()
{
    // Needs the application object to exist, so the first call of instance() must come after it is
    // constructed.
    qApp->installEventFilter(this);
}

// Only takes notes and always returns false, so every event goes on to its receiver.
bool WindowWatch::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::WindowActivate || type == QEvent::ZOrderChange) && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        if (type == QEvent::Show)
            shownAt_[w] = monotonicMs();
        // Qt passes WindowActivate on to a window's children as well; only the window itself takes
        // a rank. With A at 1 and B at 2, activating A gives it 3, in front of B.
        if (w->isWindow())
            rank_[w] = ++nextRank_;
    }
    return false;
}

double WindowWatch::shownAgeMs(const QWidget *w) const
{
    const auto it = shownAt_.constFind(w);
    // A widget never seen being shown counts as some 30 years old, so an age limit such as
    // blankAfterMs does not excuse it.
    return it == shownAt_.cend() ? 1e12 : monotonicMs() - it.value();
}

int WindowWatch::frontRank(const QWidget *window) const
{
    const int rank = rank_.value(window, 0);
    // A window kept on top stands in front of every window that is not, whichever was active last.
    constexpr int onTop = 1 << 28;
    // Rank 0 stays 0 even for a window kept on top, so "never seen in front" remains
    // distinguishable. A rank of 5 becomes 268435461, above any ordinary rank while the counter
    // stays below 1 << 28.
    return rank && (window->windowFlags() & Qt::WindowStaysOnTopHint) ? rank + onTop : rank;
}

} // namespace vt::audit
