#pragma once
// Byte-level helpers for the reply and file parsers: lines, comma fields and strict decimal
// numbers over string_views, so the hot paths build no string per field.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/Lines.h"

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

using vt::findLineBreak;
using vt::forEachLine;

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
