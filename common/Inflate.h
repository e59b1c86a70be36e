#pragma once
// Whole-buffer inflation with an output cap, for the compressed data files and compressed
// replies. A body that does not inflate, or would inflate beyond the cap (a zip bomb), gives no
// text. ISA-L's inflater does the work where it is linked (the fastest here, and it streams),
// else zlib's; a stream gets one answer from either, zlib's: a damaged stream gives no text, a
// whole one within its bounds its text.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vt {

// The most text one compressed file may inflate to unless a setting says otherwise. The largest
// file is the 1-minute bulk file of the whole market at its longest history, with room to spare:
// 1,300 contracts x 12 days x 555 bars a day (night session to 02:30) x 80 bytes a line = 693 MB.
// A text's buffer grows with the text, not with the cap; a bomb ends long before it, refused by
// its proportion to the bytes given (InflateProportion) or by the reader that knows what a file
// holds.
constexpr size_t kDefaultInflateCap = size_t(1) << 30;

// What every inflation running at one time may hold together unless a setting says otherwise:
// room for the bulk loads that run side by side at the default cap (four), and the small replies
// beside them. Raising one reply's cap cannot raise this.
constexpr size_t kDefaultInflateTotal = size_t(4) << 30;
// The budget shared by all inflations of the process: each reserves its cap before it starts
// and gives it back when done; one that does not fit waits (while the calling worker is not
// stopped, at most a minute) for the others to end; one whose cap alone is larger fails at once.
void setInflateTotal(size_t bytes);
size_t inflateTotal();
// Bytes reserved by the inflations running now.
size_t inflateReserved();

// What stands around the deflate stream: a zlib header and Adler-32 trailer, or nothing. Bytes
// after the end of the stream are ignored.
enum class DeflateWrapper { Zlib, Raw };

std::optional<std::string> inflateCapped(std::string_view compressed, size_t cap = kDefaultInflateCap,
                                         DeflateWrapper wrapper = DeflateWrapper::Zlib);

// The same with zlib's streaming inflater (the benchmark compares the two).
std::optional<std::string> inflateCappedZlib(std::string_view compressed, size_t cap = kDefaultInflateCap,
                                             DeflateWrapper wrapper = DeflateWrapper::Zlib);

// What one compressed reply may inflate to: at most cap (and the shared total), and at most
// maxRatio times its compressed size (real market text compresses 5 to 10 times, a bomb about
// 1,000), though a small reply may always reach ratioFloor. Lines a reader refuses as overlong
// may take overlongAllowance more (see inflateLines).
struct InflateLimits {
    size_t cap = kDefaultInflateCap;
    size_t maxRatio = 100;
    size_t ratioFloor = size_t(1) << 20;
    size_t overlongAllowance = size_t(8) << 20;
};
size_t inflateBudget(size_t compressedSize, const InflateLimits &limits);

// The ratio of the limits checked while inflating: the text may at no point be more than
// maxRatio times the compressed bytes given so far, though it may always reach floor. A body
// given whole is bounded by all of it from the start, so a whole stream within that bound is
// taken whatever the ratio of its first bytes, and a bomb ends at the bound (a few megabytes for
// a body of a few dozen kilobytes); a body given piece by piece (a download) by the pieces so far,
// so a bomb ends within its first megabyte or two of text, not once the cap is full. Real market
// text (5 to 10 times) never comes near. 0: no such check.
// allowance: bytes the text may take beyond that (the overlong lines a reader by lines drops).
struct InflateProportion {
    size_t maxRatio = 0;
    size_t floor = 0;
    size_t allowance = 0;
    static InflateProportion of(const InflateLimits &limits) { return {limits.maxRatio, limits.ratioFloor, 0}; }
};

// inflateCapped with the budget of the limits: a body out of proportion is refused whole.
std::optional<std::string> inflateBounded(std::string_view compressed, const InflateLimits &limits = {},
                                          DeflateWrapper wrapper = DeflateWrapper::Zlib);

// Why a text was refused for its size: beyond the cap, or out of proportion to its compressed bytes.
enum class InflateRefusal { None, Cap, Proportion };

// inflateBounded for text read line by line: lines longer than maxLine bytes are dropped (counted
// in droppedLines) and count against neither the cap nor the ratio, so one garbage line does not
// cost the good ones; together they may take overlongAllowance beyond the budget. The ratio is checked
// while the text is written, as for inflateBounded: a bomb ends within its first megabytes,
// whatever it would grow to. refusal (when given) tells a text refused for its size from a body
// that is no stream, damaged or cut short (None).
std::optional<std::string> inflateLines(std::string_view compressed, const InflateLimits &limits, size_t maxLine,
                                        size_t *droppedLines = nullptr, InflateRefusal *refusal = nullptr,
                                        DeflateWrapper wrapper = DeflateWrapper::Zlib);

// Inflates into a buffer of its own that is kept from one stream to the next, so the text is
// written once, where its reader reads it: no copy of the whole, no retry. The buffer takes what
// the text needs: a text read while it is written (with a progress function), or a large one that
// a body given whole suggests, has a mapping reserved at once at the room its bounds leave (the
// cap, and the body's proportion), as address space whose pages a thread of the inflater's own
// faults in just ahead of the text; a small one starts at what the body suggests and grows with
// the text (moving, as nobody reads it before it is whole). One object per thread (not shared).
class TextInflater {
public:
    TextInflater();
    ~TextInflater();
    TextInflater(const TextInflater &) = delete;
    TextInflater &operator=(const TextInflater &) = delete;

    // What inflate reports after each piece of text it has written: the text so far (its start
    // stays where it is and the bytes already reported never change).
    using Progress = std::function<void(std::string_view textSoFar)>;

    // The whole text, valid until the next call; nothing when the body is not a stream, is
    // damaged or cut short, would inflate beyond cap, or (with a proportion) grows out of
    // proportion to the bytes given. With a progress function the text is written piece by piece
    // (pieceSize bytes) and reported after each, so a reader can follow the inflater; when the
    // streaming inflater is not linked it is reported once, whole.
    std::optional<std::string_view> inflate(std::string_view compressed, size_t cap,
                                            DeflateWrapper wrapper = DeflateWrapper::Zlib, const Progress &progress = {},
                                            size_t pieceSize = size_t(1) << 20, InflateProportion proportion = {});

    // Whether the last stream was refused for its size (its text beyond the cap, out of
    // proportion, refused by its reader, or the cap beyond what all inflations together may
    // hold) rather than damaged or cut short; refusedForProportion tells the second of these.
    bool refusedForSize() const;
    bool refusedForProportion() const;
    // Called by the progress function: the text so far already shows the stream is not what it
    // should be (a reader that knows what a file can hold). The stream ends at once, refused for
    // its size.
    void refuse();
    // Gives the kept buffer back to the heap (a text returned before is no longer valid); the next
    // inflation takes a new one. For a thread whose next inflation is far off or small.
    void release();
    // Bytes of the kept buffer (address space taken from the heap).
    size_t keptBytes() const;
    // What the last stream cost the buffer, once it ended: the bytes of text it wrote, and of the
    // pages faulted in ahead of it, whether it was taken or refused (a bomb's memory).
    size_t highWater() const;
    // The same for a body that arrives piece by piece (a download): begin reserves the cap in the
    // shared budget (false when it cannot), feed inflates each piece of the body as it comes (false once the stream is
    // damaged or beyond the cap: the rest need not be fed), end gives the whole text as inflate
    // does, nothing when the body ended before the stream did. Every begin is followed by an end.
    // Where the streaming inflater is not linked, the body is kept and inflated by end.
    // announcedBody: the body's length as its reply announced it (0: not known), which tells how
    // large the text is likely to be.
    bool begin(size_t cap, DeflateWrapper wrapper = DeflateWrapper::Zlib, const Progress &progress = {},
               size_t pieceSize = size_t(1) << 20, InflateProportion proportion = {}, size_t announcedBody = 0);
    bool feed(std::string_view compressed);
    std::optional<std::string_view> end();

private:
    bool start(size_t cap, DeflateWrapper wrapper, const Progress &progress, size_t pieceSize,
               InflateProportion proportion, size_t wholeBody, size_t announcedBody);
    struct State;
    std::unique_ptr<State> state_;
};

// The calling thread's inflater: one kept buffer per thread, for the bulk loads that follow one
// another on a thread. A text it returns is valid until the thread's next inflation.
// inflateCapped, inflateBounded and inflateLines write into it too, and give its buffer back once
// they have copied their text out: a long-lived thread (a refresh loop, a view's worker) inflates a
// reply now and then, and its buffer, sized to the reply's budget, would otherwise stay taken for
// the rest of the session.
TextInflater &threadTextInflater();

// zlib-compresses text (level 6 unless given); used by the data server and the demo data.
std::string deflateText(std::string_view text, int level = 6);

} // namespace vt
