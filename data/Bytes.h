#pragma once
// Byte-level helpers for the reply and file parsers: lines, comma fields and strict decimal
// numbers over string_views, so the hot paths build no string per field.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vtdata {

// Fields of one line cut at every separator. A separator at the very end opens no further
// field; two adjacent separators give an empty field; an empty line has no fields.
// Up to kMax fields are kept; `count` counts them all, so a longer line is still rejected.
struct Fields {
    static constexpr int kMax = 48;
    // left uninitialised: a line fills only the fields it has, and zeroing them per line costs
    const char *ptr[kMax];
    size_t len[kMax];
    int count = 0;

    std::string_view operator[](int i) const { return std::string_view(ptr[i], len[i]); }
};

void splitFields(std::string_view line, char sep, Fields &out);

// The first CR or LF in [p, end), or end. One pass over the bytes, 16 at a time: two searches
// (LF, then a CR before it) read a CR LF line twice.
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
// empty line; empty lines inside the text are passed on.
template <class Fn>
void forEachLine(std::string_view text, Fn &&fn)
{
    const char *p = text.data();
    const char *end = p + text.size();
    while (p < end) {
        const char *q = findLineBreak(p, end);
        fn(std::string_view(p, size_t(q - p)));
        if (q < end && *q == '\r')
            ++q;
        if (q < end && *q == '\n')
            ++q;
        p = q;
    }
}

// Strict decimal conversion of a whole field: optional leading white space, an optional sign,
// digits with at most one decimal point (and an exponent only when allowExponent). Nothing may
// be left over. The empty field converts to 0 and counts as a number.
bool parseNumber(std::string_view s, double &out, bool allowExponent = false);

// The double truncated toward zero into a 32-bit integer; values outside the range saturate
// (a NaN gives 0), so a huge volume never wraps into a negative one.
int32_t truncToInt(double v);

inline bool hasExponentLetter(std::string_view s)
{
    return !s.empty() && (std::memchr(s.data(), 'e', s.size()) || std::memchr(s.data(), 'E', s.size()));
}

inline bool contains(std::string_view s, std::string_view what)
{
    return s.find(what) != std::string_view::npos;
}

// Every occurrence of `what` removed from s.
std::string removeAll(std::string_view s, std::string_view what);
// Every occurrence of `from` replaced by `to`.
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);

} // namespace vtdata
