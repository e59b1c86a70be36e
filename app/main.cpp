// The program entry: the lock table, the application, the main window with its login step,
// and the message loop.
#include "app/Terminal.h"
#include "app/PaintClock.h"
#include "app/TourProbe.h"
#include "common/Scopedlock.h"
#include "platform/CrashHandler.h"
#include "platform/Heap.h"
#include "platform/StallMonitor.h"
#include "platform/Trace.h"
#include "platform/VtApplication.h"
#include "shell/Main.h"

namespace {
// The lock table lives for the whole entry, on every path out of it.
struct GlobalLocksScope {
    GlobalLocksScope() { InitGlobalLocks(); }
    ~GlobalLocksScope() { DeleteGlobalLocks(); }
};
} // namespace

int main(int argc, char **argv)
{
    vt::tuneHeap();
    GlobalLocksScope locks;
    vt::SetTerminalEnvironment();
    vt::VtApplication app(argc, argv); // logs an exception that escapes an event handler
    // A freeze of the GUI thread leaves a line in the error log, from the sign-in on.
    const vt::StallMonitor stalls;
    // A minute without input gives the memory the work no longer holds back to the system.
    const vt::IdleHeapTrim heapTrim;
    const auto probe = vt::startTourProbe(); // only for the scripted tour
    // With VT_TRACE set, the main window's first repaints end the sign-in's marks.
    std::unique_ptr<vt::TPaintClock> paints;
    if (vt::traceEnabled()) {
        paints = std::make_unique<vt::TPaintClock>();
        paints->watch(QStringLiteral("Form1"));
        paints->onPainted = [n = 0](const QString &, double) mutable {
            if (n++ < 3)
                vt::traceMark("main window painted");
        };
    }
    vt::SetUpTerminalApplication();
    vt::RegisterTerminalViews();
    TForm1 form;
    vt::WireTerminal(form);
    const bool signedIn = form.FormCreate();
    // After the login step, whatever its outcome: the crash handler logs a fatal signal.
    vt::installCrashHandler();
    if (!signedIn)
        return 0;
    // The loop ends with code 9 when the session token is taken over by another sign-in.
    return app.exec();
}
