#pragma once
// Registers "TFrm_BB", "TFrm_BBZJ" and "TFrm_K_JH" with the view factory; app/main.cpp calls it
// before the main window exists.
void RegisterTableViews();
