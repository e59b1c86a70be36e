/*
 * Joins the sector window to Form1: registration stores only a creator, and the context is read
 * from the main window when that creator runs.
 */
#include "kline_sector/Kxianbkhost.h"

#include "shell/Main.h"
#include "shell/ViewFactory.h"
#include "shell/ViewHooks.h"

TSectorKlineContext SectorKlineContextFromMainWindow()
{
    TSectorKlineContext c;
    TForm1 *f = Form1;
    if (!f)
        return c;
    WireMainWindowHooks(c, f);
    c.openArticle = [f](const std::string &id, int w, int h) { f->OpenArticle(id, w, h); };
    return c;
}

void RegisterSectorKlineViews()
{
    vt::registerView(QStringLiteral("TFrm_KX_BK"), [] { return new TFrm_KX_BK(SectorKlineContextFromMainWindow()); });
}
