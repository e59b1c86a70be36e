/*
 * Exercises the numbered global locks and their scope guard: set-up and tear-down, re-entry by the
 * holder, release when a scope ends or throws, and exclusion between threads. Whether a lock is
 * free is asked with try_lock on a second thread, because the holder could take its own lock again
 * and would learn nothing. With VT_THREAD_CHECKS defined, further tests run small scenarios that
 * keep or break the lock-order, lock-held and GUI-thread rules, and expect the broken ones to end
 * the process.
 */
#include "common/Scopedlock.h"

#include "common/Commvcl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

// The first delete gives a known start whichever tests ran before; after that each call is made
// twice to show that the repeat changes nothing.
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
        // The inner guard is already gone here, so false shows that one release does not free a
        // lock taken twice. Waiting for the answer inside the block keeps outer alive during the
        // attempt.
        const bool took = other.get();
        EXPECT_FALSE(took);
    }
    auto other = std::async(std::launch::async, [] {
        const bool ok = GlobalLockAt(0).try_lock();
        // The thread that took the lock must give it back before it ends, or later users of lock 0
        // would wait for ever.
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
        // Unwinding destroys guard before the handler is entered, so the lock must already be free
        // here.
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
            // A failed exchange reloads m, so the loop ends once n is stored or a value at least
            // as high is there. Two threads inside together would give n = 2 and leave the maximum
            // at 2.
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

// The sanitizer build holds the code to the rules its comments state: a broken one ends the
// program at once, naming the rule.
#ifdef VT_THREAD_CHECKS
namespace {
void risingOrder()
{
    TScopedLock a(0), b(2), c(3);
}
void heldLockAgainBelowAHigherOne()
{
    TScopedLock a(1), b(3), c(1);
}
void lowerAfterHigher()
{
    TScopedLock a(2), b(1);
}
void lowerAfterAHigherOneReleased()
{
    {
        TScopedLock a(3);
    }
    TScopedLock b(0);
}
void underLockZeroHeld()
{
    TScopedLock a(0);
    VT_ASSERT_LOCK_HELD(0);
}
void underLockZeroNotHeld()
{
    TScopedLock a(1);
    VT_ASSERT_LOCK_HELD(0);
}
void underLockTwoHeldByAnotherThread()
{
    TScopedLock a(2);
    std::thread([] { VT_ASSERT_LOCK_HELD(2); }).join();
}
} // namespace

TEST(ScopedlockRules, ABrokenRuleEndsTheProgramNamingIt)
{
    // This style starts the test program afresh for each death check, so the child runs the test
    // from its beginning up to that check.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    InitGlobalLocks();
    struct Case {
        const char *what;
        void (*run)();
        const char *message; // null: the rule holds
    };
    const Case cases[] = {
        {"rising order", risingOrder, nullptr},
        {"a held lock taken again below a higher one", heldLockAgainBelowAHigherOne, nullptr},
        {"a lower lock after a higher one", lowerAfterHigher, "takes lock 1 while it holds lock 2"},
        {"a lower lock after a higher one, released", lowerAfterAHigherOneReleased, nullptr},
        {"under lock 0, held", underLockZeroHeld, nullptr},
        {"under lock 0, not held", underLockZeroNotHeld, "runs under lock 0"},
        {"under lock 2, held by another thread", underLockTwoHeldByAnotherThread, "runs under lock 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.message)
            EXPECT_DEATH(c.run(), c.message);
        else
            c.run();
    }
}

TEST(ScopedlockRules, AGuiThreadFunctionOnAWorkerEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_GT(GetDpiScale(), 0); // the test's own thread is the application's
    EXPECT_DEATH(std::thread([] { GetDpiScale(); }).join(), "GetDpiScale.* runs on the GUI thread only");
}
#endif
