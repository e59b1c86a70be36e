#include "platform/Heap.h"

#include <cstdint>
#include <cstdlib> // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#endif

namespace vt {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnAllocator = false; // the sanitizer's allocator ignores these settings
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kOwnAllocator = false;
#else
constexpr bool kOwnAllocator = true;
#endif
#else
constexpr bool kOwnAllocator = true;
#endif

// Address space for the heap marked for 2 MiB pages: a fault there maps 2 MiB at once, where
// 4 KiB pages cost one fault (tens of microseconds on a virtual machine) per 4 KiB. Only what is
// touched becomes resident.
constexpr size_t kHugeHeap = size_t(4) << 30;
constexpr size_t kHugePage = size_t(2) << 20;

} // namespace

void tuneHeap()
{
#if defined(__GLIBC__)
    if (!kOwnAllocator)
        return;
    // Every block from the one heap, none from a mapping of its own: a freed block of any size
    // (a 10 M-bar result is 80 MB) is reused warm by the next pass instead of being unmapped and
    // faulted in again page by page.
    mallopt(M_MMAP_MAX, 0);
    // One arena for every thread, so a worker's pass also lands in the large-page heap below;
    // small blocks still come from each thread's own cache.
    mallopt(M_ARENA_MAX, 1);
    // Freed memory stays (-1: never trimmed): returning it costs a fault per page when the next
    // pass takes it back. A threshold, however high, was crossed by the 10 M-bar indicator set,
    // whose every call then faulted its results in again.
    mallopt(M_TRIM_THRESHOLD, -1);
    mallopt(M_TOP_PAD, 64 << 20);
    // Grow the heap once by the whole reserve, mark it for large pages, and give it back to the
    // heap's top, where the trim threshold above keeps it. Touches nothing.
    if (void *block = std::malloc(kHugeHeap)) {
        const auto from = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
        const auto to = (reinterpret_cast<uintptr_t>(block) + kHugeHeap) & ~uintptr_t(kHugePage - 1);
        if (to > from)
            madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
        std::free(block);
    }
#endif
}

} // namespace vt
