#pragma once
// How the terminal creates the panorama: its context read from the main window, the rename
// dialog hook, and the registration of the view class with the shell's view factory.
#include "panorama/Qjt.h"

// The context of the panorama in the running terminal, read from Form1.
TQjtContext QjtContextFromMainWindow();

// The three-button rename dialog of a page save (1 rename, 2 keep the name, 0 cancel). Another
// layer sets it once its dialog exists; while it is unset the panorama asks with a plain input box.
void SetPanoramaRenameDialog(std::function<int(const QString &caption, const QString &prompt, QString &text,
                                               QWidget *owner)> dialog);

// Registers "TFrm_QJT" with the view factory; app/main.cpp calls it before the main window exists.
void RegisterPanoramaViews();
