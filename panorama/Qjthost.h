#pragma once
// How the terminal creates the panorama: its context read from the main window and the
// registration of the view class with the shell's view factory.
#include "panorama/Qjt.h"

// The context of the panorama in the running terminal, read from Form1.
TQjtContext QjtContextFromMainWindow();

// Registers "TFrm_QJT" with the view factory; app/main.cpp calls it before the main window exists.
void RegisterPanoramaViews();
