/*
 * Lists the other running copies of this executable and kills a given list of processes one after
 * another, polling until each is gone; no state is kept between calls.
 */
#include "shell/ProcessControl.h"

#include "platform/AppPaths.h"
#include "platform/Processes.h"

#include <algorithm>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vt {

std::string GetExeFileName()
{
    const QString path = programPath();
    return path.isEmpty() ? std::string() : QFileInfo(path).fileName().toStdString();
}

std::vector<pid_t> OtherCopiesOfThisProgram(pid_t spare)
{
    std::vector<pid_t> out;
    const pid_t me = ::getpid();
    // The default spare of 0 matches no real process id, so then only this process is left out.
    for (pid_t pid : processesOfThisProgram())
        if (pid != me && pid != spare)
            out.push_back(pid);
    std::sort(out.begin(), out.end());
    return out;
}

bool EndProcesses(const std::vector<pid_t> &pids, int waitMs)
{
    bool anyEnded = false;
    for (pid_t pid : pids) {
        // A process that has already gone or may not be signalled is skipped and does not count as
        // ended.
        if (::kill(pid, SIGKILL) != 0)
            continue;
        // Each process gets its own deadline: three that linger with waitMs 500 block the caller
        // for about 1500 ms.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (std::chrono::steady_clock::now() < deadline) {
            // Gone (or a zombie awaiting its parent): /proc/<pid>/exe no longer resolves.
            if (::kill(pid, 0) != 0 && errno == ESRCH) {
                anyEnded = true;
                break;
            }
            // A zombie still answers signal 0, so without this second test the loop would run to
            // the deadline.
            struct stat exe {};
            if (::stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &exe) != 0) {
                anyEnded = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return anyEnded;
}

} // namespace vt
