#pragma once
// Processes of this user whose executable is this same program file (from /proc), and the
// end-everything used by closing, restart and a failed session check.
#include <vector>

#include <sys/types.h>

namespace vt {

// Ids of the running processes of this user whose executable is this program's file (own id included).
std::vector<pid_t> processesOfThisProgram();
// Kills the other such processes, then ends this one with exitCode; does not return.
[[noreturn]] void terminateProgramInstances(int exitCode = 9);

} // namespace vt
