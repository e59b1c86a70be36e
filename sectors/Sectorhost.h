#pragma once
// How the terminal creates the sector views: the context read from the main window and the
// registration of the view classes with the shell's view factory.
#include "sectors/Sectorcontext.h"

#include <string>

// The context of a view in the running terminal, read from Form1.
TSectorContext SectorContextFromMainWindow();

// Registers "TFrm_BK_QS", "TFrm_DP_QS", "TFrm_BKTJBar", "TFrm_BL" and the "板块分析" page
// "TFrm_BKFX"; app/main.cpp calls it before the main window exists.
void RegisterSectorViews();

class TFrm_BL;
// The floating divergence window of a drill-down ("Frm_BL_QJT", for example from a panorama
// cell): one window, pointed at the new code on every call instead of a new window per call;
// after the user closed it, the next call builds a new one. GUI thread.
TFrm_BL *OpenDivergenceWindow(const std::string &code, const std::string &period, int visibleBars);
