#pragma once
// Zip bombs as a hostile server sends them: a body of a few megabytes whose text would run to
// gigabytes, made without ever holding the text.
#include <zlib.h>

#include <string>
#include <string_view>

namespace vttest {

// A zlib body of about bodyBytes whose text is `pattern` repeated (a thousand times the body, and
// more): one deflated megabyte of it, ended by a full flush so it refers to nothing before it,
// repeated. The stream never ends: a reader refuses it long before.
inline std::string bombBody(std::string_view pattern, size_t bodyBytes)
{
    std::string run;
    while (run.size() < (size_t(1) << 20))
        run += pattern;
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string segment(deflateBound(&zs, uLong(run.size())) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef *>(run.data());
    zs.avail_in = uInt(run.size());
    zs.next_out = reinterpret_cast<Bytef *>(segment.data());
    zs.avail_out = uInt(segment.size());
    deflate(&zs, Z_FULL_FLUSH);
    segment.resize(segment.size() - zs.avail_out);
    deflateEnd(&zs);
    std::string body = "\x78\xda"; // a zlib header
    while (body.size() + segment.size() <= bodyBytes)
        body += segment;
    return body;
}

} // namespace vttest
