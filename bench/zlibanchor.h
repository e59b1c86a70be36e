#pragma once
// The anchors' inflater: a whole body inflated into one string by zlib's streaming inflater, the
// buffer doubled as it fills, as a textbook program does it.
#include <zlib.h>

#include <string>

namespace vtbench {

// The inflated text, or "" when the body is no whole zlib stream. firstGuess: the buffer's first
// size as a multiple of the body's.
inline std::string zlibInflate(const std::string &body, size_t firstGuess = 2)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return {};
    std::string out(body.size() * firstGuess, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.data()));
    z.avail_in = uInt(body.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (z.total_out == out.size())
            out.resize(out.size() * 2);
        z.next_out = reinterpret_cast<Bytef *>(out.data() + z.total_out);
        z.avail_out = uInt(out.size() - z.total_out);
        rc = inflate(&z, Z_NO_FLUSH);
    }
    out.resize(rc == Z_STREAM_END ? size_t(z.total_out) : 0);
    inflateEnd(&z);
    return out;
}

} // namespace vtbench
