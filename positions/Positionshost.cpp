#include "positions/Positionshost.h"

#include "positions/Bbcc.h"
#include "positions/Ccmini.h"
#include "positions/Ccmini2.h"
#include "positions/Ccmini3.h"
#include "positions/Xwmini.h"
#include "shell/Main.h"
#include "shell/ViewFactory.h"

TPositionsContext PositionsContextFromMainWindow()
{
    TPositionsContext c;
    TForm1 *f = Form1;
    if (!f)
        return c;
    c.data = f;
    c.theme = &f->ThemeColors;
    c.isShown = [f](const std::string &name) { return f->IsFormShown(std::string_view(name)); };
    c.removeShown = [f](const std::string &name) { f->RemoveShownForm(name); };
    c.registerOpen = [f](QWidget *w) { f->RegisterOpenForm(w); };
    c.unregisterOpen = [f](QWidget *w) { f->UnregisterOpenForm(w); };
    c.isOpen = [f](const QWidget *w) { return f->OpenForms.Contains(w); };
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
