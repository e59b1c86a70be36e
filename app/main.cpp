// The program entry: the lock table, the application, the main window with its login step,
// and the message loop.
#include "common/Scopedlock.h"
#include "intraday/Fshost.h"
#include "kline/Kxianhost.h"
#include "kline_sector/Kxianbkhost.h"
#include "panorama/Qjthost.h"
#include "platform/CrashHandler.h"
#include "platform/Heap.h"
#include "platform/Screen.h"
#include "platform/VtApplication.h"
#include "positions/Positionshost.h"
#include "refresh/Refreshthreads.h"
#include "sectors/Sectorhost.h"
#include "settings/Settingshost.h"
#include "settings/Theme.h"
#include "shell/Main.h"
#include "side/Sidehost.h"
#include "tables/Tableshost.h"

#include <QApplication>
#include <QGuiApplication>
#include <QStyleFactory>

namespace {
// The lock table lives for the whole entry, on every path out of it.
struct GlobalLocksScope {
    GlobalLocksScope() { InitGlobalLocks(); }
    ~GlobalLocksScope() { DeleteGlobalLocks(); }
};

// The view classes of the folders above the shell; before any window exists.
void registerViews()
{
    RegisterKlineViews();
    RegisterIntradayViews();
    RegisterTableViews();
    RegisterSectorViews();
    RegisterPositionsViews();
    RegisterSideViews();
    RegisterSettingsViews();
    RegisterPanoramaViews();
    RegisterSectorKlineViews();
}

// The layers above the shell plug into the main window: the sign-in against the user database
// named by the user-database settings, then the refresh threads. There is no way in without it.
void wireLayers(TForm1 &form)
{
    InstallSignInAndRefresh(form);
    InstallThemeHooks(form);
}
} // namespace

int main(int argc, char **argv)
{
    vt::tuneHeap();
    GlobalLocksScope locks;
    vt::VtApplication app(argc, argv); // logs an exception that escapes an event handler
    QApplication::setApplicationName(QStringLiteral("veltrane"));
    QApplication::setApplicationVersion(QStringLiteral("8.12.1.107"));
    QGuiApplication::setApplicationDisplayName(QString());
    if (QStyle *style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style); // the nearest to the flat "Windows10" look; a miss keeps the default
    vt::installFontSubstitutions();
    vt::installQtTranslations(); // standard buttons read 确定 / 取消

    registerViews();
    TForm1 form;
    wireLayers(form);
    const bool signedIn = form.FormCreate();
    // After the login step, whatever its outcome: the crash handler logs a fatal signal.
    vt::installCrashHandler();
    if (!signedIn)
        return 0;
    // The loop ends with code 9 when the session token is taken over by another sign-in.
    return app.exec();
}
