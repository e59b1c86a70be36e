#pragma once
// How the terminal creates intraday windows: the context read from the main window and the
// registration of both classes with the shell's view factory.
#include "intraday/Fsview.h"

// The context of a window in the running terminal, read from Form1.
TIntradayContext IntradayContextFromMainWindow();

// Registers "TFrm_FS" and "TFrm_FS_JH"; app/main.cpp calls it before the main window exists.
void RegisterIntradayViews();
