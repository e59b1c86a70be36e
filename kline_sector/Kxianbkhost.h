#pragma once
// The sector K-line window's link to the main window, and its registration in the view factory.
#include "kline_sector/Kxianbk.h"

// The context of TFrm_KX_BK read from Form1 (an empty context without a main window).
TSectorKlineContext SectorKlineContextFromMainWindow();
// Registers "TFrm_KX_BK": the sector double-click, the side panel and the composite pages create it by name.
void RegisterSectorKlineViews();
