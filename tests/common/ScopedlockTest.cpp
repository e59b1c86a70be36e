#include "common/Scopedlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

TEST(Scopedlock, InitAndDeleteAreIdempotent)
{
    DeleteGlobalLocks();
    EXPECT_FALSE(GlobalLocksInitialised());
    InitGlobalLocks();
    InitGlobalLocks();
    EXPECT_TRUE(GlobalLocksInitialised());
    DeleteGlobalLocks();
    DeleteGlobalLocks();
    EXPECT_FALSE(GlobalLocksInitialised());
}

TEST(Scopedlock, ReentrantForHolderAndFreedAfterBothGuards)
{
    InitGlobalLocks();
    std::promise<void> outerDone;
    {
        TScopedLock outer(0);
        {
            TScopedLock inner(0); // the holder goes on at once
        }
        // Another thread cannot take lock 0 while the outer guard lives.
        auto other = std::async(std::launch::async, [] { return GlobalLockAt(0).try_lock(); });
        const bool took = other.get();
        EXPECT_FALSE(took);
    }
    auto other = std::async(std::launch::async, [] {
        const bool ok = GlobalLockAt(0).try_lock();
        if (ok)
            GlobalLockAt(0).unlock();
        return ok;
    });
    EXPECT_TRUE(other.get());
}

TEST(Scopedlock, ExceptionReleasesLock)
{
    try {
        TScopedLock guard(1);
        throw std::runtime_error("parse failed");
    } catch (const std::runtime_error &) {
        auto other = std::async(std::launch::async, [] {
            const bool ok = GlobalLockAt(1).try_lock();
            if (ok)
                GlobalLockAt(1).unlock();
            return ok;
        });
        EXPECT_TRUE(other.get());
    }
}

TEST(Scopedlock, SecondThreadWaitsForFirstGuard)
{
    std::atomic<int> inside{0}, maxInside{0};
    auto work = [&] {
        for (int i = 0; i < 200; ++i) {
            TScopedLock guard(2);
            const int n = ++inside;
            int m = maxInside.load();
            while (n > m && !maxInside.compare_exchange_weak(m, n)) {
            }
            --inside;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(maxInside.load(), 1);
}
