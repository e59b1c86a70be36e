/*
 * Connects the position windows to the shell: each view name is registered with a function that
 * creates its window. The context is read when that function runs, not at registration, so
 * registering before the main window exists is fine.
 */
#include "positions/Positionshost.h"

#include "positions/Bbcc.h"
#include "positions/Ccmini.h"
#include "positions/Ccmini2.h"
#include "positions/Ccmini3.h"
#include "positions/Xwmini.h"
#include "shell/Main.h"
#include "shell/ViewFactory.h"
#include "shell/ViewHooks.h"

TPositionsContext PositionsContextFromMainWindow()
{
    TPositionsContext c;
    TForm1 *f = Form1;
    // Without a main window the context keeps its null data and empty callbacks.
    if (!f)
        return c;
    WireMainWindowHooks(c, f);
    // The callback holds a plain pointer to the main window and may be called only while that
    // window lives.
    c.openArticle = [f](const std::string &id, double w, double h) { f->OpenArticle(id, w, h); };
    return c;
}

void RegisterPositionsViews()
{
    vt::registerView(QStringLiteral("TFrm_BBCC"), [] { return new TFrm_BBCC(PositionsContextFromMainWindow()); });
    vt::registerView(QStringLiteral("TFrm_CC_JH"), [] { return new TFrm_CC_JH(PositionsContextFromMainWindow()); });
    vt::registerView(QStringLiteral("TFrm_CC_JH2"), [] { return new TFrm_CC_JH2(PositionsContextFromMainWindow()); });
    vt::registerView(QStringLiteral("TFrm_CC_JH3"), [] { return new TFrm_CC_JH3(PositionsContextFromMainWindow()); });
    vt::registerView(QStringLiteral("TFrm_XW_JH"), [] { return new TFrm_XW_JH(PositionsContextFromMainWindow()); });
}
