/*
 * Ties the side views to the running main window by gathering its data and commands into one
 * context and registering a factory for each view. A factory reads the context when it runs, not
 * when it is registered, so registration works while Form1 is still null.
 */
#include "side/Sidehost.h"

#include "kline/Kxianhost.h"
#include "shell/Main.h"
#include "shell/ViewFactory.h"
#include "shell/WebLink.h"
#include "side/Mn.h"
#include "side/Popzh.h"
#include "side/Side.h"
#include "side/Tc.h"
#include "side/Ym.h"

#include <QUrl>

TSideContext SideContextFromMainWindow()
{
    TSideContext c;
    c.view = KlineContextFromMainWindow();
    TForm1 *f = Form1;
    // Without a main window only view is filled: the callbacks stay empty and the pointers null.
    if (!f)
        return c;
    // The callbacks can outlive the window; QPointer turns null when it is destroyed, and a late
    // call to openCode then does nothing.
    QPointer<TForm1> form(f);
    c.openCode = [form](const std::string &code) {
        if (form)
            form->dblclick_Grid(code);
    };
    c.openPopup = [form](const std::string &code) {
        if (form)
            form->OpenPopZH(code);
    };
    c.openArticle = [form](const std::string &id, int w, int h) {
        if (form)
            form->OpenArticle(id, w, h);
    };
    c.openUrl = [form](const std::string &url) { vt::openWebPage(url, form); };
    c.webSiteBase = f->WebSiteBase;
    // Points into the window itself, so it holds only while that lives, whereas webSiteBase is a
    // copy taken now.
    c.watchListText = &f->WatchListText;
    c.ymFirstPageOnShow = &f->YmFirstPageOnShow;
    c.liveDays = &f->LiveDays;
    return c;
}

void RegisterSideViews()
{
    vt::registerView(QStringLiteral("TFrm_Side"), [] { return new TFrm_Side(SideContextFromMainWindow()); });
    vt::registerView(QStringLiteral("TFrm_PopZH"), [] { return new TFrm_PopZH(SideContextFromMainWindow()); });
    vt::registerView(QStringLiteral("TFrm_YM"), [] { return new TFrm_YM(SideContextFromMainWindow()); });
    vt::registerView(QStringLiteral("TFrm_TC"), [] { return new TFrm_TC(SideContextFromMainWindow()); });
    vt::registerView(QStringLiteral("TFrm_MN"), [] { return new TFrm_MN(SideContextFromMainWindow()); });
}
