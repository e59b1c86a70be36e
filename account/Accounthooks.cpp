/*
 * Fills the window's Hooks with lambdas that open the account dialogs. The lambdas capture nothing
 * and get the window as argument, so what they share, such as the sign-in flag, sits in the
 * services kept per window.
 */
#include "account/Accounthooks.h"

#include "account/Accountservices.h"
#include "account/Inf.h"
#include "account/Pw.h"
#include "account/Zxnr.h"
#include "account/Log.h"
#include "account/Login.h"
#include "account/Newsalert.h"
#include "shell/Main.h"
#include "widgets/Toplevel.h"

#include <QLabel>

void InstallAccountHooks(TForm1 &form, const TUserDbSettings &db)
{
    AccountServices(form).Db = db;
    form.Hooks.Login = [](TForm1 &f) {
        TFrm_Login dialog(f);
        dialog.exec();
        // Both tests are needed: the user can close the dialog while the staged start-up runs,
        // after SignedIn was already set.
        return AccountServices(f).SignedIn && !dialog.CloseRequested;
    };
    form.Hooks.TimerZX = [](TForm1 &f) { Timer_ZXTimer(f); };
    form.Hooks.NewsClick = [](TForm1 &f) { OpenNewsDialog(f); };
    form.Hooks.ShowLogWindow = [](TForm1 &f, const QString &title, const std::string &text) {
        auto *log = new TFrm_Log;
        log->Label_Form_Title->setText(title);
        // Set before show(), since the log window fills its memo from LogText while being shown.
        log->LogText = text;
        // Owned by the main window: a click on it leaves the log in front.
        vt::setOwnerWindow(log, &f);
        log->show();
    };
    form.Hooks.ShowArticle = [](TForm1 &f, const std::string &id, double width, double height) {
        ShowArticleWindow(f, id, width, height);
    };
    form.Hooks.ChangePassword = [](TForm1 &f) { OpenPasswordDialog(f); };
    // A fetcher that was set earlier stays in place.
    if (!form.Hooks.FetchUpdateLog)
        form.Hooks.FetchUpdateLog = [](TForm1 &f, const std::string &url) {
            return f.UpdateLogHttpClient ? f.UpdateLogHttpClient->HttpGetAnsiText(url) : std::string();
        };
}

bool SignedIn(TForm1 &form)
{
    return AccountServices(form).SignedIn;
}
