#pragma once
// What the program sets up around its main window before the sign-in: the application's names,
// style, fonts and translations, the view classes of the folders above the shell, and the layers
// plugged into the main window. The program entry and the sign-in bench call these same steps.
class TForm1;

namespace vt {

// Before the QApplication exists: the environment Qt reads as it starts (a user's own settings
// are kept).
void SetTerminalEnvironment();
// After the QApplication exists: names and version, the Fusion style, font substitutions and
// the Chinese standard buttons.
void SetUpTerminalApplication();
// The view classes of the folders above the shell; before any window exists.
void RegisterTerminalViews();
// The sign-in against the user database named by the user-database settings, the refresh
// threads and the theme steps. There is no way in without it.
void WireTerminal(TForm1 &form);

} // namespace vt
