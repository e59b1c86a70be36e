/*
 * Maps three class names to lambdas that make the matching table or chart window.
 */
#include "tables/Tableshost.h"

#include "kline/Kxianhost.h"
#include "shell/ViewFactory.h"
#include "tables/Bb.h"
#include "tables/Bbzj.h"
#include "tables/Kmini.h"

void RegisterTableViews()
{
    // The context is fetched inside the lambda, when a view is made, since registration runs
    // before the main window exists.
    vt::registerView(QStringLiteral("TFrm_BB"), [] { return new TFrm_BB(KlineContextFromMainWindow()); });
    vt::registerView(QStringLiteral("TFrm_BBZJ"), [] { return new TFrm_BBZJ(KlineContextFromMainWindow()); });
    vt::registerView(QStringLiteral("TFrm_K_JH"), [] { return new TFrm_K_JH(KlineContextFromMainWindow()); });
}
