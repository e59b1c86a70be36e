#include "data/Bytes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace vtdata {

void splitFields(std::string_view line, char sep, Fields &out)
{
    out.count = 0;
    const char *p = line.data();
    const char *end = p + line.size();
    while (p < end) {
        const char *q = static_cast<const char *>(std::memchr(p, sep, size_t(end - p)));
        if (!q)
            q = end;
        if (out.count < Fields::kMax) {
            out.ptr[out.count] = p;
            out.len[out.count] = size_t(q - p);
        }
        ++out.count;
        p = q + 1; // a separator at the end leaves p == end: no further field
    }
}

namespace {

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Whether the decimal number at p (digits with a point, then an optional exponent) lies below 1
// in magnitude: the power of ten of its first significant digit, plus its exponent, is negative.
bool belowDoubleRange(const char *p, const char *end)
{
    long long magnitude = 0;
    bool point = false, seen = false;
    for (; p < end; ++p) {
        const char c = *p;
        if (c == '.') {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        if (!seen && c == '0') {
            magnitude -= point; // a zero after the point and before the first significant digit
            continue;
        }
        if (!seen) {
            seen = true;
            magnitude -= point;
        } else if (!point) {
            ++magnitude;
        }
    }
    if (!seen)
        return true;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negative = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+'))
            ++p;
        long long exponent = 0;
        for (; p < end && *p >= '0' && *p <= '9'; ++p)
            exponent = std::min(exponent * 10 + (*p - '0'), 1000000000000LL);
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude < 0;
}

} // namespace

bool parseNumber(std::string_view s, double &out, bool allowExponent)
{
    if (s.empty()) {
        out = 0;
        return true;
    }
    const char *p = s.data();
    const char *end = p + s.size();
    while (p < end && isSpace(*p))
        ++p;
    bool neg = false;
    if (p < end && (*p == '+' || *p == '-')) {
        neg = *p == '-';
        ++p;
    }
    // Only digits or a point may follow: no second sign, no "inf" or "nan", no hex.
    if (p == end || !((*p >= '0' && *p <= '9') || *p == '.'))
        return false;

    // Fast path: plain decimals with few digits are exact as mantissa / 10^k.
    const char *start = p;
    uint64_t mant = 0;
    int digits = 0, fracDigits = 0;
    bool point = false, any = false;
    for (; p < end; ++p) {
        char c = *p;
        if (c >= '0' && c <= '9') {
            any = true;
            if (mant == 0 && c == '0' && !point) // leading zeros carry no digits
                continue;
            mant = mant * 10 + uint64_t(c - '0');
            ++digits;
            if (point)
                ++fracDigits;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any)
        return false; // "." alone
    if (p == end && digits <= 15 && fracDigits <= 22) {
        double v = double(mant) / kPow10[fracDigits];
        out = neg ? -v : v;
        return true;
    }
    if (p != end && !allowExponent)
        return false;
    // Long mantissas and exponents: the library conversion, which also rounds correctly.
    double v = 0;
    auto res = std::from_chars(start, end, v, allowExponent ? std::chars_format::general : std::chars_format::fixed);
    if (res.ec == std::errc::result_out_of_range) {
        // a value beyond double range still consumed the field: one too large saturates (with its
        // sign), one too small to tell from 0 is 0
        v = belowDoubleRange(start, end) ? 0.0 : HUGE_VAL;
    } else if (res.ec != std::errc()) {
        return false;
    }
    if (res.ptr != end)
        return false;
    out = neg ? -v : v;
    return true;
}

int32_t truncToInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return int32_t(v); // truncates toward zero
}

std::string removeAll(std::string_view s, std::string_view what)
{
    return replaceAll(s, what, {});
}

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to)
{
    std::string out;
    if (from.empty())
        return std::string(s);
    out.reserve(s.size());
    size_t pos = 0;
    for (;;) {
        size_t hit = s.find(from, pos);
        if (hit == std::string_view::npos) {
            out.append(s.substr(pos));
            return out;
        }
        out.append(s.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
    }
}

} // namespace vtdata
