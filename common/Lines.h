#pragma once
// Lines of a reply or a file cut without a list of them all (a reply may hold millions of
// lines): one pass over the bytes, 16 at a time where the processor allows.
#include <string_view>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vt {

// The first CR or LF in [p, end), or end. Both bytes are looked for in one pass: two searches
// (LF, then a CR before it) would read a CR LF line twice.
inline const char *findLineBreak(const char *p, const char *end)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        if (const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf))))
            return p + __builtin_ctz(unsigned(hits));
    }
#endif
    for (; p < end; ++p)
        if (*p == '\r' || *p == '\n')
            return p;
    return end;
}

// Calls fn(line) for every line of text cut at CR LF, CR or LF. A final line break adds no
// empty line; empty lines inside the text are passed on. When fn returns bool, false stops.
template <class Fn>
void forEachLine(std::string_view text, Fn &&fn)
{
    const char *p = text.data();
    const char *end = p + text.size();
    while (p < end) {
        const char *q = findLineBreak(p, end);
        const std::string_view line(p, size_t(q - p));
        if constexpr (std::is_same_v<std::invoke_result_t<Fn &, std::string_view>, bool>) {
            if (!fn(line))
                return;
        } else {
            fn(line);
        }
        if (q < end && *q == '\r')
            ++q;
        if (q < end && *q == '\n')
            ++q;
        p = q;
    }
}

} // namespace vt
