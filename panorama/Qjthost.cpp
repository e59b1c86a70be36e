/*
 * Connects the panorama to the running main window by filling its context with callbacks into
 * Form1, and registers the view's creator with the factory.
 */
#include "panorama/Qjthost.h"

#include "sectors/Bl.h"
#include "sectors/Sectorhost.h"
#include "widgets/Inputdialog3btn.h"

#include "shell/Main.h"
#include "shell/ViewFactory.h"
#include "shell/ViewHooks.h"
#include "shell/WebLink.h"

TQjtContext QjtContextFromMainWindow()
{
    TQjtContext c;
    TForm1 *f = Form1;
    // Without a main window the context keeps its defaults.
    if (!f)
        return c;
    WireMainWindowHooks(c, f);
    // The lambdas hold f as a plain pointer, so they must not be called after the form is gone.
    c.addShown = [f](const std::string &name) { f->AddShownForm(name); };
    c.createView = [](const QString &className) { return vt::createView(className); };
    if (f->Hooks.Message)
        c.message = f->Hooks.Message;
    c.openArticle = [f](const std::string &id, double w, double h) { f->OpenArticle(id, w, h); };
    c.openUrl = [f](const std::string &url) { vt::openWebPage(url, f); };
    c.webSiteBase = f->WebSiteBase;
    c.renameDialog = [](const QString &caption, const QString &prompt, QString &text, QWidget *owner) {
        return InputBox3Btn(caption, prompt, text, owner);
    };
    return c;
}

void RegisterPanoramaViews()
{
    // The context is read when the view is created, so registering needs no main window yet.
    vt::registerView(QStringLiteral("TFrm_QJT"), [] { return new TFrm_QJT(QjtContextFromMainWindow()); });
}
