#pragma once
// Whole-buffer inflation with an output cap, for the compressed data files and compressed
// replies. A body that does not inflate, or would inflate beyond the cap (a zip bomb), gives no
// text. libdeflate does the work where it is linked, zlib's streaming inflater otherwise.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vt {

constexpr size_t kDefaultInflateCap = size_t(1) << 30; // 1 GiB of text

// What stands around the deflate stream: a zlib header and Adler-32 trailer, or nothing. Bytes
// after the end of the stream are ignored.
enum class DeflateWrapper { Zlib, Raw };

std::optional<std::string> inflateCapped(std::string_view compressed, size_t cap = kDefaultInflateCap,
                                         DeflateWrapper wrapper = DeflateWrapper::Zlib);

// The same with zlib's streaming inflater (the benchmark compares the two).
std::optional<std::string> inflateCappedZlib(std::string_view compressed, size_t cap = kDefaultInflateCap,
                                             DeflateWrapper wrapper = DeflateWrapper::Zlib);

// zlib-compresses text (level 6 unless given); used by the data server and the demo data.
std::string deflateText(std::string_view text, int level = 6);

} // namespace vt
