#pragma once
// What the settings dialogs share: their borderless frame in the theme's colours, message and
// question boxes through the main window's hooks, and several keys of a settings file in one save.
#include <QString>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QWidget;
struct TTitledParts;

namespace settingsui {

// The titled borderless frame of a settings dialog (freed when closed), coloured from the
// main window's theme record when there is one.
void SetUpDialog(QWidget *dialog, TTitledParts &parts, const QString &title, int width, int height);

// A plain message box (the main window's Message hook when set).
void Inform(QWidget *parent, const QString &text);
// OK / Cancel question on top (the main window's Confirm hook when set); true for OK.
bool Ask(QWidget *parent, const QString &text, const QString &caption);

// Writes the keys into section of the settings file fileName (beside the program, "config" ->
// cfg/config.ini) in one load and one atomic save; false, with the old file kept, when the file
// cannot be read or saved.
bool WriteSettingsKeys(std::string_view fileName, std::string_view section,
                       const std::vector<std::pair<std::string, std::string>> &keys);

// A stored number read leniently: the decimal number the text begins with, truncated; def
// when it holds none.
int LenientInt(std::string_view text, int def);

} // namespace settingsui
