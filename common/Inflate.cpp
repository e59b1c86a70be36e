#include "common/Inflate.h"
#include "common/Lines.h"

#include <zlib.h>
#if __has_include(<libdeflate.h>)
#include <libdeflate.h>
#define VT_HAVE_LIBDEFLATE 1
#endif
#if defined(VT_HAVE_ISAL) && __has_include(<isa-l/igzip_lib.h>)
#include <isa-l/igzip_lib.h>
#else
#undef VT_HAVE_ISAL
#endif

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
#include <utility>

#include <sys/mman.h>

namespace vt {

namespace {

// An uninitialised output buffer, kept and grown to the largest size asked for: only what a text
// needs is taken. A buffer that may move (its text is read once whole) is a heap block up to
// kHeapUpTo: the heap's pages are warm, in large pages, where a fresh mapping costs a fault for
// each page the text fills (in a fresh process, a third of the inflation's time). Beyond that, and
// for a buffer that must stay in place, it is a mapping of its own: a block that size would take
// the heap's top, the pages the heap faulted in ahead for the parsed series included, and stay
// resident once freed; a mapping grows without a copy (its pages move) and goes back whole.
struct Scratch {
    static constexpr size_t kMappedFrom = size_t(16) << 20, kHeapUpTo = size_t(64) << 20;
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
        void *p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        // Large pages: a text of hundreds of megabytes in small ones costs a fault every 4 KB, on
        // the inflating thread (more than its inflation), and the parser's misses.
        madvise(p, n, MADV_HUGEPAGE);
        bytes = static_cast<char *>(p);
        size = n;
        mapped = true;
    }
};

// Room for a text of at most cap bytes: one byte more, so that a text of exactly cap bytes ends
// the stream inside the room and a longer one fills it.
size_t roomFor(size_t cap)
{
    return cap < SIZE_MAX ? cap + 1 : cap;
}

// Where a buffer that may grow starts: about what the body inflates to (bulk text is three to ten
// times its compressed size; the buffer grows when a text is larger), at least a small reply's,
// and no more than the heap gives. A guess past that took a mapping of its own, whose pages a
// fresh process faulted in one by one (and a system short of large pages compacted memory for),
// where the heap's are marked for large pages: the first inflation of a process, in small pages,
// took half as long again as the library alone into a buffer from the heap. A text that outgrows
// the heap's share moves to a mapping once.
size_t firstSize(size_t compressedSize, size_t room)
{
    constexpr size_t kSmallest = size_t(64) << 10, kTimes = 8;
    const size_t guess = compressedSize > SIZE_MAX / kTimes ? SIZE_MAX : compressedSize * kTimes;
    return std::min({room, std::max(guess, kSmallest), Scratch::kHeapUpTo});
}

// Whether text bytes are out of proportion to the compressed bytes read for them.
bool outOfProportion(size_t text, size_t read, const InflateProportion &p)
{
    if (p.maxRatio == 0)
        return false;
    const size_t allowed = std::max(read > SIZE_MAX / p.maxRatio ? SIZE_MAX : read * p.maxRatio, p.floor);
    return text > allowed && text - allowed > p.allowance;
}

#ifdef VT_HAVE_ISAL
// One stream inflated into its buffer as its body arrives. Each piece of text is at most
// pieceSize bytes (and at most 1 GiB: the library counts in 32 bits); the body is taken in
// slices of at most 1 GiB likewise. A buffer that may move grows as the text needs; a fixed one
// holds the room from the start.
struct IsalStream {
    Scratch *buffer = nullptr;
    bool movable = false;
    size_t cap = 0, room = 0, piece = 0, produced = 0, reported = 0, read = 0;
    InflateProportion proportion;
    bool done = false, overCap = false, overProportion = false;
    bool *refused = nullptr; // set by the reader (TextInflater::refuse) from inside progress

    char *out() const { return buffer->bytes; }

    void begin(inflate_state &st, Scratch &text, bool mayMove, size_t capBytes, DeflateWrapper wrapper,
               bool reporting, size_t pieceSize, InflateProportion ratio, bool *refusedFlag)
    {
        isal_inflate_init(&st);
        st.crc_flag = wrapper == DeflateWrapper::Raw ? ISAL_DEFLATE : ISAL_ZLIB; // zlib: header and Adler-32 checked
        buffer = &text;
        movable = mayMove;
        cap = capBytes;
        room = roomFor(capBytes);
        proportion = ratio;
        // The proportion is checked after every piece: at most a megabyte of text past it.
        const size_t most = reporting ? pieceSize : ratio.maxRatio ? kCheckedPiece : room;
        piece = std::clamp<size_t>(most, 1, kSlice);
        produced = reported = read = 0;
        done = overCap = overProportion = false;
        refused = refusedFlag;
    }

    // Inflates what the bytes give; false when the stream is damaged, asks for a preset
    // dictionary, grows beyond the cap or out of proportion, or its reader refuses it. Bytes
    // after the end of the stream are ignored.
    bool feed(inflate_state &st, std::string_view compressed, const TextInflater::Progress &progress)
    {
        const uint8_t *const first = reinterpret_cast<const uint8_t *>(compressed.data());
        st.next_in = const_cast<uint8_t *>(first);
        size_t inLeft = compressed.size();
        st.avail_in = 0;
        const size_t readBefore = read;
        while (!done) {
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
            produced += wrote;
            read = readBefore + size_t(st.next_in - first);
            overCap = produced > cap;
            overProportion = !overCap && outOfProportion(produced, read, proportion);
            if (rc < 0 || rc == ISAL_NEED_DICT || overCap || overProportion)
                return false;
            done = st.block_state == ISAL_BLOCK_FINISH;
            if (progress && produced > reported) {
                reported = produced;
                progress(std::string_view(out(), produced)); // the whole text last, and only once
                if (refused && *refused)
                    return false;
            }
            if (done)
                return true;
            if (st.avail_in == 0 && inLeft == 0 && st.avail_out > 0)
                return true; // all taken and nothing held back: the stream wants more bytes
            if (wrote == 0 && st.next_in == inBefore && want > 0)
                return false; // no step forward with bytes in hand
        }
        return true;
    }

    static constexpr size_t kSlice = size_t(1) << 30, kCheckedPiece = size_t(1) << 20;
};
#endif

#ifdef VT_HAVE_LIBDEFLATE
struct FreeDecompressor {
    void operator()(libdeflate_decompressor *d) const { libdeflate_free_decompressor(d); }
};
using Decompressor = std::unique_ptr<libdeflate_decompressor, FreeDecompressor>;

[[maybe_unused]] std::optional<size_t> libdeflateInflate(libdeflate_decompressor *dec, std::string_view compressed, char *out,
                                        size_t cap, DeflateWrapper wrapper, bool *overCap = nullptr)
{
    size_t actual = 0;
    const auto rc = wrapper == DeflateWrapper::Raw
                        ? libdeflate_deflate_decompress(dec, compressed.data(), compressed.size(), out, cap, &actual)
                        : libdeflate_zlib_decompress(dec, compressed.data(), compressed.size(), out, cap, &actual);
    if (overCap)
        *overCap = rc == LIBDEFLATE_INSUFFICIENT_SPACE;
    if (rc != LIBDEFLATE_SUCCESS)
        return std::nullopt; // not a stream, or a text longer than the cap
    return actual;
}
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
            b.freed.wait_for(lock, std::chrono::milliseconds(10));
        }
        b.reserved += bytes_;
        held_ = true;
    }
    ~Reservation()
    {
        if (!held_)
            return;
        SharedBudget &b = sharedBudget();
        {
            std::lock_guard<std::mutex> lock(b.mutex);
            b.reserved -= bytes_;
        }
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
#if defined(VT_HAVE_ISAL)
    inflate_state isal;
    IsalStream stream;
#else
    std::string body; // the whole-buffer inflaters take the body once it is whole
#if defined(VT_HAVE_LIBDEFLATE)
    Decompressor dec{libdeflate_alloc_decompressor()};
#endif
#endif
};

TextInflater::TextInflater() : state_(new State) {}
TextInflater::~TextInflater() = default;

std::optional<std::string_view> TextInflater::inflate(std::string_view compressed, size_t cap, DeflateWrapper wrapper,
                                                      const Progress &progress, size_t pieceSize,
                                                      InflateProportion proportion)
{
    if (compressed.empty())
        return std::nullopt;
    if (!start(cap, wrapper, progress, pieceSize, proportion, compressed.size()))
        return std::nullopt;
    feed(compressed);
    return end();
}

bool TextInflater::begin(size_t cap, DeflateWrapper wrapper, const Progress &progress, size_t pieceSize,
                         InflateProportion proportion)
{
    return start(cap, wrapper, progress, pieceSize, proportion, 0);
}

bool TextInflater::start(size_t cap, DeflateWrapper wrapper, const Progress &progress, size_t pieceSize,
                         InflateProportion proportion, size_t sizeHint)
{
    State &s = *state_;
    s.reserved.reset();
    s.failed = true;
    s.refusedForSize = s.refusedForProportion = s.refusedByReader = false;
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
    const bool movable = !progress;
    if (movable)
        s.text.grow(firstSize(sizeHint, roomFor(cap)), 0);
    else
        s.text.fixedAt(roomFor(cap));
    s.stream.begin(s.isal, s.text, movable, cap, wrapper, bool(progress), pieceSize, proportion,
                   &s.refusedByReader);
#else
    (void)pieceSize;
    (void)sizeHint;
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
    // The whole-buffer inflaters need the whole room before they start; the proportion is checked
    // on the whole text.
    char *out = s.text.fixedAt(roomFor(s.cap));
    std::optional<size_t> n;
#if defined(VT_HAVE_LIBDEFLATE)
    if (s.dec)
        n = libdeflateInflate(s.dec.get(), body, out, s.cap, s.wrapper, &s.refusedForSize);
    else
#endif
        n = zlibInflate(body, out, s.cap, s.wrapper, &s.refusedForSize);
    if (!n)
        return std::nullopt;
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
    state_->text.release();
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

std::optional<std::string> inflateBounded(std::string_view compressed, const InflateLimits &limits,
                                          DeflateWrapper wrapper)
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
    const size_t cap = std::min({limits.cap, inflateTotal(), budget + std::min(limits.overlongAllowance, SIZE_MAX - budget)});
    // The overlong lines are not told from the good ones until the text is whole: the whole text
    // may run the allowance past the ratio, and no further.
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
