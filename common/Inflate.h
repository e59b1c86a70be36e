#pragma once
// Whole-buffer inflation with an output cap, for the compressed data files and compressed
// replies. A body that does not inflate, or would inflate beyond the cap (a zip bomb), gives no
// text. libdeflate does the work where it is linked, zlib's streaming inflater otherwise.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vt {

// The most text one compressed file may inflate to unless a setting says otherwise: a few times
// the largest real data file (27 MB), so a bomb cannot fill memory below the cap.
constexpr size_t kDefaultInflateCap = size_t(64) << 20;

// What stands around the deflate stream: a zlib header and Adler-32 trailer, or nothing. Bytes
// after the end of the stream are ignored.
enum class DeflateWrapper { Zlib, Raw };

std::optional<std::string> inflateCapped(std::string_view compressed, size_t cap = kDefaultInflateCap,
                                         DeflateWrapper wrapper = DeflateWrapper::Zlib);

// The same with zlib's streaming inflater (the benchmark compares the two).
std::optional<std::string> inflateCappedZlib(std::string_view compressed, size_t cap = kDefaultInflateCap,
                                             DeflateWrapper wrapper = DeflateWrapper::Zlib);

// What one compressed reply may inflate to: at most cap, and at most maxRatio times its compressed
// size (real market text compresses 5 to 10 times, a bomb about 1,000), though a small reply may
// always reach ratioFloor.
struct InflateLimits {
    size_t cap = kDefaultInflateCap;
    size_t maxRatio = 100;
    size_t ratioFloor = size_t(1) << 20;
};
size_t inflateBudget(size_t compressedSize, const InflateLimits &limits);

// inflateCapped with the budget of the limits: a body out of proportion is refused whole.
std::optional<std::string> inflateBounded(std::string_view compressed, const InflateLimits &limits = {},
                                          DeflateWrapper wrapper = DeflateWrapper::Zlib);

// zlib-compresses text (level 6 unless given); used by the data server and the demo data.
std::string deflateText(std::string_view text, int level = 6);

} // namespace vt
