/*
 * Finds the executable's folder once per process and derives the settings folder from it, unless
 * an override is set.
 */
#include "platform/AppPaths.h"

#include <QFileInfo>

#include <mutex>

namespace vt {

QString programPath()
{
    static const QString path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return path;
}

QString programFolder()
{
    static const QString folder = [] {
        QString dir = QFileInfo(programPath()).absolutePath();
        if (!dir.endsWith(u'/'))
            dir += u'/';
        return dir;
    }();
    return folder;
}

namespace {
std::mutex settingsMutex;
QString &settingsOverride()
{
    static QString s;
    return s;
}
} // namespace

QString settingsFolder()
{
    // The lock covers the test and the copy returned, so a change cannot fall between them.
    std::lock_guard lock(settingsMutex);
    if (!settingsOverride().isEmpty())
        return settingsOverride();
    return programFolder() + QStringLiteral("cfg/");
}

void setSettingsFolder(const QString &folder)
{
    std::lock_guard lock(settingsMutex);
    settingsOverride() = folder;
    // Callers append file names directly, hence the slash. An empty folder brings the default
    // back.
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        settingsOverride() += u'/';
}

} // namespace vt
