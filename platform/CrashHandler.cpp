/*
 * Logs a fatal signal as one line and then lets the signal end the process. installCrashHandler
 * must run first: it fills the static texts, log path and UTC offset that onFatalSignal later
 * reads. The line is put together in a stack buffer by the append functions, which allocate
 * nothing. crashMessage gives the same message text without a crash.
 */
#include "platform/CrashHandler.h"

#include "platform/ErrorLog.h"
#include "platform/Gbk.h"
#include "platform/SaveFile.h"

#include <fcntl.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

namespace vt {

namespace {
// Everything the handler needs is prepared here, before any crash.
char logPath[4096];
char prefixGbk[64]; // "[SEH崩溃] 代码: 0x"
char middleGbk[64]; // ", 地址: 0x"
long utcOffsetSecs = 0;

void append(char *buf, size_t &n, size_t cap, const char *s, size_t len)
{
    // n is the length so far and stops at cap, so a long text is cut; no terminating zero is
    // written, and the length goes along separately.
    for (size_t i = 0; i < len && n < cap; ++i)
        buf[n++] = s[i];
}
void appendStr(char *buf, size_t &n, size_t cap, const char *s)
{
    append(buf, n, cap, s, std::strlen(s));
}
void appendDec(char *buf, size_t &n, size_t cap, long v, int width)
{
    char t[24];
    int k = 0;
    // Digits come out last first, are padded with zeros to width and then copied in reverse: 7
    // with width 2 gives "07". v must not be negative.
    do {
        t[k++] = char('0' + v % 10);
        v /= 10;
    } while (v > 0 && k < 20);
    while (k < width)
        t[k++] = '0';
    while (k > 0 && n < cap)
        buf[n++] = t[--k];
}
void appendHex(char *buf, size_t &n, size_t cap, uint64_t v, int digits)
{
    static const char hex[] = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0 && n < cap; --i)
        buf[n++] = hex[(v >> (4 * i)) & 0xF];
}
// Civil date from days since 1970-01-01; pure arithmetic, safe in a signal handler.
void civil(long long z, long &y, long &m, long &d)
{
    // Moves day 0 to 1 March of year 0, so that a leap day is the last day of its year. Day 0 of
    // 1970 becomes 719468: era 4, year 369 of it, day 306, which comes out as 1 January.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    d = long(doy - (153 * mp + 2) / 5 + 1);
    m = long(mp < 10 ? mp + 3 : mp - 9);
    // January and February close a year that began in March, so they belong to the next calendar
    // year: 369 + 1600 + 1 = 1970.
    y = long(yoe + era * 400 + (m <= 2));
}

size_t buildMessage(char *buf, size_t cap, uint32_t code, const void *address)
{
    size_t n = 0;
    appendStr(buf, n, cap, prefixGbk);
    appendHex(buf, n, cap, code, 8);
    appendStr(buf, n, cap, middleGbk);
    appendHex(buf, n, cap, reinterpret_cast<uintptr_t>(address), int(sizeof(void *) * 2));
    return n;
}

void prepareTexts()
{
    const std::string prefix = gbk("[SEH崩溃] 代码: 0x");
    const std::string middle = gbk(", 地址: 0x");
    // Copying one byte less than the size keeps the last byte of the static array zero, so the
    // text stays terminated even when cut.
    std::strncpy(prefixGbk, prefix.c_str(), sizeof prefixGbk - 1);
    std::strncpy(middleGbk, middle.c_str(), sizeof middleGbk - 1);
}

void onFatalSignal(int sig, siginfo_t *info, void *ctx)
{
    const void *address = info ? info->si_addr : nullptr;
#if defined(__x86_64__)
    // The instruction pointer at the signal replaces si_addr, which for a memory fault is the
    // address accessed. On other processors si_addr stays.
    if (ctx)
        address = reinterpret_cast<const void *>(static_cast<ucontext_t *>(ctx)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    if (ctx)
        address = reinterpret_cast<const void *>(static_cast<ucontext_t *>(ctx)->uc_mcontext.pc);
#endif
    char line[512];
    size_t n = 0;
    const size_t cap = sizeof line;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Uses the offset stored at installation, so no time zone lookup is needed inside the handler.
    const long long local = (long long)ts.tv_sec + utcOffsetSecs;
    long long days = local / 86400;
    long long secs = local % 86400;
    // The remainder of a negative time is negative; borrowing a day brings it into 0 .. 86399.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    long y, mo, d;
    civil(days, y, mo, d);
    appendStr(line, n, cap, "(");
    appendDec(line, n, cap, y, 4);
    appendStr(line, n, cap, "-");
    appendDec(line, n, cap, mo, 2);
    appendStr(line, n, cap, "-");
    appendDec(line, n, cap, d, 2);
    appendStr(line, n, cap, " ");
    appendDec(line, n, cap, long(secs / 3600), 2);
    appendStr(line, n, cap, ":");
    appendDec(line, n, cap, long(secs / 60 % 60), 2);
    appendStr(line, n, cap, ":");
    appendDec(line, n, cap, long(secs % 60), 2);
    appendStr(line, n, cap, "): ");
    // buildMessage counts from zero in the room that is left, so its length is added to n.
    n += buildMessage(line + n, cap - n, crashCodeOfSignal(sig), address);
    appendStr(line, n, cap, "\r\n");
    const int fd = openForAppendMakingFolder(logPath);
    if (fd >= 0) {
        ssize_t w = ::write(fd, line, n);
        (void)w;
        ::close(fd);
    }
    // End the way the signal would have ended us, with no dialog.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    // The signal is blocked while its handler runs, so the raise takes effect as the handler
    // returns, and the parent process sees a death by that signal.
    raise(sig);
}
} // namespace

uint32_t crashCodeOfSignal(int sig)
{
    switch (sig) {
    case SIGSEGV: return 0xC0000005u;
    case SIGILL: return 0xC000001Du;
    case SIGFPE: return 0xC0000094u;
    case SIGBUS: return 0xC0000006u;
    case SIGABRT: return 0x40000015u;
    // Other signals keep their number in the low bits: 15 gives 0xE000000F.
    default: return 0xE0000000u | uint32_t(sig);
    }
}

std::string crashMessage(uint32_t code, const void *address)
{
    // Fills the texts itself, so it also works before installCrashHandler has run.
    prepareTexts();
    char buf[256];
    const size_t n = buildMessage(buf, sizeof buf, code, address);
    return std::string(buf, n);
}

void installCrashHandler()
{
    prepareTexts();
    std::string path = errorLogPath();
    // A relative path is fixed to the present working directory, as the process may have changed
    // it by the time of a crash.
    if (!path.empty() && path[0] != '/') {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd))
            path = std::string(cwd) + "/" + path;
    }
    std::strncpy(logPath, path.c_str(), sizeof logPath - 1);
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    utcOffsetSecs = tm.tm_gmtoff;
    // Runs on its own stack so that a stack overflow can still be logged.
    static char altStack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    sigaltstack(&ss, nullptr);
    struct sigaction sa {};
    sa.sa_sigaction = onFatalSignal;
    // SA_ONSTACK makes the handler use the stack registered above, which sigaltstack sets for the
    // calling thread. SA_RESETHAND restores the default action on entry, so a repeat of the same
    // signal does not enter the handler again.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(sig, &sa, nullptr);
}

} // namespace vt
