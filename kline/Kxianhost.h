#pragma once
// How the terminal creates K-line windows: the context read from the main window and the
// registration of the view class with the shell's view factory.
#include "kline/Kxian.h"

// The context of a window in the running terminal, read from Form1.
TKlineContext KlineContextFromMainWindow();

// Registers "TFrm_KX" with the view factory; app/main.cpp calls it before the main window exists.
void RegisterKlineViews();
