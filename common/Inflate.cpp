#include "common/Inflate.h"
#include "common/Inflateheader.h"
#include "common/Lines.h"

#include <zlib.h>
#if __has_include(<libdeflate.h>)
#include <libdeflate.h> // its compressor: inflation is ISA-L's or zlib's, which refuse the same streams
#define VT_HAVE_LIBDEFLATE 1
#endif
#if defined(VT_HAVE_ISAL) && __has_include(<isa-l/igzip_lib.h>)
#include <isa-l/igzip_lib.h>
#else
#undef VT_HAVE_ISAL
#endif

#include "platform/Heap.h"
#include "platform/WorkerThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include <sys/mman.h>

namespace vt {

namespace {

// An uninitialised output buffer, kept and grown to the largest size asked for: only what a text
// needs is taken. A buffer that may move (its text is read once whole) is a heap block up to
// kHeapUpTo: the heap's pages are warm, in large pages, where a fresh mapping costs a fault for
// each page the text fills (in a fresh process, a third of the inflation's time). Beyond that, and
// for a buffer that must stay in place at more than kMappedFrom, it is a mapping of its own: a block
// that size would take the heap's top, the pages the heap faulted in ahead for the parsed series
// included, and stay resident once freed; a mapping grows without a copy (its pages move) and goes
// back whole. A buffer that stays in place holds its text's whole room, mostly more than the text
// reaches: as a heap block its end (where the allocator writes the next block's header) faulted in
// a page the text never came to, a large page of 2 MiB cleared for a text of 100 KB (70-140 us,
// in a fresh process at times milliseconds), where a mapping's pages come only as the text fills them.
struct Scratch {
    static constexpr size_t kMappedFrom = size_t(256) << 10, kHeapUpTo = size_t(64) << 20;
    char *bytes = nullptr;
    size_t size = 0;
    bool mapped = false;
    Scratch() = default;
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    ~Scratch() { release(); }

    // At least n bytes whose start stays where it is until the next call: a larger buffer is
    // taken whole (a mapping reserves address space; its pages are taken when written).
    char *fixedAt(size_t n)
    {
        if (size < n) {
            release(); // the old buffer goes back before the larger one is taken
            take(n, kMappedFrom);
        }
        return bytes;
    }
    // At least n bytes with the first keep bytes as they were; the buffer may move.
    char *grow(size_t n, size_t keep)
    {
        if (size >= n)
            return bytes;
        keep = std::min(keep, size);
        if (keep == 0) {
            release(); // nothing to keep: the old buffer goes back before the larger one is taken
            take(n, kHeapUpTo);
            return bytes;
        }
        if (mapped) {
            n = pages(n);
            void *p = mremap(bytes, size, n, MREMAP_MAYMOVE);
            if (p == MAP_FAILED)
                throw std::bad_alloc();
            bytes = static_cast<char *>(p);
            size = n;
            return bytes;
        }
        if (n <= kHeapUpTo) {
            void *p = std::realloc(bytes, n);
            if (!p)
                throw std::bad_alloc();
            bytes = static_cast<char *>(p);
            size = n;
            return bytes;
        }
        Scratch next; // from the heap to a mapping: the text so far copied once
        next.take(n, kHeapUpTo);
        std::memcpy(next.bytes, bytes, keep);
        release();
        std::swap(bytes, next.bytes);
        std::swap(size, next.size);
        std::swap(mapped, next.mapped);
        return bytes;
    }
    void release()
    {
        if (bytes && mapped)
            munmap(bytes, size);
        else
            std::free(bytes);
        bytes = nullptr;
        size = 0;
        mapped = false;
    }

private:
    static size_t pages(size_t n)
    {
        constexpr size_t kPage = 4096;
        return n > SIZE_MAX - kPage ? n : (n + kPage - 1) & ~(kPage - 1);
    }
    // n bytes: a heap block up to mapFrom, else a mapping.
    void take(size_t n, size_t mapFrom)
    {
        if (n <= mapFrom) {
            bytes = static_cast<char *>(std::malloc(std::max<size_t>(n, 1)));
            if (!bytes)
                throw std::bad_alloc();
            size = n;
            mapped = false;
            return;
        }
        n = pages(n);
        // Starting on a large page's boundary: the system maps a large page only where the whole
        // of it lies in the mapping, and a start between two left the first 2 MiB in small pages.
        constexpr size_t kLarge = size_t(2) << 20;
        const size_t reserved = n > SIZE_MAX - kLarge ? n : n + kLarge;
        void *p = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        const uintptr_t from = reinterpret_cast<uintptr_t>(p);
        const uintptr_t aligned = reserved > n ? (from + kLarge - 1) & ~uintptr_t(kLarge - 1) : from;
        if (aligned > from)
            munmap(p, aligned - from);
        if (const size_t tail = from + reserved - (aligned + n); tail > 0)
            munmap(reinterpret_cast<void *>(aligned + n), tail);
        p = reinterpret_cast<void *>(aligned);
        // Large pages: a text of hundreds of megabytes in small ones costs a fault every 4 KB, on
        // the inflating thread (more than its inflation), and the parser's misses.
        madvise(p, n, MADV_HUGEPAGE);
        bytes = static_cast<char *>(p);
        size = n;
        mapped = true;
    }
};

// Faults in the pages of a mapped text buffer ahead of the inflater that writes it, on a thread of
// its own, so the inflater never stops for a page: a large page's first touch clears 2 MiB, and
// where memory is short of large pages the system compacts it first (milliseconds, in a fresh
// process some of every page). The pages are faulted in as a write would without writing, so the
// text written meanwhile stays as it is. At most kAhead bytes past the text so far are taken, never
// past the buffer's room: a stream refused part-way holds no more than that beyond its text.
class FaultAhead {
public:
    static constexpr size_t kAhead = size_t(8) << 20, kStep = size_t(2) << 20;
    // Texts expected smaller than this fault in their own pages: a thread of its own would fault in
    // more than they need, as the body's suggestion runs high.
    static constexpr size_t kFrom = size_t(64) << 20;

    FaultAhead() = default;
    FaultAhead(const FaultAhead &) = delete;
    FaultAhead &operator=(const FaultAhead &) = delete;
    ~FaultAhead() { stop(); }

    // Follows the writer of [base, base + room) from its start.
    void start(char *base, size_t room)
    {
        stop();
#ifdef MADV_POPULATE_WRITE
        if (room < kFrom)
            return;
        written_.store(0, std::memory_order_relaxed);
        stop_.store(false, std::memory_order_relaxed);
        try {
            thread_ = std::thread([this, base, room] { run(base, room); });
        } catch (const std::system_error &) {
            // no thread to be had: the writer faults its own pages
        }
#else
        (void)base;
        (void)room;
#endif
    }
    // The writer's text so far.
    void written(size_t bytes)
    {
        written_.store(bytes, std::memory_order_relaxed);
    }
    // Ends the following (at once, but for the step under way); the bytes faulted in since start.
    size_t stop()
    {
        stop_.store(true, std::memory_order_relaxed);
        if (thread_.joinable())
            thread_.join();
        return std::exchange(faulted_, 0);
    }
    bool following() const
    {
        return thread_.joinable();
    }

private:
#ifdef MADV_POPULATE_WRITE
    void run(char *base, size_t room)
    {
        // The writer faults in the first large page itself, as it starts at once: from the next.
        const uintptr_t start = reinterpret_cast<uintptr_t>(base);
        size_t faulted = std::min(room, (((start + kStep) & ~uintptr_t(kStep - 1)) - start));
        // In the page size that costs least here now, the rest of the buffer marked for it too
        // (the writer's own faults past the lead included).
        vt::FreshPages pages;
        while (!stop_.load(std::memory_order_relaxed) && faulted < room) {
            const size_t lead = written_.load(std::memory_order_relaxed) + kAhead;
            if (faulted >= lead) {
                // An 8 MiB lead lasts the inflater ten milliseconds and more: a look every 200 us is ample,
                // and the inflater never wakes this thread.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            // One step to the next large-page boundary of the buffer.
            const uintptr_t from = start + faulted;
            const size_t length = std::min<size_t>(room - faulted, ((from + kStep) & ~uintptr_t(kStep - 1)) - from);
            const uintptr_t page = from & ~uintptr_t(4095);
            if (!pages.populate(reinterpret_cast<void *>(page), length + (from - page), base + room))
                break; // memory the system refuses: the writer faults its own pages
            faulted += length;
            faulted_ = faulted;
        }
    }
#endif
    std::atomic<size_t> written_{0};
    std::atomic<bool> stop_{false};
    size_t faulted_ = 0; // written by the thread, read after the join
    std::thread thread_;
};

// Room for a text of at most cap bytes: one byte more, so that a text of exactly cap bytes ends
// the stream inside the room and a longer one fills it.
size_t roomFor(size_t cap)
{
    return cap < SIZE_MAX ? cap + 1 : cap;
}

// The most text bytes in proportion to the compressed bytes given for them (maxRatio not 0).
size_t mostInProportion(size_t given, const InflateProportion &p);

// The room of a stream: its cap, and for a body given whole (wholeBody bytes) its proportion to
// all of it, which bounds the text from the start.
size_t streamRoom(size_t cap, const InflateProportion &proportion, size_t wholeBody)
{
    size_t room = roomFor(cap);
    if (wholeBody > 0 && proportion.maxRatio > 0) // a text past the bound is refused at its first byte
        room = std::min(room, roomFor(mostInProportion(wholeBody, proportion)));
    return room;
}

// What a body given whole suggests its text is: bulk text is three to ten times its compressed
// size. 0 for a body that comes piece by piece.
size_t expectedText(size_t wholeBody)
{
    constexpr size_t kTimes = 8;
    return wholeBody > SIZE_MAX / kTimes ? SIZE_MAX : wholeBody * kTimes;
}

// Where a buffer that may grow starts: about what the body suggests (the buffer grows when a text
// is larger), at least a small reply's, and no more than the heap gives: the heap's pages are
// warm, in large pages. A text that outgrows the heap's share moves to a mapping once.
size_t firstSize(size_t expected, size_t room)
{
    constexpr size_t kSmallest = size_t(64) << 10;
    return std::min({room, std::max(expected, kSmallest), Scratch::kHeapUpTo});
}

// The most text bytes in proportion to the compressed bytes given for them (maxRatio not 0).
size_t mostInProportion(size_t given, const InflateProportion &p)
{
    const size_t allowed = std::max(given > SIZE_MAX / p.maxRatio ? SIZE_MAX : given * p.maxRatio, p.floor);
    return allowed > SIZE_MAX - p.allowance ? SIZE_MAX : allowed + p.allowance;
}

// Whether text bytes are out of proportion to the compressed bytes given for them.
bool outOfProportion(size_t text, size_t given, const InflateProportion &p)
{
    return p.maxRatio != 0 && text > mostInProportion(given, p);
}

#ifdef VT_HAVE_ISAL

// One stream inflated into its buffer as its body arrives. Each piece of text is at most
// pieceSize bytes (and at most 1 GiB: the library counts in 32 bits); the body is taken in
// slices of at most 1 GiB likewise. A buffer that may move grows as the text needs; a fixed one
// holds the room from the start.
// The library inflates one block at a time, each as a raw stream of its own whose last block it
// is (the block's first bit set so), with the text before it as its dictionary: so each block's
// header is read here first and refused by zlib's rules, and the zlib header and the Adler-32
// of the text are read here too.
struct IsalStream {
    Scratch *buffer = nullptr;
    bool movable = false;
    DeflateWrapper wrapper = DeflateWrapper::Zlib;
    size_t cap = 0, room = 0, piece = 0, produced = 0, reported = 0, known = 0;
    InflateProportion proportion;
    bool done = false, overCap = false, overProportion = false;
    bool *refused = nullptr; // set by the reader (TextInflater::refuse) from inside progress
    FaultAhead *ahead = nullptr;

    enum class Step { ZlibHeader, BlockStart, InBlock, Trailer };
    Step step = Step::BlockStart;
    bool lastBlock = false;
    uint64_t bits = 0; // the stream's next bits (lowest first) taken from the body and not yet given
    int bitCount = 0;  // to a block
    std::string kept;  // the body's bytes not yet used when a piece ended amid a header or the trailer
    uint32_t adler = 1;

    char *out() const { return buffer->bytes; }

    // wholeBody: the size of a body given whole (0 for one that comes piece by piece), whose
    // proportion bounds the text from the start.
    // roomBytes: streamRoom's. pages, when given, follows the text with its pages.
    void begin(Scratch &text, bool mayMove, size_t capBytes, size_t roomBytes, DeflateWrapper wrap, bool reporting,
               size_t pieceSize, InflateProportion ratio, bool *refusedFlag, FaultAhead *pages)
    {
        buffer = &text;
        movable = mayMove;
        wrapper = wrap;
        cap = capBytes;
        room = roomBytes;
        proportion = ratio;
        ahead = pages && pages->following() ? pages : nullptr;
        // The proportion is checked after every piece: at most a megabyte of text past it. The
        // pages faulted in ahead follow the text a megabyte at a time likewise.
        const size_t most = reporting ? pieceSize : ratio.maxRatio || ahead ? kCheckedPiece : room;
        piece = std::clamp<size_t>(most, 1, kSlice);
        produced = reported = known = 0;
        done = overCap = overProportion = false;
        refused = refusedFlag;
        step = wrap == DeflateWrapper::Zlib ? Step::ZlibHeader : Step::BlockStart;
        lastBlock = false;
        bits = 0;
        bitCount = 0;
        kept.clear();
        adler = 1;
    }

    // Inflates what the bytes give; false when the stream is damaged, asks for a preset
    // dictionary, grows beyond the cap or out of proportion, or its reader refuses it. Bytes
    // after the end of the stream are ignored.
    bool feed(inflate_state &st, std::string_view compressed, const TextInflater::Progress &progress)
    {
        // The ratio counts the compressed bytes given so far: a body inflated whole has them all
        // from the start, so a whole stream within its budget is taken whatever its text's shape.
        known += compressed.size();
        std::string_view rest = compressed;
        while (!done) {
            // Bytes kept from an earlier piece come first, topped up from this one, so that a
            // header or the trailer read from them lies whole in one place.
            if (!kept.empty() && step != Step::InBlock) {
                const size_t more = std::min(rest.size(), kMostHeaderBytes - std::min(kMostHeaderBytes, kept.size()));
                kept.append(rest.substr(0, more));
                rest.remove_prefix(more);
            }
            const bool fromKept = !kept.empty();
            std::string_view in = fromKept ? std::string_view(kept) : rest;
            const size_t before = in.size();
            bool moreBytes = false;
            if (step != Step::InBlock) {
                const Boundary b = boundary(st, in);
                if (b == Boundary::Damaged)
                    return false;
                moreBytes = b == Boundary::MoreBytes;
            } else {
                const Inflated r = inflateBlock(st, in, progress);
                if (r == Inflated::Failed)
                    return false;
                moreBytes = r == Inflated::MoreBytes;
            }
            const size_t used = before - in.size();
            if (fromKept)
                kept.erase(0, used);
            else
                rest.remove_prefix(used);
            if (moreBytes && !(fromKept && step == Step::InBlock)) {
                // the rest of this piece is kept for the next: a header or the trailer wants more
                // bytes than it holds
                if (fromKept)
                    kept.append(rest);
                else
                    kept.assign(rest);
                return true;
            }
        }
        return true;
    }

    static constexpr size_t kSlice = size_t(1) << 30, kCheckedPiece = size_t(1) << 20;
    // More than the longest block header (286 + 30 lengths of 7 bits and their code) and the trailer.
    static constexpr size_t kMostHeaderBytes = 512;

private:
    enum class Boundary { Passed, MoreBytes, Damaged };
    enum class Inflated { BlockEnded, MoreBytes, Failed };

    // Takes the next byte of `in` into the held bits.
    bool holdByte(std::string_view &in)
    {
        if (in.empty())
            return false;
        bits |= uint64_t(uint8_t(in.front())) << bitCount;
        bitCount += 8;
        in.remove_prefix(1);
        return true;
    }

    // The zlib header, a block's header (and the block's start in the library), or the trailer.
    Boundary boundary(inflate_state &st, std::string_view &in)
    {
        if (step == Step::ZlibHeader) {
            if (in.size() < 2)
                return Boundary::MoreBytes;
            const unsigned cmf = uint8_t(in[0]), flg = uint8_t(in[1]);
            // zlib's checks: the check bits, deflate, a window of at most 32 KB, no preset dictionary
            if (((cmf << 8) | flg) % 31 != 0 || (cmf & 15) != 8 || (cmf >> 4) > 7 || (flg & 0x20))
                return Boundary::Damaged;
            in.remove_prefix(2);
            step = Step::BlockStart;
            return Boundary::Passed;
        }
        if (step == Step::Trailer) {
            bits >>= bitCount % 8; // to the byte boundary
            bitCount -= bitCount % 8;
            if (size_t(bitCount / 8) + in.size() < 4)
                return Boundary::MoreBytes;
            uint32_t stored = 0;
            for (int i = 0; i < 4; ++i) {
                uint8_t byte;
                if (bitCount >= 8) {
                    byte = uint8_t(bits);
                    bits >>= 8;
                    bitCount -= 8;
                } else {
                    byte = uint8_t(in.front());
                    in.remove_prefix(1);
                }
                stored = (stored << 8) | byte;
            }
            if (stored != adler)
                return Boundary::Damaged;
            done = true;
            return Boundary::Passed;
        }
        // A block's start: its header by zlib's rules (ISA-L takes a Huffman code that leaves
        // codewords unused), then the library set on it.
        switch (CheckBlockHeader(bits, bitCount, in)) {
        case BlockHeader::Damaged: return Boundary::Damaged;
        case BlockHeader::MoreBits: return Boundary::MoreBytes;
        case BlockHeader::Sound: break;
        }
        if (bitCount == 0)
            holdByte(in); // the check found the header's bits, so there is a byte
        lastBlock = bits & 1;
        isal_inflate_init(&st);
        st.crc_flag = ISAL_DEFLATE;
        if (produced > 0) {
            const size_t dict = std::min<size_t>(produced, 32768);
            if (isal_inflate_set_dict(&st, reinterpret_cast<uint8_t *>(out() + produced - dict), uint32_t(dict)) != 0)
                return Boundary::Damaged;
        }
        st.read_in = bits | 1; // the block's last-block bit: the library ends with it
        st.read_in_length = bitCount;
        bits = 0;
        bitCount = 0;
        step = Step::InBlock;
        return Boundary::Passed;
    }

    // The library on the block under way with the bytes of `in`, until the block ends, the bytes
    // end or the stream fails.
    Inflated inflateBlock(inflate_state &st, std::string_view &in, const TextInflater::Progress &progress)
    {
        const char *const start = in.data();
        st.next_in = reinterpret_cast<uint8_t *>(const_cast<char *>(start));
        st.avail_in = 0;
        size_t inLeft = in.size();
        const auto leave = [&](Inflated r) {
            in.remove_prefix(size_t(reinterpret_cast<const char *>(st.next_in) - start));
            return r;
        };
        for (;;) {
            if (st.avail_in == 0 && inLeft > 0) {
                st.avail_in = uint32_t(std::min(inLeft, kSlice));
                inLeft -= st.avail_in;
            }
            if (produced == buffer->size && buffer->size < room) {
                // Only a movable buffer can be full below the room: it grows by half again (at
                // least a megabyte), its pages moved, not copied, once it is a mapping.
                const size_t more = std::max(buffer->size / 2, size_t(1) << 20);
                buffer->grow(room - buffer->size > more ? buffer->size + more : room, produced);
            }
            const size_t want = std::min({piece, room - produced, buffer->size - produced});
            const uint8_t *inBefore = st.next_in;
            st.next_out = reinterpret_cast<uint8_t *>(out() + produced);
            st.avail_out = uint32_t(want);
            const int rc = isal_inflate(&st);
            const size_t wrote = want - st.avail_out;
            if (wrapper == DeflateWrapper::Zlib && wrote > 0)
                adler = isal_adler32(adler, reinterpret_cast<const unsigned char *>(out() + produced), wrote);
            produced += wrote;
            if (ahead)
                ahead->written(produced);
            // The proportion first: a text beyond a cap that its proportion set is out of proportion.
            overProportion = outOfProportion(produced, known, proportion);
            overCap = !overProportion && produced > cap;
            if (rc < 0 || rc == ISAL_NEED_DICT || overCap || overProportion)
                return leave(Inflated::Failed);
            if (progress && produced > reported) {
                reported = produced;
                progress(std::string_view(out(), produced)); // the whole text last, and only once
                if (refused && *refused)
                    return leave(Inflated::Failed);
            }
            if (st.block_state == ISAL_BLOCK_FINISH) {
                // What the library read past the block's end belongs to the next block (or the trailer).
                bitCount = int(st.read_in_length);
                bits = bitCount >= 64 ? st.read_in : st.read_in & ((uint64_t(1) << bitCount) - 1);
                if (!lastBlock)
                    step = Step::BlockStart;
                else if (wrapper == DeflateWrapper::Zlib)
                    step = Step::Trailer;
                else
                    done = true;
                return leave(Inflated::BlockEnded);
            }
            if (st.avail_in == 0 && inLeft == 0 && st.avail_out > 0)
                return leave(Inflated::MoreBytes); // all taken and nothing held back
            if (wrote == 0 && st.next_in == inBefore && want > 0)
                return leave(Inflated::Failed); // no step forward with bytes in hand
        }
    }
};
#endif

// zlib's streaming inflater into out (cap bytes).
std::optional<size_t> zlibInflate(std::string_view compressed, char *out, size_t cap, DeflateWrapper wrapper,
                                  bool *overCap = nullptr)
{
    z_stream zs{};
    if (inflateInit2(&zs, wrapper == DeflateWrapper::Raw ? -15 : 15) != Z_OK)
        return std::nullopt;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.data()));
    zs.avail_in = uInt(std::min<size_t>(compressed.size(), 0xffffffffu));
    size_t produced = 0;
    int rc = Z_OK;
    // The whole cap as the output space: inflate runs to the end of the stream unless the text
    // is longer than the cap (a full buffer with the stream unfinished) or the input ends early.
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(out + produced);
        zs.avail_out = uInt(std::min<size_t>(cap - produced, 0xffffffffu));
        const uInt before = zs.avail_out;
        rc = inflate(&zs, Z_FINISH);
        produced += before - zs.avail_out;
        if (rc == Z_BUF_ERROR && zs.avail_out == 0 && produced < cap)
            rc = Z_OK; // more than 4 GiB of output space: go on with the next slice
    }
    inflateEnd(&zs);
    if (overCap)
        *overCap = rc == Z_BUF_ERROR && produced == cap;
    if (rc != Z_STREAM_END)
        return std::nullopt;
    return produced;
}

// The budget shared by the inflations running at one time.
struct SharedBudget {
    std::mutex mutex;
    std::condition_variable freed;
    size_t total = kDefaultInflateTotal;
    size_t reserved = 0;
    int waiting = 0; // inflations waiting for room: the others wake them only then
};
SharedBudget &sharedBudget()
{
    static SharedBudget budget;
    return budget;
}

// Holds bytes of the shared budget for one inflation.
class Reservation {
public:
    explicit Reservation(size_t bytes) : bytes_(bytes)
    {
        SharedBudget &b = sharedBudget();
        const TStopToken *stop = CurrentStopToken();
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        std::unique_lock<std::mutex> lock(b.mutex);
        if (bytes_ > b.total) {
            bytes_ = 0; // larger than all inflations together may be
            return;
        }
        // A short slice: a worker's stop is not signalled here.
        while (b.total - std::min(b.reserved, b.total) < bytes_) {
            if ((stop && stop->Raised()) || std::chrono::steady_clock::now() >= until) {
                bytes_ = 0;
                return;
            }
            ++b.waiting;
            b.freed.wait_for(lock, std::chrono::milliseconds(10));
            --b.waiting;
        }
        b.reserved += bytes_;
        held_ = true;
    }
    ~Reservation()
    {
        if (!held_)
            return;
        SharedBudget &b = sharedBudget();
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(b.mutex);
            b.reserved -= bytes_;
            wake = b.waiting > 0;
        }
        if (wake)
            b.freed.notify_all();
    }
    Reservation(const Reservation &) = delete;
    Reservation &operator=(const Reservation &) = delete;
    bool held() const { return held_; }

private:
    size_t bytes_;
    bool held_ = false;
};

} // namespace

void setInflateTotal(size_t bytes)
{
    SharedBudget &b = sharedBudget();
    {
        std::lock_guard<std::mutex> lock(b.mutex);
        b.total = std::max<size_t>(bytes, 1);
    }
    b.freed.notify_all();
}

size_t inflateTotal()
{
    SharedBudget &b = sharedBudget();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.total;
}

size_t inflateReserved()
{
    SharedBudget &b = sharedBudget();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.reserved;
}

std::optional<std::string> inflateCappedZlib(std::string_view compressed, size_t cap, DeflateWrapper wrapper)
{
    if (compressed.empty() || cap == 0)
        return std::nullopt;
    const Reservation reserved(cap);
    if (!reserved.held())
        return std::nullopt;
    // The whole text is written in one pass and copied out once at its exact size (no guessed
    // size, no retry, no regrowth); the buffer goes back to the heap with the call.
    Scratch scratch;
    char *out = scratch.fixedAt(cap);
    if (auto n = zlibInflate(compressed, out, cap, wrapper))
        return std::string(out, *n);
    return std::nullopt;
}

namespace {

std::optional<std::string> inflateCopy(std::string_view compressed, size_t cap, DeflateWrapper wrapper,
                                       InflateProportion proportion)
{
    TextInflater &inflater = threadTextInflater();
    std::optional<std::string> copy;
    if (auto text = inflater.inflate(compressed, cap, wrapper, {}, size_t(1) << 20, proportion))
        copy.emplace(*text); // copied out once at its exact size
    inflater.release();
    return copy;
}

} // namespace

std::optional<std::string> inflateCapped(std::string_view compressed, size_t cap, DeflateWrapper wrapper)
{
    return inflateCopy(compressed, cap, wrapper, {});
}

struct TextInflater::State {
    Scratch text;
    // The stream under way: its share of the budget, its cap and progress.
    std::optional<Reservation> reserved;
    size_t cap = 0;
    DeflateWrapper wrapper = DeflateWrapper::Zlib;
    Progress progress;
    InflateProportion proportion;
    bool failed = false;
    bool refusedForSize = false;       // the last stream's: beyond its cap, or its cap beyond the budget
    bool refusedForProportion = false; // the last stream's: out of proportion to the bytes read
    bool refusedByReader = false;      // the stream under way: its reader called refuse
    size_t highWater = 0;              // the last stream's: the buffer's bytes it wrote or faulted in
    FaultAhead ahead;                  // after text: stopped before the buffer goes
#if defined(VT_HAVE_ISAL)
    inflate_state isal;
    IsalStream stream;
#else
    std::string body; // zlib's inflater takes the body once it is whole
#endif
};

TextInflater::TextInflater() : state_(new State) {}
TextInflater::~TextInflater() = default;

std::optional<std::string_view> TextInflater::inflate(std::string_view compressed, size_t cap, DeflateWrapper wrapper,
                                                      const Progress &progress, size_t pieceSize, InflateProportion proportion)
{
    if (compressed.empty())
        return std::nullopt;
    if (!start(cap, wrapper, progress, pieceSize, proportion, compressed.size(), compressed.size()))
        return std::nullopt;
    feed(compressed);
    return end();
}

bool TextInflater::begin(size_t cap, DeflateWrapper wrapper, const Progress &progress, size_t pieceSize,
                         InflateProportion proportion, size_t announcedBody)
{
    return start(cap, wrapper, progress, pieceSize, proportion, 0, announcedBody);
}

bool TextInflater::start(size_t cap, DeflateWrapper wrapper, const Progress &progress, size_t pieceSize,
                         InflateProportion proportion, size_t wholeBody, size_t announcedBody)
{
    State &s = *state_;
    s.ahead.stop();
    s.reserved.reset();
    s.failed = true;
    s.refusedForSize = s.refusedForProportion = s.refusedByReader = false;
    s.highWater = 0;
    if (cap == 0)
        return false;
    s.reserved.emplace(cap);
    if (!s.reserved->held()) {
        s.reserved.reset();
        s.refusedForSize = cap > inflateTotal(); // not a wait for the others that ran out
        return false;
    }
    s.cap = cap;
    s.wrapper = wrapper;
    s.progress = progress;
    s.proportion = proportion;
    s.failed = false;
#if defined(VT_HAVE_ISAL)
    // A text read while it is written stays where it starts: its buffer is the whole room at once
    // (address space; the pages come as the text fills them). Any other starts at what the body
    // suggests and grows with the text: a stream that arrives piece by piece without a reader
    // suggests nothing, and starts small.
    // A text read while it is written stays where it starts: its buffer is the whole room at once
    // (address space; the pages come as the text fills them). So does a text a body given whole
    // suggests is larger than the heap's share: a heap block of a guessed size was copied into a
    // mapping once the text outgrew it, and the mapping grown by moving its pages, where the
    // library alone writes into a buffer of the known size. Any other starts at what the body
    // suggests and grows with the text: a stream of unknown length without a reader starts small.
    // The pages of a large text in a mapping are faulted in ahead of it on a thread of its own.
    const size_t room = streamRoom(cap, proportion, wholeBody);
    const size_t expected = std::min(room, expectedText(wholeBody ? wholeBody : announcedBody));
    const bool movable = !progress && expected <= Scratch::kHeapUpTo;
    if (movable)
        s.text.grow(firstSize(expected, room), 0);
    else
        s.text.fixedAt(room);
    if (s.text.mapped && expected > FaultAhead::kFrom)
        s.ahead.start(s.text.bytes, room);
    s.stream.begin(s.text, movable, cap, room, wrapper, bool(progress), pieceSize, proportion, &s.refusedByReader, &s.ahead);
#else
    (void)pieceSize;
    (void)wholeBody;
    (void)announcedBody;
    s.body.clear();
#endif
    return true;
}

bool TextInflater::feed(std::string_view compressed)
{
    State &s = *state_;
    if (s.failed || !s.reserved)
        return false;
#if defined(VT_HAVE_ISAL)
    if (!s.stream.done && !compressed.empty() && !s.stream.feed(s.isal, compressed, s.progress)) {
        s.failed = true;
        s.refusedForProportion = s.stream.overProportion;
        s.refusedForSize = s.stream.overCap || s.stream.overProportion || s.refusedByReader;
    }
#else
    s.body.append(compressed);
#endif
    return !s.failed;
}

std::optional<std::string_view> TextInflater::end()
{
    State &s = *state_;
    if (!s.reserved)
        return std::nullopt;
    // The budget is given back however the stream ended.
    struct Release {
        std::optional<Reservation> &held;
        ~Release() { held.reset(); }
    } release{s.reserved};
#if defined(VT_HAVE_ISAL)
    s.highWater = std::max(s.ahead.stop(), s.stream.produced);
#endif
    const Progress progress = std::exchange(s.progress, {});
    if (s.failed)
        return std::nullopt;
    s.failed = true; // a stream ends once
#if defined(VT_HAVE_ISAL)
    if (!s.stream.done)
        return std::nullopt; // the body ended before the stream did
    return std::string_view(s.stream.out(), s.stream.produced);
#else
    const std::string body = std::move(s.body);
    s.body.clear();
    if (body.empty())
        return std::nullopt;
    // The whole room is taken before the body is inflated; the proportion is checked on the whole
    // text, against the whole body, as the streaming inflater checks it on a body given whole.
    char *out = s.text.fixedAt(roomFor(s.cap));
    const std::optional<size_t> n = zlibInflate(body, out, s.cap, s.wrapper, &s.refusedForSize);
    s.highWater = n ? *n : s.refusedForSize ? s.cap : 0;
    if (!n) {
        // beyond a cap no larger than the proportion allows: out of proportion
        s.refusedForProportion = s.refusedForSize && outOfProportion(roomFor(s.cap), body.size(), s.proportion);
        return std::nullopt;
    }
    if (outOfProportion(*n, body.size(), s.proportion)) {
        s.refusedForSize = s.refusedForProportion = true;
        return std::nullopt;
    }
    if (progress) {
        progress(std::string_view(out, *n));
        if (s.refusedByReader) {
            s.refusedForSize = true;
            return std::nullopt;
        }
    }
    return std::string_view(out, *n);
#endif
}

bool TextInflater::refusedForSize() const
{
    return state_->refusedForSize;
}

bool TextInflater::refusedForProportion() const
{
    return state_->refusedForProportion;
}

void TextInflater::refuse()
{
    state_->refusedByReader = true;
}

void TextInflater::release()
{
    state_->ahead.stop();
    state_->text.release();
}

size_t TextInflater::highWater() const
{
    return state_->highWater;
}

size_t TextInflater::keptBytes() const
{
    return state_->text.size;
}

TextInflater &threadTextInflater()
{
    thread_local TextInflater inflater;
    return inflater;
}

size_t inflateBudget(size_t compressedSize, const InflateLimits &limits)
{
    size_t byRatio = compressedSize > SIZE_MAX / std::max<size_t>(limits.maxRatio, 1)
                         ? SIZE_MAX
                         : compressedSize * std::max<size_t>(limits.maxRatio, 1);
    return std::min({limits.cap, inflateTotal(), std::max(byRatio, limits.ratioFloor)});
}

std::optional<std::string> inflateBounded(std::string_view compressed, const InflateLimits &limits, DeflateWrapper wrapper)
{
    return inflateCopy(compressed, inflateBudget(compressed.size(), limits), wrapper, InflateProportion::of(limits));
}

std::optional<std::string> inflateLines(std::string_view compressed, const InflateLimits &limits, size_t maxLine,
                                        size_t *droppedLines, InflateRefusal *refusal, DeflateWrapper wrapper)
{
    if (refusal)
        *refusal = InflateRefusal::None;
    if (droppedLines)
        *droppedLines = 0;
    const size_t budget = inflateBudget(compressed.size(), limits);
    const size_t cap = std::min(inflateTotal(), budget + std::min(limits.overlongAllowance, SIZE_MAX - budget));
    // The overlong lines are not told from the good ones until the text is whole: the whole text
    // may run the allowance past the cap and the ratio, and no further; the good lines are held to
    // them alone.
    const InflateProportion proportion{limits.maxRatio, limits.ratioFloor, limits.overlongAllowance};
    TextInflater &inflater = threadTextInflater();
    const auto text = inflater.inflate(compressed, cap, wrapper, {}, size_t(1) << 20, proportion);
    if (!text) {
        if (refusal && inflater.refusedForSize())
            *refusal = inflater.refusedForProportion() ? InflateRefusal::Proportion : InflateRefusal::Cap;
        inflater.release();
        return std::nullopt;
    }
    std::string kept;
    kept.reserve(text->size());
    size_t dropped = 0;
    // Lines end in CR LF, CR or LF, as every reader of the text cuts them: a file of CR-ended
    // lines is many short lines, not one overlong one.
    const char *const end = text->data() + text->size();
    for (const char *p = text->data(); p < end;) {
        const char *q = findLineBreak(p, end);
        const size_t bare = size_t(q - p);
        if (q < end && *q == '\r')
            ++q;
        if (q < end && *q == '\n')
            ++q;
        if (bare > maxLine)
            ++dropped;
        else
            kept.append(p, size_t(q - p));
        p = q;
    }
    inflater.release();
    if (droppedLines)
        *droppedLines = dropped;
    if (kept.size() > budget) {
        // the good lines alone are out of proportion: a bomb of short lines
        if (refusal)
            *refusal = kept.size() > limits.cap ? InflateRefusal::Cap : InflateRefusal::Proportion;
        return std::nullopt;
    }
    return kept;
}

std::string deflateText(std::string_view text, int level)
{
#ifdef VT_HAVE_LIBDEFLATE
    // One compressor per thread and level, kept: each takes hundreds of kilobytes, and the data
    // server (and the tick fuzz target) compress small files many times a second.
    struct Kept {
        libdeflate_compressor *byLevel[13] = {};
        ~Kept()
        {
            for (libdeflate_compressor *c : byLevel)
                if (c)
                    libdeflate_free_compressor(c);
        }
    };
    thread_local Kept kept;
    libdeflate_compressor *c = nullptr;
    if (level >= 0 && level <= 12) {
        if (!kept.byLevel[level])
            kept.byLevel[level] = libdeflate_alloc_compressor(level);
        c = kept.byLevel[level];
    }
    if (c) {
        std::string out(libdeflate_zlib_compress_bound(c, text.size()), '\0');
        size_t n = libdeflate_zlib_compress(c, text.data(), text.size(), out.data(), out.size());
        if (n > 0) {
            out.resize(n);
            return out;
        }
    }
#endif
    uLongf bound = compressBound(uLong(text.size()));
    std::string out(bound, '\0');
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &bound, reinterpret_cast<const Bytef *>(text.data()),
                  uLong(text.size()), level) != Z_OK)
        return {};
    out.resize(bound);
    return out;
}

} // namespace vt
