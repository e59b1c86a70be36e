#pragma once
// Whole-buffer zlib inflation with an output cap, for the compressed data files. A body that
// does not inflate, or would inflate beyond the cap (a zip bomb), gives no text.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vtdata {

constexpr size_t kDefaultInflateCap = size_t(1) << 30; // 1 GiB of text

std::optional<std::string> inflateCapped(std::string_view compressed, size_t cap = kDefaultInflateCap);

// The same with zlib's streaming inflater (the benchmark compares the two).
std::optional<std::string> inflateCappedZlib(std::string_view compressed, size_t cap = kDefaultInflateCap);

// zlib-compresses text (level 6 unless given); used by the data server and the demo data.
std::string deflateText(std::string_view text, int level = 6);

} // namespace vtdata
