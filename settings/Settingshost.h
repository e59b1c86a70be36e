#pragma once
// The settings dialogs in the view factory: TFrm_Set, TFrm_SetIcon, TFrm_Tool, TFrm_Set_PZ and
// TFrm_ZBZ. Each opening makes a new modeless dialog that frees itself when closed.
void RegisterSettingsViews();
