/*
 * Finds the caller's own running copies of this program by walking /proc and matching each exe
 * link by device and inode, or by resolved path when either stat fails. The terminating function
 * kills from that list and leaves through _exit, so no atexit handlers or static destructors run.
 */
#include "platform/Processes.h"

#include "platform/AppPaths.h"

#include <QDir>
#include <QFileInfo>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vt {

std::vector<pid_t> processesOfThisProgram()
{
    std::vector<pid_t> out;
    const QString self = programPath();
    // An unresolvable exe link yields an empty canonical path, which would equal an empty self and
    // match a foreign process.
    if (self.isEmpty())
        return out;
    struct stat selfStat {};
    const bool haveSelfStat = ::stat(QFile::encodeName(self).constData(), &selfStat) == 0;
    const uid_t uid = ::getuid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &e : entries) {
        bool ok = false;
        const pid_t pid = pid_t(e.toInt(&ok));
        if (!ok)
            continue;
        // A process that ended since the listing fails this stat and is skipped.
        struct stat procStat {};
        const QByteArray procDir = QFile::encodeName(QStringLiteral("/proc/") + e);
        if (::stat(procDir.constData(), &procStat) != 0 || procStat.st_uid != uid)
            continue;
        // Compare the file itself (device and inode), so a path spelled otherwise still matches.
        struct stat exeStat {};
        const QByteArray exe = procDir + "/exe";
        if (haveSelfStat && ::stat(exe.constData(), &exeStat) == 0) {
            if (exeStat.st_dev == selfStat.st_dev && exeStat.st_ino == selfStat.st_ino)
                out.push_back(pid);
        } else if (QFileInfo(QString::fromLocal8Bit(exe)).canonicalFilePath() == self) {
            out.push_back(pid);
        }
    }
    return out;
}

void terminateProgramInstances(int exitCode)
{
    // The list includes this process; killing it would lose exitCode.
    const pid_t me = ::getpid();
    for (pid_t pid : processesOfThisProgram())
        if (pid != me)
            ::kill(pid, SIGKILL);
    ::_exit(exitCode);
}

} // namespace vt
