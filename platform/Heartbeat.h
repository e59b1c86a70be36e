#pragma once
// A worker's heartbeat: stamped on a monotonic clock for ages, with the wall-clock text
// "yyyy-mm-dd hh:mm:ss" kept for display. Safe to stamp and read from any thread.
#include <atomic>
#include <cstdint>
#include <string>

class THeartbeat {
public:
    void Stamp();
    // Milliseconds since the last stamp; -1 when never stamped.
    int64_t AgeMs() const;
    bool Stamped() const { return monoMs_.load() != 0; }
    // Local time of the last stamp as "yyyy-mm-dd hh:mm:ss"; empty when never stamped.
    std::string Text() const;
    void Reset();

private:
    std::atomic<int64_t> monoMs_{0};
    std::atomic<int64_t> wallSecs_{0};
};

// Monotonic milliseconds (steady clock), never 0.
int64_t MonotonicMs();
// Current local time as "yyyy-mm-dd hh:mm:ss".
std::string NowText();
