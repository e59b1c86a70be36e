/*
 * Registers a creator for each settings dialog under its class name; a creator builds a new dialog
 * without a parent each time it is called, so no instance is shared between openings.
 */
#include "settings/Settingshost.h"

#include "settings/Set.h"
#include "settings/Seticon.h"
#include "settings/Setpz.h"
#include "settings/Settool.h"
#include "settings/Setzbz.h"
#include "shell/ViewFactory.h"

void RegisterSettingsViews()
{
    vt::registerView(QStringLiteral("TFrm_Set"), [] { return new TFrm_Set; });
    vt::registerView(QStringLiteral("TFrm_SetIcon"), [] { return new TFrm_SetIcon; });
    vt::registerView(QStringLiteral("TFrm_Tool"), [] { return new TFrm_Tool; });
    vt::registerView(QStringLiteral("TFrm_Set_PZ"), [] { return new TFrm_Set_PZ; });
    vt::registerView(QStringLiteral("TFrm_ZBZ"), [] { return new TFrm_ZBZ; });
}
