#pragma once
// Replaces the unhandled-exception filter: on a fatal signal one line
// "[SEH崩溃] 代码: 0x%08X, 地址: 0x%p" goes to the error log (only async-signal-safe calls),
// then the process ends by the signal's default action, without any dialog. The handler writes
// that line itself (the log's writer allocates), from texts made GBK at install, and makes the
// log's folder when it is missing, as the writer does.
// Codes follow the platform's exception codes: SIGSEGV 0xC0000005, SIGILL 0xC000001D,
// SIGFPE 0xC0000094, SIGBUS 0xC0000006, SIGABRT 0x40000015.
#include <cstdint>
#include <string>

namespace vt {

// Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT. The log path is fixed
// to the absolute path of errorLogPath() at this moment.
void installCrashHandler();
// The line's message part (without the date prefix), as the handler writes it; for tests.
std::string crashMessage(uint32_t code, const void *address);
uint32_t crashCodeOfSignal(int sig);

} // namespace vt
