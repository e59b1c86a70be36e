#include "kline_sector/Kxianbkhost.h"

#include "kline/Kxianhost.h"
#include "shell/Main.h"
#include "shell/ViewFactory.h"

TSectorKlineContext SectorKlineContextFromMainWindow()
{
    TSectorKlineContext c;
    TForm1 *f = Form1;
    if (!f)
        return c;
    // The same registries the contract window reads.
    const TKlineContext k = KlineContextFromMainWindow();
    c.data = f;
    c.theme = k.theme;
    c.isShown = k.isShown;
    c.registerOpen = k.registerOpen;
    c.unregisterOpen = k.unregisterOpen;
    c.openArticle = [f](const std::string &id, int w, int h) { f->OpenArticle(id, w, h); };
    return c;
}

void RegisterSectorKlineViews()
{
    vt::registerView(QStringLiteral("TFrm_KX_BK"), [] { return new TFrm_KX_BK(SectorKlineContextFromMainWindow()); });
}
