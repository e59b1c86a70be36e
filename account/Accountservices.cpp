/*
 * Finds or makes the services object of a main window and routes messages and the program's end
 * through it. ShowMessageText and EndProgram try the services' own hook first, then the shell's,
 * then Qt itself.
 */
#include "account/Accountservices.h"

#include "platform/ThreadChecks.h"
#include "shell/Main.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {

// Holds the services as a child of the main window, so they live and die with it.
class TAccountHost : public QObject {
public:
    // AccountServices finds the host again by this object name. If the two strings differed, each
    // call would build a new host and the sign-in state would be lost.
    explicit TAccountHost(QObject *parent) : QObject(parent) { setObjectName(QStringLiteral("AccountServices")); }
    TAccountServices Services;
};

} // namespace

TAccountServices &AccountServices(TForm1 &form)
{
    VT_ASSERT_GUI_THREAD();
    auto *host = form.findChild<TAccountHost *>(QStringLiteral("AccountServices"), Qt::FindDirectChildrenOnly);
    if (!host) {
        host = new TAccountHost(&form);
        host->Services.Steps = DefaultStartupSteps(host->Services);
        host->Services.Secrets = MakeDesktopSecretStore();
        host->Services.Version = QCoreApplication::applicationVersion();
        if (host->Services.Version.isEmpty())
            host->Services.Version = QStringLiteral("8.0.2041");
    }
    return host->Services;
}

// While the main window is hidden, the message box gets no parent.
void ShowMessageText(TForm1 &form, const QString &text)
{
    TAccountServices &svc = AccountServices(form);
    if (svc.Message)
        svc.Message(text);
    else if (form.Hooks.Message)
        form.Hooks.Message(text);
    else
        QMessageBox::information(form.isVisible() ? &form : nullptr, form.windowTitle(), text);
}

void EndProgram(TForm1 &form, int code)
{
    TAccountServices &svc = AccountServices(form);
    if (svc.ExitProgram)
        svc.ExitProgram(code);
    else if (form.Hooks.EndProcess)
        form.Hooks.EndProcess(code);
    else
        QCoreApplication::exit(code);
}
