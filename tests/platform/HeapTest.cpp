#include "platform/Heap.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QObject>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

double residentMiB()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Blocks written through, so every page is resident.
std::vector<char *> touchedBlocks(int count, size_t bytes)
{
    std::vector<char *> blocks;
    for (int i = 0; i < count; ++i) {
        auto *b = static_cast<char *>(std::malloc(bytes));
        std::memset(b, i + 1, bytes);
        blocks.push_back(b);
    }
    return blocks;
}

// Polls a condition the trimming thread makes true (no time is asserted on, only an end to waiting).
template <class F>
bool eventually(F &&done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace

// Freed memory stays with the program for the next pass, and the trim gives it back: both with
// the program's own allocator settings and under the sanitizers' allocator.
TEST(Heap, FreedMemoryIsKeptUntilTheTrimGivesItBack)
{
    vt::tuneHeap();
    constexpr int kBlocks = 48;
    constexpr size_t kBlock = size_t(1) << 20;
    std::vector<char *> blocks = touchedBlocks(kBlocks, kBlock);
    // A block still in use above the freed ones, so that they are not simply the heap's top.
    std::unique_ptr<char[]> guard(new char[4096]);
    std::memset(guard.get(), 7, 4096);
    const double full = residentMiB();
    for (char *b : blocks)
        std::free(b);
    const double freed = residentMiB();
    EXPECT_GT(freed, full - 16) << "the freed blocks were returned at once instead of kept for reuse";
    vt::trimHeap();
    const double trimmed = residentMiB();
    EXPECT_LT(trimmed, full - 32) << "resident " << full << " MiB before the free, " << trimmed << " after the trim";
    EXPECT_EQ(guard[4095], 7);

    // The heap works on after a trim, and the busy mark changes nothing that is in use.
    blocks = touchedBlocks(8, kBlock);
    vt::markHeapBusy();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(blocks[size_t(i)][kBlock - 1], char(i + 1));
        std::free(blocks[size_t(i)]);
    }
}

// One trim per pause in the input: none again while no input comes, another after the next pause.
TEST(Heap, IdleTrimRunsOncePerPauseInTheInput)
{
    vt::IdleHeapTrim trim(200);
    ASSERT_TRUE(eventually([&] { return trim.trims() >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(trim.trims(), 1);

    QObject target;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&target, &key);
    EXPECT_TRUE(eventually([&] { return trim.trims() >= 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(trim.trims(), 2);
}

// A trim asked for (the end of the sign-in's loads) runs on the trim's thread without a pause.
TEST(Heap, ARequestedTrimRunsWithoutAPause)
{
    vt::IdleHeapTrim::requestTrim(); // no trim made: nothing to ask, nothing happens
    vt::IdleHeapTrim trim(3'600'000);
    vt::IdleHeapTrim::requestTrim();
    EXPECT_TRUE(eventually([&] { return trim.trims() >= 1; }));
}
