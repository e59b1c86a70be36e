#pragma once
// Registers "TFrm_Side", "TFrm_PopZH", "TFrm_YM", "TFrm_TC" and "TFrm_MN" with the view factory;
// app/main.cpp calls it before the main window exists.
void RegisterSideViews();
