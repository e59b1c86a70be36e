#include "platform/Heap.h"
#include "platform/Trace.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib> // defines __GLIBC__ on glibc
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vt {

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define VT_HEAP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VT_HEAP_SANITIZED 1
#endif
#endif

#if defined(VT_HEAP_SANITIZED)
constexpr bool kOwnAllocator = false; // the sanitizer's allocator ignores these settings
#else
constexpr bool kOwnAllocator = true;
#endif

// Address space for the heap marked for 2 MiB pages: a fault there maps 2 MiB at once, where
// 4 KiB pages cost one fault (tens of microseconds on a virtual machine) per 4 KiB. Only what is
// touched becomes resident.
constexpr size_t kHugeHeap = size_t(4) << 30;
constexpr size_t kHugePage = size_t(2) << 20;
// What the heap grows by beyond a request.
constexpr int kTopPad = 64 << 20;
// A block whose free makes the allocator look at its top (it does for 64 KiB and more).
constexpr size_t kTrimTrigger = size_t(256) << 10;

// Where the heap's large-page part begins (0 before tuneHeap, and always under the sanitizers).
std::atomic<uintptr_t> hugeFrom{0};
std::mutex trimMutex; // one trim at a time

std::atomic<vt::IdleHeapTrim *> activeTrim{nullptr};
std::mutex activeMutex; // a request and the trim's end do not cross

uintptr_t alignUp(uintptr_t p)
{
    return (p + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
}

#if defined(__GLIBC__)
// Grows the heap once by the whole reserve, marks it for large pages, and gives it back to the
// heap's top, where the trim threshold keeps it. Touches nothing. Returns where the marked part
// begins (0 when the reserve could not be had).
uintptr_t reserveHugeHeap()
{
    void *block = std::malloc(kHugeHeap);
    if (!block)
        return 0;
    const auto from = alignUp(reinterpret_cast<uintptr_t>(block));
    const auto to = (reinterpret_cast<uintptr_t>(block) + kHugeHeap) & ~uintptr_t(kHugePage - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
    std::free(block);
    return to > from ? from : 0;
}
#endif

} // namespace

void traceHeap(const char *what)
{
    if (!traceEnabled())
        return;
#if defined(__GLIBC__)
    const struct mallinfo2 m = mallinfo2();
    long pages = 0, residentPages = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &residentPages) != 2)
            residentPages = 0;
        std::fclose(f);
    }
    char line[400];
    std::snprintf(line, sizeof line, "%s: heap %.1f MiB in use, %.1f MiB free, resident %.1f MiB", what,
                  double(m.uordblks) / 1048576.0, double(m.fordblks) / 1048576.0,
                  double(residentPages) * double(sysconf(_SC_PAGESIZE)) / 1048576.0);
    traceMark(line);
#else
    traceMark(what);
#endif
}

#if defined(VT_HEAP_SANITIZED)
extern "C" void __sanitizer_purge_allocator();
#endif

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
    // Freed memory stays (-1: never trimmed by the allocator itself): returning it costs a fault
    // per page when the next pass takes it back. A threshold, however high, was crossed by the
    // 10 M-bar indicator set, whose every call then faulted its results in again. trimHeap gives
    // it back when the program is idle.
    mallopt(M_TRIM_THRESHOLD, -1);
    mallopt(M_TOP_PAD, kTopPad);
    hugeFrom.store(reserveHugeHeap());
#endif
}

#if defined(__GLIBC__) && !defined(VT_HEAP_SANITIZED)
namespace {
// The top pad that leaves the heap, once its top is given back, ending on the first large-page
// boundary above the blocks in use; -1 when its top has nothing to give. The allocator keeps the
// pad less a few bytes of its own and rounds the cut to a small page. (A heap ended a page past
// the boundary left the next 2 MiB of the heap unable to take a large page.)
long topPadToLargePage()
{
    const struct mallinfo2 m = mallinfo2();
    const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
    if (m.keepcost == 0 || m.keepcost > end)
        return -1;
    const uintptr_t topFrom = end - m.keepcost;
    constexpr uintptr_t slack = 64; // more than the allocator keeps, less than a page
    return long(alignUp(topFrom + slack) - topFrom - slack);
}
} // namespace
#endif

void trimHeap()
{
#if defined(VT_HEAP_SANITIZED)
    __sanitizer_purge_allocator();
#elif defined(__GLIBC__)
    const uintptr_t from = hugeFrom.load();
    if (from == 0)
        return; // the allocator was not tuned: it trims its own top as blocks are freed
    std::lock_guard<std::mutex> lock(trimMutex);
    // Only the heap's top goes back, cut at the first large-page boundary above the blocks in use.
    // The free blocks inside the heap keep their pages: giving those back splits the large pages the
    // stores and the live passes sit in, the next passes took the freed pages back within seconds,
    // and on small pages every pass of the live views cost about three times as much.
    const long pad = topPadToLargePage();
    if (pad < 0)
        return;
    // The allocator gives its top back when a block is freed while the top is over the trim
    // threshold: so that pad, no threshold, and one block freed.
    mallopt(M_TOP_PAD, int(pad));
    mallopt(M_TRIM_THRESHOLD, 0);
    static void *volatile block; // volatile: the compiler may not drop the pair
    block = std::malloc(kTrimTrigger);
    std::free(block);
    mallopt(M_TRIM_THRESHOLD, -1);
    mallopt(M_TOP_PAD, kTopPad);
    // The reserve for the work to come, marked for large pages again (the cut ended its mapping).
    reserveHugeHeap();
#endif
}

void releaseFreeHeap()
{
#if defined(VT_HEAP_SANITIZED)
    __sanitizer_purge_allocator();
#elif defined(__GLIBC__)
    std::lock_guard<std::mutex> lock(trimMutex);
    if (hugeFrom.load() == 0) {
        malloc_trim(0); // the allocator was not tuned: no large pages to keep the top's end for
        return;
    }
    // The free blocks inside the heap give their pages back, and the top as trimHeap cuts it.
    malloc_trim(size_t(std::max(topPadToLargePage(), 0L)));
    // Below its top the heap takes no more large pages: the system's collapsing of small pages
    // into large ones fills a large page's missing small pages, and the holes just given back came
    // back resident within minutes (a 4x market's heap grew by 8 MiB every 10 s after a supplement,
    // the memory in use standing). The large pages the blocks in use sit in stay as they are.
    const struct mallinfo2 m = mallinfo2();
    const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
    const uintptr_t from = hugeFrom.load(), to = (end - std::min<uintptr_t>(m.keepcost, end)) & ~(kHugePage - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_NOHUGEPAGE);
    // The reserve for the work to come, marked for large pages again (the cut ended its mapping).
    reserveHugeHeap();
#endif
}

// ---- Fresh pages in the size that costs least --------------------------------------------

bool FreshPageCosts::nextLarge()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++choices_;
    // Both sizes tried first, by turns, starting with the large one the heap is marked for.
    if (measured_[1] < kTrial && measured_[1] <= measured_[0])
        return true;
    if (measured_[0] < kTrial)
        return false;
    const bool largeCheaper = perByte_[1] <= perByte_[0];
    return choices_ % kRetryEvery == 0 ? !largeCheaper : largeCheaper;
}

void FreshPageCosts::took(bool large, size_t bytes, double seconds)
{
    if (bytes == 0)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t i = large ? 1 : 0;
    const double weight = double(std::min(measured_[i], kRemembered));
    perByte_[i] = (perByte_[i] * weight + std::max(seconds, 0.0)) / (weight + double(bytes));
    measured_[i] += bytes;
}

double FreshPageCosts::secondsPerGiB(bool large) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return perByte_[large ? 1 : 0] * double(size_t(1) << 30);
}

FreshPageCosts &freshPageCosts()
{
    static FreshPageCosts costs;
    return costs;
}

namespace {
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
} // namespace

bool FreshPages::populate(void *from, size_t length, void *restEnd)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(from) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(from) + length + page - 1) & ~(page - 1);
    const uintptr_t rest = std::max(end, reinterpret_cast<uintptr_t>(restEnd) & ~(page - 1));
    if (end <= start)
        return true;
    const bool large = freshPageCosts().nextLarge();
    const int advice = large ? MADV_HUGEPAGE : MADV_NOHUGEPAGE;
    // The range itself every time (another fault-ahead may have marked it otherwise), the rest of
    // the buffer when the size changes.
    madvise(reinterpret_cast<void *>(start), (marked_ == int(large) ? end : rest) - start, advice);
    marked_ = int(large);
    const double cpu0 = threadCpuSeconds();
    if (madvise(reinterpret_cast<void *>(start), end - start, MADV_POPULATE_WRITE) != 0)
        return false;
    freshPageCosts().took(large, end - start, threadCpuSeconds() - cpu0);
    return true;
#else
    (void)from;
    (void)length;
    (void)restEnd;
    return false;
#endif
}

// ---- HeapPrefault ---------------------------------------------------------------------------

HeapPrefault::HeapPrefault(size_t bytes)
{
    thread_ = std::thread([this, bytes] {
#if defined(__GLIBC__)
        if (!kOwnAllocator)
            return; // the sanitizer's allocator keeps no heap top to fault in ahead
        auto *block = static_cast<volatile char *>(std::malloc(bytes));
        if (!block)
            return;
        const auto page = size_t(sysconf(_SC_PAGESIZE));
        size_t i = 0;
        for (; i < bytes && !stop_.load(std::memory_order_relaxed); i += page)
            block[i] = 0;
        touched_ = i < bytes ? i : bytes;
        std::free(const_cast<char *>(block));
#else
        (void)bytes;
#endif
    });
}

size_t HeapPrefault::wait()
{
    if (thread_.joinable())
        thread_.join();
    return touched_;
}

HeapPrefault::~HeapPrefault()
{
    stop_.store(true, std::memory_order_relaxed);
    wait();
}

// ---- HeapFaultAhead -------------------------------------------------------------------------

namespace {
std::atomic<HeapFaultAhead *> activeAhead{nullptr};
std::mutex aheadMutex; // expect() and the end of the object do not cross
} // namespace

HeapFaultAhead::HeapFaultAhead()
{
#if defined(__GLIBC__) && defined(MADV_POPULATE_WRITE)
    if (!kOwnAllocator || hugeFrom.load() == 0)
        return; // not the tuned heap: its top is no place to fault in ahead
    // The top block runs from here to the heap's end (the reserve keeps it large, and it is never
    // trimmed by the allocator itself).
    const struct mallinfo2 m = mallinfo2();
    const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
    if (m.keepcost == 0 || m.keepcost > end)
        return;
    from_ = to_ = end - m.keepcost;
    // The heap's free blocks below its top (what a prefault while the user typed left, or what
    // earlier work freed) take the first of what the work will take: only the rest grows the top.
    inside_ = m.fordblks > m.keepcost ? m.fordblks - m.keepcost : 0;
    done_ = from_ & ~(uintptr_t(sysconf(_SC_PAGESIZE)) - 1);
    for (std::thread &t : threads_)
        t = std::thread([this] { run(); });
    std::lock_guard<std::mutex> lock(aheadMutex);
    HeapFaultAhead *none = nullptr;
    activeAhead.compare_exchange_strong(none, this);
#endif
}

HeapFaultAhead::~HeapFaultAhead()
{
    if (traceEnabled()) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "fault-ahead: expected %zu MiB, free inside %zu MiB, faulted %zu MiB; first touch "
                      "%.2f s a GiB in large pages, %.2f in small",
                      expected_ >> 20, inside_ >> 20, faulted_.load() >> 20, freshPageCosts().secondsPerGiB(true),
                      freshPageCosts().secondsPerGiB(false));
        traceHeap(line);
    }
    {
        std::lock_guard<std::mutex> lock(aheadMutex);
        HeapFaultAhead *self = this;
        activeAhead.compare_exchange_strong(self, nullptr);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread &t : threads_)
        if (t.joinable())
            t.join();
#if defined(__GLIBC__)
    // The heap above its top, which the fault-ahead may have marked for small pages, is marked for
    // large ones again, as the work to come finds it otherwise; what was faulted in keeps its pages.
    if (from_ != 0) {
        const struct mallinfo2 m = mallinfo2();
        const auto end = reinterpret_cast<uintptr_t>(sbrk(0)) & ~uintptr_t(kHugePage - 1);
        const uintptr_t top = alignUp(end - std::min<uintptr_t>(m.keepcost, end));
        if (end > top)
            madvise(reinterpret_cast<void *>(top), end - top, MADV_HUGEPAGE);
    }
#endif
}

void HeapFaultAhead::expect(size_t bytes)
{
    std::lock_guard<std::mutex> active(aheadMutex);
    HeapFaultAhead *ahead = activeAhead.load();
    if (!ahead || bytes == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(ahead->mutex_);
        ahead->expected_ += bytes;
        if (ahead->expected_ > ahead->inside_)
            ahead->to_ = ahead->from_ + (ahead->expected_ - ahead->inside_);
    }
    ahead->wake_.notify_all();
}

void HeapFaultAhead::run()
{
#if defined(__GLIBC__) && defined(MADV_POPULATE_WRITE)
    const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    FreshPages pages;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || to_ > done_ + page; });
        if (stop_)
            return;
        // The next large page no thread has taken, to its end, never past the heap's end: what
        // lies there is not mapped.
        const uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0)) & ~(page - 1);
        const uintptr_t from = done_;
        const uintptr_t step = std::min((from & ~uintptr_t(kHugePage - 1)) + kHugePage, end);
        if (step <= from)
            return; // the heap ends here
        done_ = step;
        lock.unlock();
        // In the page size that costs least here now; the heap above it (where the allocations
        // fault in their own pages past this point) is marked for that size too.
        const bool ok = pages.populate(reinterpret_cast<void *>(from), step - from, reinterpret_cast<void *>(end));
        lock.lock();
        if (!ok)
            return; // a kernel without it, or memory it refuses: the allocations fault their own pages
        faulted_.fetch_add(step - from, std::memory_order_relaxed);
    }
#endif
}

// ---- IdleHeapTrim ---------------------------------------------------------------------------

IdleHeapTrim::IdleHeapTrim(int idleMs) : idleMs_(idleMs), lastInputMs_(nowMs())
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
    thread_ = std::thread([this] { run(); });
    std::lock_guard<std::mutex> active(activeMutex);
    activeTrim.store(this);
}

void IdleHeapTrim::requestTrim()
{
    std::lock_guard<std::mutex> active(activeMutex);
    IdleHeapTrim *trim = activeTrim.load();
    if (!trim)
        return;
    {
        std::lock_guard<std::mutex> lock(trim->mutex_);
        trim->requested_ = true;
    }
    trim->wake_.notify_all();
}

IdleHeapTrim::~IdleHeapTrim()
{
    {
        std::lock_guard<std::mutex> active(activeMutex);
        if (activeTrim.load() == this)
            activeTrim.store(nullptr);
    }
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

int64_t IdleHeapTrim::nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool IdleHeapTrim::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::TouchBegin: lastInputMs_.store(nowMs(), std::memory_order_relaxed); break;
    default: break;
    }
    return false;
}

void IdleHeapTrim::run()
{
    // After a trim the thread looks for the input that ends the pause every few seconds; before
    // it, it sleeps until the pause could be long enough.
    constexpr int64_t busyCheckMs = 5000;
    bool trimmed = false;
    int64_t trimmedAfter = 0; // the last input before the trim
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        const int64_t last = lastInputMs_.load(std::memory_order_relaxed);
        const int64_t now = nowMs();
        if (trimmed && last != trimmedAfter) {
            trimmed = false; // the pause has ended: the next one trims again
            continue;
        }
        if (requested_) {
            requested_ = false;
            lock.unlock();
            traceHeap("heap: trim asked");
            trimHeap();
            traceHeap("heap: trimmed");
            lock.lock();
            trims_.fetch_add(1, std::memory_order_relaxed);
            trimmed = false;
            continue;
        }
        int64_t waitMs = busyCheckMs;
        if (!trimmed) {
            if (now - last >= idleMs_) {
                lock.unlock();
                traceHeap("heap: idle, trim");
                trimHeap();
                traceHeap("heap: idle, trimmed");
                lock.lock();
                trims_.fetch_add(1, std::memory_order_relaxed);
                trimmed = true;
                trimmedAfter = last;
                continue;
            }
            waitMs = last + idleMs_ - now;
        }
        wake_.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return stop_ || requested_; });
    }
}

} // namespace vt
