#pragma once
// The theme broadcast's catch-up: the views on screen take a new theme at once, the hidden ones one
// per event-loop turn right after (or as they show, whichever comes first).
#include <functional>

class TForm1;

// True while hidden views still wait for the theme last broadcast.
bool ThemeCatchUpPending(const TForm1 &form);

// What a layer above the shell writes into the main window's own bars and colours from the record
// (the refresh's index quote in the status bar) follows a theme through this step: that layer sets
// it when it is wired, and the theme switch runs it once the main window has taken the new colours.
// An unset step leaves it out.
void SetMainThemeFollower(TForm1 &form, std::function<void(TForm1 &)> follow);
void FollowMainTheme(TForm1 &form);
