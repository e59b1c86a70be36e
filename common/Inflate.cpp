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

std::optional<std::string> inflateCappedZlib(std::string_view compressed, size_t cap, DeflateWrapper wrapper)
{
    if (compressed.empty())
        return std::nullopt;
    z_stream zs{};
    if (inflateInit2(&zs, wrapper == DeflateWrapper::Raw ? -15 : 15) != Z_OK)
        return std::nullopt;
    // an uninitialised buffer that grows by doubling; the text is copied out at its exact size
    size_t size = std::min(cap, std::max<size_t>(compressed.size() * 8, 65536));
    std::unique_ptr<char[]> out(new char[size]);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.data()));
    zs.avail_in = uInt(std::min<size_t>(compressed.size(), 0xffffffffu));
    size_t produced = 0;
    int rc = Z_OK;
    for (;;) {
        if (produced == size) {
            if (size >= cap) {
                rc = Z_BUF_ERROR;
                break;
            }
            size_t bigger = std::min(cap, size * 2);
            std::unique_ptr<char[]> grown(new char[bigger]);
            std::memcpy(grown.get(), out.get(), produced);
            out = std::move(grown);
            size = bigger;
        }
        zs.next_out = reinterpret_cast<Bytef *>(out.get() + produced);
        zs.avail_out = uInt(std::min<size_t>(size - produced, 0xffffffffu));
        uInt before = zs.avail_out;
        rc = inflate(&zs, Z_NO_FLUSH);
        produced += before - zs.avail_out;
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK && !(rc == Z_BUF_ERROR && zs.avail_out == 0))
            break;
        if (zs.avail_in == 0 && zs.avail_out != 0) {
            rc = Z_DATA_ERROR; // truncated stream
            break;
        }
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END)
        return std::nullopt;
    return std::string(out.get(), produced);
}

std::optional<std::string> inflateCapped(std::string_view compressed, size_t cap, DeflateWrapper wrapper)
{
#ifdef VT_HAVE_LIBDEFLATE
    if (compressed.empty())
        return std::nullopt;
    struct Free {
        void operator()(libdeflate_decompressor *d) const { libdeflate_free_decompressor(d); }
    };
    thread_local std::unique_ptr<libdeflate_decompressor, Free> dec(libdeflate_alloc_decompressor());
    if (!dec)
        return inflateCappedZlib(compressed, cap, wrapper);
    // An uninitialised scratch buffer per thread, reused between calls (a string would be
    // zero-filled on every resize); the text is copied out at its exact size.
    thread_local std::unique_ptr<char[]> scratch;
    thread_local size_t scratchSize = 0;
    struct Shrink {
        ~Shrink()
        {
            if (scratchSize > (size_t(256) << 20)) {
                scratch.reset();
                scratchSize = 0;
            }
        }
    } shrink;
    size_t size = std::min(cap, std::max<size_t>(compressed.size() * 8, 65536));
    for (;;) {
        if (scratchSize < size) {
            scratch.reset(new char[size]);
            scratchSize = size;
        }
        size_t actual = 0;
        auto rc = wrapper == DeflateWrapper::Raw
                      ? libdeflate_deflate_decompress(dec.get(), compressed.data(), compressed.size(),
                                                      scratch.get(), size, &actual)
                      : libdeflate_zlib_decompress(dec.get(), compressed.data(), compressed.size(), scratch.get(),
                                                   size, &actual);
        if (rc == LIBDEFLATE_SUCCESS)
            return std::string(scratch.get(), actual);
        if (rc != LIBDEFLATE_INSUFFICIENT_SPACE || size >= cap)
            return std::nullopt;
        size = std::min(cap, size * 2);
    }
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
