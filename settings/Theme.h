#pragma once
// The four colour themes: reading a theme file into the main window's TThemeColors record,
// colouring the main window from it, and switching themes with the broadcast to every open view.
#include "shell/ThemeColors.h"

#include <QColor>
#include <string>
#include <string_view>
#include <vector>

class QTabWidget;
class TForm1;

// One theme of the theme menu: its name (also the file stem), the value stored in "config"
// [main_theme] theme, and the menu item's object name.
struct TThemeChoice {
    const char *name;  // "dark_theme"
    const char *value; // "dark"
    const char *item;  // "N_BlackTheme"
};
const std::vector<TThemeChoice> &ThemeChoices();

// Reads the theme file path ("cfg//dark_theme.ini", relative to the program's folder; the
// settings folder stands for "cfg//"). A missing file reads the copy built into the program,
// so a theme always has its colours. A value that does not convert is logged and that key takes
// its default; its key is appended to badKeys when given.
TThemeColors LoadThemeColors(const std::string &path, std::vector<std::string> *badKeys = nullptr);

// Colours the main window's own bars, panels and page controls from its record.
void ApplyMainTheme(TForm1 &form);
void ApplyPageControlTheme(TForm1 &form, QTabWidget *control);

// The theme menu: loads the theme's file, and only when every value in it converts replaces
// the record, the name and the check mark, stores the choice, colours the main window and calls
// every open view's ApplyTheme once. False (nothing changed, the fault logged) otherwise.
bool SwitchTheme(TForm1 &form, const std::string &themeName);

// The colours of the theme shown before the last switch to another theme (none before the
// first), kept so a check can tell a colour left behind by a view that did not recolour.
const TThemeColors *PreviousThemeColors();

// Plugs the three theme steps into the main window's hooks.
void InstallThemeHooks(TForm1 &form);
