#include "common/Scopedlock.h"

#include <atomic>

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
