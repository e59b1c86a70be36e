#include "app/Terminal.h"

#include "chart/Chart.h"
#include "intraday/Fshost.h"
#include "kline/Kxianhost.h"
#include "kline_sector/Kxianbkhost.h"
#include "panorama/Qjthost.h"
#include "platform/Display.h"
#include "platform/FrameStyle.h"
#include "platform/Screen.h"
#include "platform/VtApplication.h"
#include "positions/Positionshost.h"
#include "refresh/Refreshthreads.h"
#include "sectors/Sectorhost.h"
#include "settings/Settingshost.h"
#include "settings/Theme.h"
#include "side/Sidehost.h"
#include "tables/Tableshost.h"
#include "widgets/Toplevel.h"

#include <QApplication>
#include <QGuiApplication>

namespace vt {

void SetTerminalEnvironment()
{
    // The window's repaints are small and frequent (the news line five times a second, the clock,
    // the live rows): through X's shared-memory images each one costs a round trip to the server and
    // a completion event that wakes the program again, more than sending the few pixels themselves.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    // Qt's own event loop in place of GLib's: the window wakes several times a second for its
    // news line and clock, and GLib's loop spends about as long again as those steps' own work
    // checking its sources each time. Nothing here needs GLib's loop (no GTK dialogs, no GLib
    // sources of our own).
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
}

void SetUpTerminalApplication()
{
    QApplication::setApplicationName(QStringLiteral("veltrane"));
    QApplication::setApplicationVersion(QStringLiteral("8.12.1.107"));
    QGuiApplication::setApplicationDisplayName(QString());
    // Fusion is the nearest to the flat "Windows10" look (a miss keeps the default), with input
    // frames a user can find on its light dialogs.
    if (QStyle *style = createTerminalStyle())
        QApplication::setStyle(style);
    installFontSubstitutions();
    installQtTranslations(); // standard buttons read 确定 / 取消
    installTopLevelCare();   // readable titles and Esc on every top-level window
    // A page of charts shown or recoloured at once draws its pictures over a few event-loop turns,
    // each holding the program a little, instead of one turn holding it for all of them.
    TChart::setPictureBudgetMs(40);
    // A chart page's repaint goes to the display server in one write, without the GUI thread
    // waiting for the server to read it piece by piece.
    widenDisplayConnection();
}

void RegisterTerminalViews()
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

void WireTerminal(TForm1 &form)
{
    InstallSignInAndRefresh(form);
    InstallThemeHooks(form);
}

} // namespace vt
