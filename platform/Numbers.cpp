#include "platform/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vt {

namespace {
std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}
} // namespace

bool tryParseDouble(std::string_view text, double &out)
{
    std::string_view s = trimBlanks(text);
    if (s.empty())
        return false;
    size_t i = 0;
    if (s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-')
            return false;
    }
    if (i < s.size() && s[i] == '-')
        ++i;
    int digits = 0, dots = 0;
    while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.')) {
        (s[i] == '.' ? dots : digits)++;
        ++i;
    }
    if (digits == 0 || dots > 1)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        int expDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    if (i != s.size())
        return false;
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ptr != s.data() + s.size())
        return false;
    if (r.ec == std::errc::result_out_of_range) {
        // Too small to represent counts as zero; too large is no number.
        bool nonZeroMantissa = false;
        for (char c : s.substr(0, s.find_first_of("eE")))
            if (c >= '1' && c <= '9')
                nonZeroMantissa = true;
        const auto e = s.find_first_of("eE");
        if (!nonZeroMantissa || (e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-')) {
            out = 0.0;
            return true;
        }
        return false;
    }
    if (r.ec != std::errc() || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

bool tryParseInt64(std::string_view text, long long &out)
{
    std::string_view s = trimBlanks(text);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty() || (s.size() > 1 && s[0] == '-' && s[1] == '+'))
        return false;
    long long v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return false;
    out = v;
    return true;
}

bool tryParseInt(std::string_view text, int &out)
{
    long long v = 0;
    if (!tryParseInt64(text, v) || v < -2147483648LL || v > 2147483647LL)
        return false;
    out = int(v);
    return true;
}

std::string intToStr(long long value)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

namespace {

// Writes into a caller's buffer and counts what does not fit, as snprintf does.
class Writer {
public:
    Writer(char *out, size_t size) : out_(out), size_(size) {}
    void put(char c)
    {
        if (n_ < size_)
            out_[n_] = c;
        ++n_;
    }
    void put(std::string_view s)
    {
        for (char c : s)
            put(c);
    }
    size_t size() const { return n_; }

private:
    char *out_;
    size_t size_;
    size_t n_ = 0;
};

void writeGeneral(Writer &w, double value)
{
    if (std::isnan(value))
        return w.put("NAN");
    if (std::isinf(value))
        return w.put(value > 0 ? "INF" : "-INF");
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    const std::string_view s(buf, size_t(r.ptr - buf));
    const auto e = s.find('e');
    if (e == std::string_view::npos)
        return w.put(s);
    // "1e+20" -> "1E20", "1e-07" -> "1E-7", the platform's look.
    w.put(s.substr(0, e));
    w.put('E');
    std::string_view exp = s.substr(e + 1);
    const bool neg = !exp.empty() && exp[0] == '-';
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-'))
        exp.remove_prefix(1);
    while (exp.size() > 1 && exp[0] == '0')
        exp.remove_prefix(1);
    if (neg)
        w.put('-');
    w.put(exp);
}

// A section as the pattern writes it: the prefix and suffix keep their quotes and commas, which
// writeLiteral leaves out.
struct Section {
    std::string_view prefix, suffix;
    int minInt = 0;  // required integer digits
    int minFrac = 0; // required decimals
    int maxFrac = 0; // decimals shown at most
    bool grouping = false;
    bool hasDigits = false;
};

void writeLiteral(Writer &w, std::string_view t)
{
    bool in = false;
    char q = 0;
    for (char c : t) {
        if (in) {
            if (c == q)
                in = false;
            else
                w.put(c);
        } else if (c == '"' || c == '\'') {
            in = true;
            q = c;
        } else if (c != ',') {
            w.put(c);
        }
    }
}

Section parseSection(std::string_view p)
{
    Section s;
    // Positions of the first and last digit placeholder decide what is prefix and suffix.
    size_t first = std::string_view::npos, last = 0;
    bool inQuote = false;
    char q = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        if (inQuote) {
            if (c == q)
                inQuote = false;
            continue;
        }
        if (c == '"' || c == '\'') {
            inQuote = true;
            q = c;
            continue;
        }
        if (c == '0' || c == '#') {
            if (first == std::string_view::npos)
                first = i;
            last = i;
        }
    }
    if (first == std::string_view::npos) {
        s.prefix = p;
        return s;
    }
    s.hasDigits = true;
    s.prefix = p.substr(0, first);
    std::string_view body = p.substr(first, last - first + 1);
    // A "." right after the last placeholder still belongs to the number ("0." style).
    s.suffix = p.substr(last + 1);
    const size_t dot = body.find('.');
    std::string_view intPart = dot == std::string_view::npos ? body : body.substr(0, dot);
    std::string_view fracPart = dot == std::string_view::npos ? std::string_view() : body.substr(dot + 1);
    // ",0" has its comma before the first placeholder.
    if (first > 0 && p.substr(0, first).find(',') != std::string_view::npos)
        s.grouping = true;
    bool seenZero = false;
    for (char c : intPart) {
        if (c == ',')
            s.grouping = true;
        else if (c == '0')
            seenZero = true;
        if (c == '0' || (c == '#' && seenZero))
            ++s.minInt;
    }
    int pos = 0;
    for (char c : fracPart) {
        if (c == '0' || c == '#') {
            ++pos;
            s.maxFrac = pos;
            if (c == '0')
                s.minFrac = pos;
        }
    }
    return s;
}

// |value| rounded half away from zero on its 15-significant-digit decimal form, without the heap:
// the digits as far as they can differ from zero, then a count of zeros up to the decimals asked
// (a pattern may ask for more decimals than any buffer holds).
struct Decimal {
    // The most digits held: 324 zeros before the significant digits of the smallest double, its
    // 15 significant digits, and one more for a carry out of the first digit.
    char all[324 + 15 + 1];
    int first = 0;   // the first integer digit shown: leading zeros are skipped, one is kept
    int pointAt = 0; // the decimal point's place in all
    int held = 0;    // digits held in all
    int zeros = 0;   // zeros implied after them

    std::string_view intDigits() const { return {all + first, size_t(pointAt - first)}; }
    std::string_view fracHeld() const { return {all + pointAt, size_t(held - pointAt)}; }
    bool isZero() const
    {
        return std::string_view(all + first, size_t(held - first)).find_first_not_of('0') == std::string_view::npos;
    }
};

void roundDecimal(double value, int decimals, Decimal &d)
{
    value = std::fabs(value);
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    std::string_view sci(buf, size_t(r.ptr - buf));
    const auto e = sci.find('e');
    int exp = 0;
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp);
    // value = d.ddd * 10^exp: its integer part has exp+1 digits.
    std::string_view digits = value == 0.0 ? std::string_view("0") : sci.substr(0, e);
    const int intLen = value == 0.0 ? 1 : exp + 1;
    // all[0] stays free for a carry out of the first digit.
    char *a = d.all + 1;
    int n = 0;
    for (int i = intLen; i <= 0; ++i)
        a[n++] = '0'; // the zeros of a value below 1 before its first significant digit
    for (char c : digits)
        if (c != '.')
            a[n++] = c;
    int pointAt = intLen <= 0 ? 1 : intLen;
    while (n < pointAt)
        a[n++] = '0';
    const int keep = pointAt + decimals;
    if (n > keep) {
        const bool up = a[keep] >= '5';
        n = keep;
        if (up) {
            int i = keep - 1;
            while (i >= 0 && a[i] == '9')
                a[i--] = '0';
            if (i >= 0) {
                ++a[i];
            } else {
                *--a = '1';
                ++n;
                ++pointAt;
            }
        }
    }
    d.first = int(a - d.all);
    d.pointAt = d.first + pointAt;
    d.held = d.first + n;
    d.zeros = pointAt + decimals - n;
    while (d.first + 1 < d.pointAt && d.all[d.first] == '0')
        ++d.first;
}

// A section's text from the digits roundDecimal gave for its decimals.
void writeDigits(Writer &w, const Section &s, const Decimal &d)
{
    if (!s.hasDigits)
        return writeLiteral(w, s.prefix);
    const std::string_view held = d.fracHeld();
    // Trailing zeros go, down to the required decimals.
    int frac = int(held.size()) + d.zeros;
    if (frac > int(held.size()))
        frac = std::max(int(held.size()), std::min(frac, s.minFrac));
    while (frac > s.minFrac && frac > 0 && held[size_t(frac - 1)] == '0')
        --frac;
    std::string_view intDigits = d.intDigits();
    if (intDigits == "0")
        intDigits = {};
    const int len = int(intDigits.size());
    const int shown = std::max(len, s.minInt);
    writeLiteral(w, s.prefix);
    for (int j = 0; j < shown; ++j) {
        if (s.grouping && shown > 3 && j > 0 && (shown - j) % 3 == 0)
            w.put(',');
        w.put(j < shown - len ? '0' : intDigits[size_t(j - (shown - len))]);
    }
    if (frac > 0) {
        w.put('.');
        for (int i = 0; i < frac; ++i)
            w.put(i < int(held.size()) ? held[size_t(i)] : '0');
    }
    writeLiteral(w, s.suffix);
}

void writeSection(Writer &w, const Section &s, double value)
{
    if (!s.hasDigits)
        return writeLiteral(w, s.prefix);
    Decimal d;
    roundDecimal(value, s.maxFrac, d);
    writeDigits(w, s, d);
}
} // namespace

std::string floatToStr(double value)
{
    return formatFloat({}, value);
}

std::string formatFloat(std::string_view pattern, double value)
{
    char buf[64];
    const size_t n = formatFloatTo(buf, sizeof buf, pattern, value);
    if (n <= sizeof buf)
        return std::string(buf, n);
    std::string text(n, '\0');
    formatFloatTo(text.data(), n, pattern, value);
    return text;
}

size_t formatFloatTo(char *out, size_t size, std::string_view pattern, double value)
{
    Writer w(out, size);
    if (pattern.empty() || std::isnan(value) || std::isinf(value)) {
        writeGeneral(w, value);
        return w.size();
    }
    // Up to three sections: positive, negative, zero; text after a third ';' is not read.
    std::string_view parts[3];
    size_t count = 0;
    {
        size_t start = 0;
        bool inQuote = false;
        char q = 0;
        for (size_t i = 0; i < pattern.size() && count < 3; ++i) {
            const char c = pattern[i];
            if (inQuote) {
                if (c == q)
                    inQuote = false;
            } else if (c == '"' || c == '\'') {
                inQuote = true;
                q = c;
            } else if (c == ';') {
                parts[count++] = pattern.substr(start, i - start);
                start = i + 1;
            }
        }
        if (count < 3)
            parts[count++] = pattern.substr(start);
    }
    const Section pos = parseSection(parts[0]);
    // Rounded once: whether it shows as zero and, if not, the digits the positive section shows.
    Decimal d;
    roundDecimal(value, pos.maxFrac, d);
    if (d.isZero())
        writeSection(w, count >= 3 && !parts[2].empty() ? parseSection(parts[2]) : pos, 0.0);
    else if (value < 0 && count >= 2 && !parts[1].empty())
        writeSection(w, parseSection(parts[1]), value);
    else {
        if (value < 0)
            w.put('-');
        writeDigits(w, pos, d);
    }
    return w.size();
}

} // namespace vt
