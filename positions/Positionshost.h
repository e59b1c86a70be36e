#pragma once
// How the terminal creates the position windows: the context read from the main window and the
// registration of the view classes with the shell's view factory.
#include "positions/Positionscontext.h"

// The context of a window in the running terminal, read from Form1.
TPositionsContext PositionsContextFromMainWindow();

// Registers TFrm_BBCC, TFrm_CC_JH, TFrm_CC_JH2, TFrm_CC_JH3 and TFrm_XW_JH with the view
// factory; app/main.cpp calls it before the main window exists.
void RegisterPositionsViews();
