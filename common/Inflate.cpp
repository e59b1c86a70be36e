#include "common/Inflate.h"

#include <zlib.h>
#if __has_include(<libdeflate.h>)
#include <libdeflate.h>
#define VT_HAVE_LIBDEFLATE 1
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace vt {

namespace {

// One uninitialised output buffer per thread, grown to the largest cap asked for and kept: only
// the pages an inflation writes are ever touched, so a cap of tens of megabytes costs address
// space, not memory. Each inflation writes its whole text here in one pass, and the text is
// copied out once at its exact size (no guessed size, no retry, no regrowth).
struct Scratch {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
    char *atLeast(size_t n)
    {
        if (size < n) {
            bytes.reset(); // the old buffer goes back to the heap before the larger one is taken
            bytes.reset(new char[n]);
            size = n;
        }
        return bytes.get();
    }
};
thread_local Scratch scratch;

} // namespace

std::optional<std::string> inflateCappedZlib(std::string_view compressed, size_t cap, DeflateWrapper wrapper)
{
    if (compressed.empty() || cap == 0)
        return std::nullopt;
    z_stream zs{};
    if (inflateInit2(&zs, wrapper == DeflateWrapper::Raw ? -15 : 15) != Z_OK)
        return std::nullopt;
    char *out = scratch.atLeast(cap);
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
    if (rc != Z_STREAM_END)
        return std::nullopt;
    return std::string(out, produced);
}

std::optional<std::string> inflateCapped(std::string_view compressed, size_t cap, DeflateWrapper wrapper)
{
#ifdef VT_HAVE_LIBDEFLATE
    if (compressed.empty() || cap == 0)
        return std::nullopt;
    struct Free {
        void operator()(libdeflate_decompressor *d) const { libdeflate_free_decompressor(d); }
    };
    thread_local std::unique_ptr<libdeflate_decompressor, Free> dec(libdeflate_alloc_decompressor());
    if (!dec)
        return inflateCappedZlib(compressed, cap, wrapper);
    char *out = scratch.atLeast(cap);
    size_t actual = 0;
    const auto rc = wrapper == DeflateWrapper::Raw
                        ? libdeflate_deflate_decompress(dec.get(), compressed.data(), compressed.size(), out, cap,
                                                        &actual)
                        : libdeflate_zlib_decompress(dec.get(), compressed.data(), compressed.size(), out, cap,
                                                     &actual);
    if (rc != LIBDEFLATE_SUCCESS)
        return std::nullopt; // not a stream, or a text longer than the cap
    return std::string(out, actual);
#else
    return inflateCappedZlib(compressed, cap, wrapper);
#endif
}

size_t inflateBudget(size_t compressedSize, const InflateLimits &limits)
{
    size_t byRatio = compressedSize > SIZE_MAX / std::max<size_t>(limits.maxRatio, 1)
                         ? SIZE_MAX
                         : compressedSize * std::max<size_t>(limits.maxRatio, 1);
    return std::min(limits.cap, std::max(byRatio, limits.ratioFloor));
}

std::optional<std::string> inflateBounded(std::string_view compressed, const InflateLimits &limits,
                                          DeflateWrapper wrapper)
{
    return inflateCapped(compressed, inflateBudget(compressed.size(), limits), wrapper);
}

std::string deflateText(std::string_view text, int level)
{
#ifdef VT_HAVE_LIBDEFLATE
    if (libdeflate_compressor *c = libdeflate_alloc_compressor(level)) {
        std::string out(libdeflate_zlib_compress_bound(c, text.size()), '\0');
        size_t n = libdeflate_zlib_compress(c, text.data(), text.size(), out.data(), out.size());
        libdeflate_free_compressor(c);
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
