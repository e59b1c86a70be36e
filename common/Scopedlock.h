#pragma once
// The four process-wide store locks, taken by index for the life of a block:
// 0 bar series, 1 Ostrel series, 2 quotes and ticks, 3 index/sector/composite series.
// Two at once are taken in rising index order.
#include <mutex>

void InitGlobalLocks();
void DeleteGlobalLocks();
bool GlobalLocksInitialised();
// The lock at index 0..3; no range check (the callers pass constants).
std::recursive_mutex &GlobalLockAt(int index);

class TScopedLock {
public:
    explicit TScopedLock(int index) : lock_(GlobalLockAt(index)) { lock_.lock(); }
    ~TScopedLock() { lock_.unlock(); }
    TScopedLock(const TScopedLock &) = delete;
    TScopedLock &operator=(const TScopedLock &) = delete;

private:
    std::recursive_mutex &lock_;
};
