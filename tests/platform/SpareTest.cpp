#include "platform/Spare.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Pass {
    std::vector<int> cells;
};

TEST(Spare, TakenOnlyFromItsOnlyHolderAndAlwaysLetGo)
{
    auto alone = std::make_shared<Pass>();
    const Pass *object = alone.get();
    std::shared_ptr<Pass> taken = vt::takeSpare(alone);
    EXPECT_EQ(taken.get(), object);
    EXPECT_FALSE(alone);

    auto shared = std::make_shared<Pass>(Pass{{7, 7}});
    std::shared_ptr<Pass> shown = shared; // still on screen
    EXPECT_FALSE(vt::takeSpare(shared));
    EXPECT_FALSE(shared) << "the worker lets a held spare go; its last holder frees it";
    EXPECT_EQ(shown.use_count(), 1);
    EXPECT_EQ(shown->cells, (std::vector<int>{7, 7}));

    std::shared_ptr<Pass> none;
    EXPECT_FALSE(vt::takeSpare(none));
}

// A worker publishes passes and rewrites its spare in place; readers on other threads take the
// pass on show and check that it does not change while they hold it. A spare taken while a
// reader still held it would show them a pass half rewritten.
TEST(Spare, APassIsNeverRewrittenWhileAnotherThreadReadsIt)
{
    constexpr int kCells = 256;
    constexpr int kPasses = 20000;
    std::mutex shownLock;
    std::shared_ptr<const Pass> shown;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<long> reads{0};

    auto reader = [&] {
        while (!done.load()) {
            std::shared_ptr<const Pass> held;
            {
                std::lock_guard lock(shownLock);
                held = shown;
            }
            if (!held)
                continue;
            const int first = held->cells.front();
            for (int round = 0; round < 2; ++round) {
                for (int v : held->cells)
                    if (v != first)
                        torn.fetch_add(1);
                std::this_thread::yield();
            }
            reads.fetch_add(1);
        }
    };
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i)
        readers.emplace_back(reader);

    std::shared_ptr<Pass> last, spare;
    int recycled = 0;
    for (int n = 1; n <= kPasses; ++n) {
        std::shared_ptr<Pass> next = vt::takeSpare(spare);
        if (next)
            ++recycled;
        else
            next = std::make_shared<Pass>();
        next->cells.assign(kCells, n);
        {
            std::lock_guard lock(shownLock);
            shown = next;
        }
        spare = std::move(last);
        last = std::move(next);
    }
    done.store(true);
    for (std::thread &t : readers)
        t.join();
    {
        std::lock_guard lock(shownLock);
        shown.reset();
    }

    EXPECT_EQ(torn.load(), 0) << "a pass changed under a reader (" << recycled << " recycled, " << reads.load() << " reads)";
    // Every reader has let go: the spare is the worker's alone again.
    EXPECT_TRUE(vt::takeSpare(spare));
}

} // namespace
