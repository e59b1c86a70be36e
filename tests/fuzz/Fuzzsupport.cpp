/*
 * Holds what the fuzz targets share at run time: the name-to-body map that static registrations
 * fill before main and the replay looks up, and a once-only process setup with a scratch folder
 * named by process id. A broken check prints its condition and aborts, which skips the exit
 * handlers and leaves that folder behind.
 */
#include "tests/fuzz/Fuzz.h"

#include "platform/AppPaths.h"
#include "platform/ErrorLog.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <unistd.h>

namespace vtfuzz {

void fail(const char *what, const char *file, int line)
{
    std::fprintf(stderr, "fuzz invariant broken: %s (%s:%d)\n", what, file, line);
    std::fflush(stderr);
    std::abort();
}

namespace {

std::map<std::string, Entry, std::less<>> &registry()
{
    // A local static is built on first use, so a registration in another source file can run
    // before this file's own statics. The transparent less lets a string_view be looked up without
    // building a string.
    static std::map<std::string, Entry, std::less<>> targets;
    return targets;
}

QString scratchRoot()
{
    return QDir::tempPath() + QStringLiteral("/vt-fuzz-%1/").arg(::getpid());
}

void removeScratch()
{
    QDir(scratchRoot()).removeRecursively();
}

} // namespace

Registration::Registration(const char *name, Entry entry)
{
    // emplace keeps the first entry if a name is registered twice.
    registry().emplace(name, entry);
}

Entry findTarget(std::string_view name)
{
    auto it = registry().find(name);
    return it == registry().end() ? nullptr : it->second;
}

std::vector<std::string> targetNames()
{
    std::vector<std::string> names;
    for (const auto &[name, entry] : registry())
        names.push_back(name);
    return names;
}

QString settingsFolder()
{
    return scratchRoot() + QStringLiteral("cfg/");
}

void setUpProcess()
{
    static const bool done = [] {
        // A reader that logs a bad line must not fill a disk while it is fed millions of them.
        vt::setErrorLogPath("/dev/null");
        if (!QDir().mkpath(settingsFolder()))
            fail("scratch folder", __FILE__, __LINE__);
        std::atexit(removeScratch);
        vt::setSettingsFolder(settingsFolder());
        if (!QCoreApplication::instance()) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
            // QApplication keeps references to argc and argv, so both must outlive this lambda.
            static int argc = 1;
            static char name[] = "vt-fuzz";
            static char *argv[] = {name, nullptr};
            new QApplication(argc, argv); // lives as long as the process
        }
        return true;
    }();
    (void)done;
}

void removeFile(const QString &path)
{
    QFile::remove(path);
}

} // namespace vtfuzz
