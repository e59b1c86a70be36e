#include "common/Scopedlock.h"

#include <atomic>
#include <cstdio>

namespace {
// The locks live for the whole process: a thread that outlives DeleteGlobalLocks never
// touches freed memory. The flag keeps the init/delete bookkeeping of the entry routine.
std::recursive_mutex globalLocks[4];
std::atomic<bool> initialised{false};
} // namespace

void InitGlobalLocks()
{
    initialised.store(true);
}

void DeleteGlobalLocks()
{
    initialised.store(false);
}

bool GlobalLocksInitialised()
{
    return initialised.load();
}

std::recursive_mutex &GlobalLockAt(int index)
{
    return globalLocks[index];
}

#ifdef VT_THREAD_CHECKS
namespace {
// How often this thread holds each lock (they are recursive).
thread_local int heldCount[4];
} // namespace

bool GlobalLockHeld(int index)
{
    return heldCount[index] > 0;
}

void NoteGlobalLockTaking(int index, const vt::SourcePlace &where)
{
    // Taken again it cannot wait; else it waits, and must not while this thread holds a higher
    // one (another thread that holds it and waits for the higher one would wait for ever).
    if (heldCount[index] == 0)
        for (int higher = index + 1; higher < 4; ++higher)
            if (heldCount[higher] > 0) {
                char rule[96];
                std::snprintf(rule, sizeof rule,
                              "takes lock %d while it holds lock %d (locks are taken in rising order)", index, higher);
                vt::threadRuleBroken(rule, where);
            }
    ++heldCount[index];
}

void NoteGlobalLockReleased(int index)
{
    --heldCount[index];
}
#endif
