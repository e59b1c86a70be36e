/*
 * Reads the context an intraday window needs from the main window and registers two factories that
 * build that context when they run, not at registration.
 */
#include "intraday/Fshost.h"

#include "common/Codetable.h"
#include "intraday/Fs.h"
#include "intraday/Fsmini.h"
#include "shell/Main.h"
#include "shell/ViewFactory.h"
#include "shell/ViewHooks.h"

TIntradayContext IntradayContextFromMainWindow()
{
    TIntradayContext c;
    TForm1 *f = Form1;
    // Without a main window the caller gets a context with no hooks set here.
    if (!f)
        return c;
    WireMainWindowHooks(c, f);
    c.openArticle = [f](const std::string &id, double w, double h) { f->OpenArticle(id, w, h); };
    c.defaultCode = LookupText(f->MainCodeByProduct, "rb");
    return c;
}

void RegisterIntradayViews()
{
    vt::registerView(QStringLiteral("TFrm_FS"), [] { return new TFrm_FS(IntradayContextFromMainWindow()); });
    vt::registerView(QStringLiteral("TFrm_FS_JH"), [] { return new TFrm_FS_JH(IntradayContextFromMainWindow()); });
}
