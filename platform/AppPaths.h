#pragma once
// Where the program lives and where its settings are kept.
#include <QString>

namespace vt {

// Full path of the running executable (from /proc/self/exe).
QString programPath();
// Folder of the executable, ending with "/".
QString programFolder();
// The settings folder: programFolder() + "cfg/", fixed once per process (tests may override).
QString settingsFolder();
// Points the settings folder elsewhere (tests, or a deployment that keeps cfg apart); must end with "/".
void setSettingsFolder(const QString &folder);

} // namespace vt
