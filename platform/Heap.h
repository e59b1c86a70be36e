#pragma once
// The allocator settings of the terminal. Views rebuild their tables and passes every second and
// the stores hold tens of megabytes, so what costs is not the allocator's bookkeeping but the
// first touch of a page (tens of microseconds on a virtual machine): freed memory is kept and
// reused instead of being returned to the system and faulted in again. Only once the user has
// left the program alone for a while is the heap's unused top given back (IdleHeapTrim).
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace vt {
// Call first in main, before anything allocates. The bench programs call the same and nothing
// else, so their figures are the terminal's.
void tuneHeap();

// Gives the heap's unused top back to the system, cut at the first 2 MiB boundary above the blocks
// in use, and sets up the heap's large-page reserve again. The free blocks inside the heap keep
// their pages: giving those back would split the large pages the blocks in use around them sit in
// (every later pass over them then walks small pages), and the next passes take the pages back.
// Safe from any thread; it holds the allocator's lock for a moment. Under the sanitizers the
// sanitizer's allocator releases its free memory instead.
void trimHeap();

// trimHeap, and the free blocks inside the heap give their pages back too: for the moment after
// a large hand-over that freed much at once which the program will not take again soon (the
// series a data supplement replaced, its download's text). Those blocks' large pages are split;
// what is not free keeps its pages.
void releaseFreeHeap();

// What the first touch of fresh memory costs in either page size on this machine now, measured
// as the fault-aheads go, and the size to take next: the cheaper one per byte, the other tried
// again now and then so its figure stays current. Neither size wins everywhere: on bare metal a
// large page is cleared at once, but here a large page first cost a compaction of memory (a
// machine whose memory the file cache holds) or the host's backing of 2 MiB the guest had given
// back, three to four times what its 512 small pages cost (1.2-2.3 s a GB against 0.5), and the
// sign-in of a 4x4 market spent two thirds of its CPU time there.
class FreshPageCosts {
public:
    // Each size faults in this much before the sizes are compared; then every kRetryEvery-th
    // range takes the dearer one again. A figure weighs at most kRemembered of its latest bytes.
    static constexpr size_t kTrial = size_t(8) << 20, kRemembered = size_t(64) << 20;
    static constexpr unsigned kRetryEvery = 32;

    bool nextLarge();
    void took(bool large, size_t bytes, double seconds);
    // Seconds a GiB, as measured so far (0 before any).
    double secondsPerGiB(bool large) const;

private:
    mutable std::mutex mutex_;
    double perByte_[2] = {0, 0}; // [small, large]
    size_t measured_[2] = {0, 0};
    unsigned choices_ = 0;
};
// The process's figures, shared by every thread that faults memory in ahead of its work.
FreshPageCosts &freshPageCosts();

// One fault-ahead's ranges (one thread's): each faulted in as a write would, in the size that
// costs least now (freshPageCosts), the rest of its buffer up to restEnd marked for that size too
// so the writer's own faults past the fault-ahead take it as well; what it cost is noted.
// False when the system refused (a kernel without MADV_POPULATE_WRITE, memory it will not give).
class FreshPages {
public:
    bool populate(void *from, size_t length, void *restEnd);

private:
    int marked_ = -1; // the size the rest is marked for: -1 not yet, 0 small, 1 large
};

// Faults in the pages of the heap's next bytes ahead of the work that will take them, on a
// thread of its own: the pages are touched inside a block taken from the heap's top and the block
// is freed again, so the allocations that follow find them resident (the heap is never trimmed
// by the allocator itself). For a wait the program knows is coming, such as the sign-in's loads
// while the user types: a fault costs tens of microseconds, and a large page may first need the
// system to compact memory, milliseconds each when memory is fragmented. The destructor stops
// the touching at once and frees the block. What is not taken is given back by the next trim.
class HeapPrefault {
public:
    explicit HeapPrefault(size_t bytes);
    ~HeapPrefault();
    HeapPrefault(const HeapPrefault &) = delete;
    HeapPrefault &operator=(const HeapPrefault &) = delete;

    // Blocks until the touching has ended (for tests); the bytes touched.
    size_t wait();

private:
    std::atomic<bool> stop_{false};
    size_t touched_ = 0;
    std::thread thread_;
};

// Faults in the heap's pages above its top as far as the work running now says it will take, on
// a thread of its own, while that work allocates: a fault taken inside the allocator holds its one
// lock, and every thread that allocates meanwhile waits for it (the sign-in's loads of a large
// market, whose parsing threads allocate a gigabyte and more, spent much of their time so).
// The pages are faulted in as a write would without writing, so blocks taken from them meanwhile
// keep their bytes. Only while an object of this class exists (one at a time): expect() at other
// times does nothing, so a reload later in the session does not make the heap grow ahead of it.
// Nothing under the sanitizers.
class HeapFaultAhead {
public:
    HeapFaultAhead();
    ~HeapFaultAhead(); // stops the faulting at once
    HeapFaultAhead(const HeapFaultAhead &) = delete;
    HeapFaultAhead &operator=(const HeapFaultAhead &) = delete;

    // The work will take about this many more bytes of the heap (an estimate on the low side:
    // what is faulted in and not taken stays resident until the next trim). The heap's free
    // blocks below its top are taken first: only what they cannot hold is faulted in above it.
    static void expect(size_t bytes);
    // Bytes faulted in so far, and the heap's free bytes below its top when made (for tests and
    // traces).
    size_t faulted() const { return faulted_.load(std::memory_order_relaxed); }
    size_t freeBelowTop() const { return inside_; }

private:
    void run();
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    uintptr_t from_ = 0, to_ = 0; // the heap's top when made; faulted in up to to_
    uintptr_t done_ = 0;          // taken by a faulting thread up to here
    size_t inside_ = 0;           // the heap's free bytes below its top when made
    size_t expected_ = 0;         // what the work said it will take
    std::atomic<size_t> faulted_{0};
    // Two: a large page's first touch costs a millisecond and more on a virtual machine, and one
    // thread fell behind the parsing threads of a 4x market (which then faulted their own pages
    // inside the allocator's lock).
    std::thread threads_[2];
};

// With VT_TRACE: a mark with the heap's blocks in use and free and the resident set (what each
// page's views hold is read off the marks of the page changes).
void traceHeap(const char *what);

// Trims the heap once the user has left the program alone for idleMs on the monotonic clock,
// once per such pause, on a thread of its own; the first input afterwards ends the pause.
// Watches the input events of the application object that exists when it is made.
class IdleHeapTrim : public QObject {
public:
    explicit IdleHeapTrim(int idleMs = 60'000);
    ~IdleHeapTrim() override;
    IdleHeapTrim(const IdleHeapTrim &) = delete;
    IdleHeapTrim &operator=(const IdleHeapTrim &) = delete;

    // Trims done so far.
    int trims() const { return trims_.load(std::memory_order_relaxed); }

    // Asks the trim made last (if any) for one trim now on its thread: for a moment when much was
    // freed at once while work goes on (the sign-in's bulk loads). The caller does not wait for it.
    static void requestTrim();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void run();
    static int64_t nowMs();

    const int idleMs_;
    std::atomic<int64_t> lastInputMs_;
    std::atomic<int> trims_{0};
    bool requested_ = false; // under mutex_
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace vt
