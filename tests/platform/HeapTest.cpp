#include "platform/Heap.h"

#include <QCoreApplication>

#include <algorithm>
#include <QKeyEvent>
#include <QObject>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// A file of /proc read into a buffer on the stack: a FILE's block taken from the heap above the
// test's blocks would stay in the thread's cache and keep them from the heap's top.
std::string_view procFile(const char *path, char (&buf)[4096])
{
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0)
        return {};
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    return {buf, size_t(n > 0 ? n : 0)};
}

double residentMiB()
{
    char buf[4096];
    long pages = 0, resident = 0;
    const std::string_view text = procFile("/proc/self/statm", buf);
    buf[text.size()] = 0;
    if (std::sscanf(buf, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Blocks written through, so every page is resident.
std::vector<char *> touchedBlocks(int count, size_t bytes)
{
    std::vector<char *> blocks;
    blocks.reserve(size_t(count)); // below the blocks, so that freeing them frees the heap's top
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

// The program's allocator settings, once per process as in the program.
void tuneHeapOnce()
{
    static const bool tuned = [] {
        vt::tuneHeap();
        return true;
    }();
    (void)tuned;
}

// Mebibytes of one field of /proc/self/smaps_rollup ("AnonHugePages:"); the sanitizers' own heap
// has no large pages to measure.
[[maybe_unused]] double smapsMiB(std::string_view field)
{
    char buf[4096];
    const std::string_view text = procFile("/proc/self/smaps_rollup", buf);
    const size_t at = text.find(field);
    if (at == std::string_view::npos)
        return 0;
    buf[text.size()] = 0;
    return std::atof(buf + at + field.size()) / 1024.0;
}

} // namespace

// Freed memory stays with the program for the next pass, and the trim gives the heap's top back:
// both with the program's own allocator settings and under the sanitizers' allocator.
TEST(Heap, FreedMemoryIsKeptUntilTheTrimGivesItBack)
{
    tuneHeapOnce();
    constexpr int kBlocks = 48;
    constexpr size_t kBlock = size_t(1) << 20;
    std::vector<char *> blocks = touchedBlocks(kBlocks, kBlock);
    const double full = residentMiB();
    for (char *b : blocks)
        std::free(b);
    const double freed = residentMiB();
    EXPECT_GT(freed, full - 16) << "the freed blocks were returned at once instead of kept for reuse";
    vt::trimHeap();
    const double trimmed = residentMiB();
    EXPECT_LT(trimmed, full - 32) << "resident " << full << " MiB before the free, " << trimmed << " after the trim";

    // The heap works on after a trim.
    blocks = touchedBlocks(8, kBlock);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(blocks[size_t(i)][kBlock - 1], char(i + 1));
        std::free(blocks[size_t(i)]);
    }
}

// Blocks freed between blocks still in use keep their pages through a trim, and the large pages
// the blocks in use sit in stay whole: a trim that gave those pages back split every large page
// around them, and the live views' passes over the blocks left cost three times as much.
TEST(Heap, ATrimLeavesTheLargePagesOfTheBlocksInUseWhole)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator has no large-page heap";
#else
    tuneHeapOnce();
    vt::trimHeap(); // what earlier tests left at the top
    // Blocks of 1.5 MiB: every 2 MiB page of the run holds a block in use and a freed one.
    constexpr size_t kBlock = size_t(3) << 19;
    std::vector<char *> blocks = touchedBlocks(32, kBlock);
    for (size_t i = 0; i < blocks.size(); i += 2)
        std::free(blocks[i]);
    const double huge = smapsMiB("AnonHugePages:");
    if (huge < 24)
        GTEST_SKIP() << "this system gives the heap no large pages (" << huge << " MiB)";
    const double resident = residentMiB();
    vt::trimHeap();
    EXPECT_GT(smapsMiB("AnonHugePages:"), huge - 4) << "large pages split by the trim";
    EXPECT_GT(residentMiB(), resident - 4) << "pages of the free blocks inside the heap given back";
    for (size_t i = 1; i < blocks.size(); i += 2) {
        EXPECT_EQ(blocks[i][kBlock - 1], char(i + 1));
        std::free(blocks[i]);
    }
#endif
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

// While the work that said what it will take runs, those pages above the heap's top are faulted
// in beside it, and the blocks it takes from them meanwhile keep what it writes; before it says
// anything, and with no such work running, nothing is faulted in. The heap's free blocks below
// its top are taken first: work they can hold faults nothing in (a prefault made while the user
// typed would otherwise be paid for twice, the second time on top of the sign-in's peak).
TEST(Heap, FaultAheadTakesInWhatTheWorkSaysWhileItRuns)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps no heap top to fault in";
#else
    tuneHeapOnce();
    // What earlier tests left at the heap's top stays resident (the heap is never trimmed by
    // itself): pages faulted in there would be no new ones. The trim gives them back first.
    vt::trimHeap();
    constexpr size_t kMiB = size_t(1) << 20;
    vt::HeapFaultAhead::expect(512 * kMiB); // no work running: said to nobody
    {
        vt::HeapFaultAhead ahead;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(ahead.faulted(), 0u) << "nothing said yet";
        const double before = residentMiB();
        vt::HeapFaultAhead::expect(ahead.freeBelowTop() + 96 * kMiB);
        // The work allocates and writes beside the faulting.
        std::vector<char *> blocks = touchedBlocks(32, kMiB);
        ASSERT_TRUE(eventually([&] { return ahead.faulted() >= 96 * kMiB; })) << ahead.faulted();
        EXPECT_LT(ahead.faulted(), 100 * kMiB) << "no more than was said (and the large page it ends in)";
        EXPECT_GT(residentMiB(), before + 90) << "the pages said are resident";
        for (int i = 0; i < 32; ++i) {
            const char *b = blocks[size_t(i)];
            EXPECT_TRUE(b[0] == char(i + 1) && b[kMiB / 2] == char(i + 1) && b[kMiB - 1] == char(i + 1)) << i;
        }
        for (char *b : blocks)
            std::free(b);
    }
    // Free blocks below the top, held there by the last block, still in use, above them.
    std::vector<char *> blocks = touchedBlocks(65, kMiB);
    for (size_t i = 0; i + 1 < blocks.size(); ++i)
        std::free(blocks[i]);
    vt::HeapFaultAhead ahead;
    EXPECT_GE(ahead.freeBelowTop(), 64 * kMiB);
    vt::HeapFaultAhead::expect(32 * kMiB);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(ahead.faulted(), 0u) << "the free blocks below the top hold it";
    std::free(blocks.back());
#endif
}

// Only the plain allocator's heap has large pages to look at.
#if !defined(__SANITIZE_ADDRESS__)
namespace {

// The flags of the mapping that holds an address ("rd wr mr mw me ac hg", say), from
// /proc/self/smaps; empty when none holds it.
std::string mappingFlags(const void *at)
{
    FILE *f = std::fopen("/proc/self/smaps", "r");
    if (!f)
        return {};
    const auto a = reinterpret_cast<uintptr_t>(at);
    char line[512];
    bool inside = false;
    std::string flags;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long from = 0, to = 0;
        if (std::sscanf(line, "%lx-%lx ", &from, &to) == 2 && std::strchr(line, '-') < std::strchr(line, ' '))
            inside = a >= from && a < to;
        else if (inside && std::strncmp(line, "VmFlags:", 8) == 0) {
            flags = line + 8;
            break;
        }
    }
    std::fclose(f);
    return flags;
}

bool hasFlag(const std::string &flags, const char *flag)
{
    std::istringstream words(flags);
    for (std::string word; words >> word;)
        if (word == flag)
            return true;
    return false;
}

} // namespace
#endif

// Once the free blocks inside the heap have given their pages back, the heap below its top takes
// no more large pages: the system's collapsing of small pages into large ones fills in a large
// page's missing pages, and the pages just given back came back resident within minutes, the
// memory in use standing. Above the top, where the work to come allocates, large pages stay.
TEST(Heap, AReleaseKeepsTheGivenBackPagesOutOfLargePages)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator has no large-page heap";
#else
    tuneHeapOnce();
    constexpr size_t kBlock = size_t(3) << 19;
    std::vector<char *> blocks = touchedBlocks(32, kBlock);
    for (size_t i = 0; i < blocks.size(); i += 2)
        std::free(blocks[i]);
    // A kept block past the first 2 MiB boundary of the heap: the marked part begins there, and
    // where the heap starts below it moves from run to run (blocks[1] lay before it one run in four).
    const char *kept = blocks[3];
    ASSERT_TRUE(hasFlag(mappingFlags(kept), "hg")) << mappingFlags(kept);
    vt::releaseFreeHeap();
    const std::string below = mappingFlags(kept);
    EXPECT_TRUE(hasFlag(below, "nh")) << below;
    EXPECT_FALSE(hasFlag(below, "hg")) << below;
    void *next = std::malloc(size_t(64) << 20); // larger than any free block: from the top
    EXPECT_TRUE(hasFlag(mappingFlags(next), "hg")) << mappingFlags(next);
    std::free(next);
    for (size_t i = 1; i < blocks.size(); i += 2) {
        EXPECT_EQ(blocks[i][kBlock - 1], char(i + 1));
        std::free(blocks[i]);
    }
#endif
}

// Fresh memory takes the page size whose first touch costs least here: both are tried first, by
// turns; then the cheaper one, the dearer tried again every so often, and a size that turns dear
// is left within the bytes a figure remembers.
TEST(Heap, FreshPagesTakeTheSizeWhoseFirstTouchCostsLeast)
{
    using Costs = vt::FreshPageCosts;
    constexpr size_t kStep = size_t(2) << 20;
    Costs costs;
    // Trials: large first, then by turns until each has its share.
    std::vector<bool> trial;
    while (trial.size() < 2 * Costs::kTrial / kStep) {
        const bool large = costs.nextLarge();
        trial.push_back(large);
        costs.took(large, kStep, large ? 0.003 : 0.001); // large pages three times as dear
    }
    EXPECT_TRUE(trial.front());
    EXPECT_EQ(std::count(trial.begin(), trial.end(), true), std::ptrdiff_t(trial.size() / 2));
    EXPECT_NEAR(costs.secondsPerGiB(true), 0.003 * 512, 1e-9);
    EXPECT_NEAR(costs.secondsPerGiB(false), 0.001 * 512, 1e-9);
    const auto takes = [&](double large, double small, int ranges) {
        int larges = 0;
        for (int i = 0; i < ranges; ++i) {
            const bool l = costs.nextLarge();
            larges += l;
            costs.took(l, kStep, l ? large : small);
        }
        return larges;
    };
    // The cheaper size, the dearer one range in kRetryEvery.
    EXPECT_EQ(takes(0.003, 0.001, 320), 320 / int(Costs::kRetryEvery));
    // Large pages turn cheap (the system has them free again): within the remembered bytes of
    // their retries, every range but the retries takes them.
    takes(0.0002, 0.001, 32 * int(Costs::kRetryEvery));
    EXPECT_EQ(takes(0.0002, 0.001, 320), 320 - 320 / int(Costs::kRetryEvery));
}

// A fresh range is faulted in whole, and the rest of its buffer marked for the size it took, so
// the writer's own faults past it take that size too.
TEST(Heap, AFreshRangeIsFaultedInAndTheRestMarkedAlike)
{
#if defined(__SANITIZE_ADDRESS__) || !defined(MADV_POPULATE_WRITE)
    GTEST_SKIP() << "the mapping flags are read off the plain build's smaps";
#else
    constexpr size_t kRange = size_t(2) << 20, kBuffer = size_t(16) << 20;
    void *p = mmap(nullptr, kBuffer, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    char *bytes = static_cast<char *>(p);
    vt::FreshPages pages;
    ASSERT_TRUE(pages.populate(p, kRange, bytes + kBuffer));
    std::vector<unsigned char> in(kBuffer / size_t(sysconf(_SC_PAGESIZE)));
    ASSERT_EQ(mincore(p, kBuffer, in.data()), 0);
    const size_t rangePages = kRange / size_t(sysconf(_SC_PAGESIZE));
    EXPECT_EQ(std::count_if(in.begin(), in.begin() + std::ptrdiff_t(rangePages), [](unsigned char c) { return c & 1; }),
              std::ptrdiff_t(rangePages));
    const std::string first = mappingFlags(bytes), rest = mappingFlags(bytes + kBuffer - 1);
    const bool large = hasFlag(first, "hg");
    EXPECT_NE(large, hasFlag(first, "nh")) << first;
    EXPECT_EQ(hasFlag(rest, "hg"), large) << rest;
    EXPECT_EQ(hasFlag(rest, "nh"), !large) << rest;
    munmap(p, kBuffer);
#endif
}
