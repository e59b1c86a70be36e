#pragma once
// Ending the other running copies of this program: only processes of this user whose
// executable is this very file (same device and inode), never this process.
#include <sys/types.h>
#include <string>
#include <vector>

namespace vt {

// File name, without folder, of this program's executable; "" when it cannot be read.
std::string GetExeFileName();
// Process ids of the other copies, in ascending id order; `spare` is left out too.
std::vector<pid_t> OtherCopiesOfThisProgram(pid_t spare = 0);
// Kills each process and waits up to waitMs for it to end; true when at least one ended.
bool EndProcesses(const std::vector<pid_t> &pids, int waitMs);

} // namespace vt
