/*
 * Writes timing marks to standard error, measured from one start time that all threads share.
 */
#include "platform/Trace.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <pthread.h>

namespace vt {

namespace {

double clockMs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

std::atomic<double> firstMark{0};

} // namespace

bool traceEnabled()
{
    // Read once, at the first call; later changes to the variable have no effect.
    static const bool on = std::getenv("VT_TRACE") != nullptr;
    return on;
}

void traceMark(const char *what)
{
    if (!traceEnabled())
        return;
    const double now = clockMs(CLOCK_MONOTONIC);
    double first = 0;
    // Only one thread swaps 0 for its time and prints +0.0; the others load that value.
    firstMark.compare_exchange_strong(first, now);
    first = firstMark.load();
    char thread[16] = "?";
    pthread_getname_np(pthread_self(), thread, sizeof thread);
    // One write per line, so marks of several threads do not interleave.
    char line[256];
    const int n = std::snprintf(line, sizeof line, "[trace] %.1f +%.1f cpu=%.1f %s %s\n", now, now - first,
                                clockMs(CLOCK_THREAD_CPUTIME_ID), thread, what);
    // snprintf returns the untruncated length: at 300, the 255 characters stored are written,
    // without the newline.
    if (n > 0)
        std::fwrite(line, 1, size_t(n) < sizeof line ? size_t(n) : sizeof line - 1, stderr);
}

} // namespace vt
