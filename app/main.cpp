// The program entry: the lock table, the application, the main window with its login step,
// and the message loop.
#include "account/Accounthooks.h"
#include "account/UserDb.h"
#include "common/Commvcl.h"
#include "common/Scopedlock.h"
#include "kline/Kxianhost.h"
#include "platform/CrashHandler.h"
#include "platform/ErrorLog.h"
#include "platform/Screen.h"
#include "platform/VtApplication.h"
#include "refresh/Refreshthreads.h"
#include "shell/Main.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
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
}

// The layers above the shell plug into the main window. Without a user-database settings file
// there is no sign-in step and the window opens on its own.
void wireLayers(TForm1 &form)
{
    const QString userDbIni = DefaultUserDbIniPath();
    if (QFileInfo::exists(userDbIni)) {
        QString error;
        const TUserDbSettings db = LoadUserDbSettings(userDbIni, &error);
        if (error.isEmpty())
            InstallAccountHooks(form, db);
        else
            vt::appendErrorLog("<main - user database settings> " + error.toStdString());
    }
    InstallRefreshHooks(form);
}
} // namespace

int main(int argc, char **argv)
{
    GlobalLocksScope locks;
    vt::VtApplication app(argc, argv); // logs an exception that escapes an event handler
    QApplication::setApplicationName(QStringLiteral("veltrane"));
    QApplication::setApplicationVersion(QStringLiteral("8.12.1.107"));
    QGuiApplication::setApplicationDisplayName(QString());
    if (QStyle *style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style); // the nearest to the flat "Windows10" look; a miss keeps the default
    vt::installFontSubstitutions();

    registerViews();
    TForm1 form;
    wireLayers(form);
    const bool hasLogin = bool(form.Hooks.Login);
    const bool signedIn = form.FormCreate();
    // After the login step, whatever its outcome: the crash handler logs a fatal signal.
    vt::installCrashHandler();
    if (!signedIn)
        return 0;
    if (!hasLogin) {
        // No sign-in step yet: the window takes the place the sign-in gives it.
        const QScreen *screen = QGuiApplication::primaryScreen();
        form.setGeometry(TForm1::SignInGeometry(screen ? screen->geometry().size() : QSize(1280, 800)));
        form.ApplyToolbarVisibility();
        form.show();
        form.ScreenScale = GetDpiScale();
        form.ApplyLeftLogoSetting();
        form.LoadLayoutSettings();
    }
    app.exec();
    return 0;
}
