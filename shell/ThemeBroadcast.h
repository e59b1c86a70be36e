#pragma once
// The theme broadcast's catch-up: the views on screen take a new theme at once, the hidden ones one
// per event-loop turn right after (or as they show, whichever comes first).
class TForm1;

// True while hidden views still wait for the theme last broadcast.
bool ThemeCatchUpPending(const TForm1 &form);
