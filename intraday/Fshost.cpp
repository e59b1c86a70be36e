#include "intraday/Fshost.h"

#include "common/Codetable.h"
#include "intraday/Fs.h"
#include "intraday/Fsmini.h"
#include "shell/Main.h"
#include "shell/ViewFactory.h"

TIntradayContext IntradayContextFromMainWindow()
{
    TIntradayContext c;
    TForm1 *f = Form1;
    if (!f)
        return c;
    c.data = f;
    c.theme = &f->ThemeColors;
    c.isShown = [f](const std::string &name) { return f->IsFormShown(std::string_view(name)); };
    c.registerOpen = [f](QWidget *w) { f->RegisterOpenForm(w); };
    c.unregisterOpen = [f](QWidget *w) { f->UnregisterOpenForm(w); };
    c.defaultCode = LookupText(f->MainCodeByProduct, "rb");
    return c;
}

void RegisterIntradayViews()
{
    vt::registerView(QStringLiteral("TFrm_FS"), [] { return new TFrm_FS(IntradayContextFromMainWindow()); });
    vt::registerView(QStringLiteral("TFrm_FS_JH"), [] { return new TFrm_FS_JH(IntradayContextFromMainWindow()); });
}
