#pragma once
// The four process-wide store locks, taken by index for the life of a block:
// 0 bar series, 1 Ostrel series, 2 quotes and ticks, 3 index/sector/composite series.
// Two at once are taken in rising index order (a lock already held may be taken again at any
// time). A function that must run under lock N says so and starts with VT_ASSERT_LOCK_HELD(N).
// The sanitizer build checks both rules (platform/ThreadChecks.h).
#include "platform/ThreadChecks.h"

#include <mutex>

void InitGlobalLocks();
void DeleteGlobalLocks();
bool GlobalLocksInitialised();
// The lock at index 0..3; no range check (the callers pass constants).
std::recursive_mutex &GlobalLockAt(int index);

#ifdef VT_THREAD_CHECKS
// Whether the calling thread holds lock `index` (through TScopedLock).
bool GlobalLockHeld(int index);
void NoteGlobalLockTaking(int index, const vt::SourcePlace &where);
void NoteGlobalLockReleased(int index);
#define VT_ASSERT_LOCK_HELD(index)                                                                                     \
    (GlobalLockHeld(index) ? void(0) : vt::threadRuleBroken("runs under lock " #index, vt::SourcePlace::current()))
#else
#define VT_ASSERT_LOCK_HELD(index) void(0)
#endif

class TScopedLock {
public:
#ifdef VT_THREAD_CHECKS
    explicit TScopedLock(int index, const vt::SourcePlace &where = vt::SourcePlace::current())
        : index_(index), lock_(GlobalLockAt(index))
    {
        NoteGlobalLockTaking(index, where);
        lock_.lock();
    }
    ~TScopedLock()
    {
        NoteGlobalLockReleased(index_);
        lock_.unlock();
    }
#else
    explicit TScopedLock(int index) : lock_(GlobalLockAt(index))
    {
        lock_.lock();
    }
    ~TScopedLock()
    {
        lock_.unlock();
    }
#endif
    TScopedLock(const TScopedLock &) = delete;
    TScopedLock &operator=(const TScopedLock &) = delete;

private:
#ifdef VT_THREAD_CHECKS
    int index_;
#endif
    std::recursive_mutex &lock_;
};
