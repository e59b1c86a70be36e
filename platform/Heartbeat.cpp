/*
 * Stores each stamp as wall-clock seconds for Text and monotonic milliseconds for AgeMs, with a
 * zero monoMs_ meaning never stamped to both.
 */
#include "platform/Heartbeat.h"

#include <chrono>
#include <ctime>

int64_t MonotonicMs()
{
    using namespace std::chrono;
    // The added 1 keeps 0 free for that mark and cancels out in AgeMs.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() + 1;
}

static std::string localText(int64_t secs)
{
    std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

std::string NowText()
{
    return localText(std::time(nullptr));
}

void THeartbeat::Stamp()
{
    // Stored first, so whoever sees the first stamp's monoMs_ also finds its wall time.
    wallSecs_.store(std::time(nullptr));
    monoMs_.store(MonotonicMs());
}

int64_t THeartbeat::AgeMs() const
{
    // Read before the clock, so a stamp landing in between cannot make the age negative.
    const int64_t m = monoMs_.load();
    return m == 0 ? -1 : MonotonicMs() - m;
}

std::string THeartbeat::Text() const
{
    return Stamped() ? localText(wallSecs_.load()) : std::string();
}

void THeartbeat::Reset()
{
    monoMs_.store(0);
    wallSecs_.store(0);
}
