#include "platform/Numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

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

std::string floatToStr(double value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string s(buf, r.ptr);
    // "1e+20" -> "1E20", "1e-07" -> "1E-7", the platform's look.
    const auto e = s.find('e');
    if (e != std::string::npos) {
        std::string mant = s.substr(0, e);
        std::string exp = s.substr(e + 1);
        bool neg = !exp.empty() && exp[0] == '-';
        if (!exp.empty() && (exp[0] == '+' || exp[0] == '-'))
            exp.erase(0, 1);
        while (exp.size() > 1 && exp[0] == '0')
            exp.erase(0, 1);
        s = mant + "E" + (neg ? "-" : "") + exp;
    }
    return s;
}

namespace {
struct Section {
    std::string prefix, suffix;
    int minInt = 0;    // required integer digits
    int minFrac = 0;   // required decimals
    int maxFrac = 0;   // decimals shown at most
    bool grouping = false;
    bool hasDigits = false;
};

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
    auto literal = [](std::string_view t) {
        std::string out;
        bool in = false;
        char qq = 0;
        for (char c : t) {
            if (in) {
                if (c == qq)
                    in = false;
                else
                    out += c;
            } else if (c == '"' || c == '\'') {
                in = true;
                qq = c;
            } else if (c != ',') {
                out += c;
            }
        }
        return out;
    };
    if (first == std::string_view::npos) {
        s.prefix = literal(p);
        return s;
    }
    s.hasDigits = true;
    s.prefix = literal(p.substr(0, first));
    std::string_view body = p.substr(first, last - first + 1);
    std::string_view rest = p.substr(last + 1);
    // A "." right after the last placeholder still belongs to the number ("0." style).
    s.suffix = literal(rest);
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

// The 15-significant-digit decimal form of |value| rounded half away from zero to `decimals`
// places: integer digits and fraction digits.
void roundDecimal(double value, int decimals, std::string &intDigits, std::string &fracDigits)
{
    value = std::fabs(value);
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    std::string_view sci(buf, size_t(r.ptr - buf));
    const auto e = sci.find('e');
    int exp = 0;
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp);
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.')
            digits += c;
    // value = 0.digits * 10^(exp+1); the integer part has exp+1 digits.
    int intLen = exp + 1;
    if (value == 0.0) {
        digits.assign(1, '0');
        intLen = 1;
    }
    // Lay out as integer and fraction strings with enough room.
    std::string all; // digits with the point implied after intLen (intLen may be <= 0)
    int pointAt = intLen;
    if (pointAt <= 0) {
        all = std::string(size_t(1 - pointAt), '0') + digits;
        pointAt = 1;
    } else {
        all = digits;
        if (int(all.size()) < pointAt)
            all.append(size_t(pointAt - int(all.size())), '0');
    }
    const int keep = pointAt + decimals;
    if (int(all.size()) < keep)
        all.append(size_t(keep - int(all.size())), '0');
    if (int(all.size()) > keep) {
        const bool up = all[size_t(keep)] >= '5';
        all.resize(size_t(keep));
        if (up) {
            int i = keep - 1;
            while (i >= 0) {
                if (all[size_t(i)] == '9') {
                    all[size_t(i)] = '0';
                    --i;
                } else {
                    ++all[size_t(i)];
                    break;
                }
            }
            if (i < 0) {
                all.insert(all.begin(), '1');
                ++pointAt;
            }
        }
    }
    intDigits = all.substr(0, size_t(pointAt));
    fracDigits = all.substr(size_t(pointAt));
    size_t nz = 0;
    while (nz + 1 < intDigits.size() && intDigits[nz] == '0')
        ++nz;
    intDigits.erase(0, nz);
}

// A section's text from the digits roundDecimal gave for its decimals.
std::string renderDigits(const Section &s, std::string intDigits, std::string fracDigits)
{
    if (!s.hasDigits)
        return s.prefix;
    while (int(fracDigits.size()) > s.minFrac && !fracDigits.empty() && fracDigits.back() == '0')
        fracDigits.pop_back();
    if (intDigits == "0")
        intDigits.clear();
    while (int(intDigits.size()) < s.minInt)
        intDigits.insert(intDigits.begin(), '0');
    if (s.grouping && intDigits.size() > 3) {
        std::string g;
        const int n = int(intDigits.size());
        for (int i = 0; i < n; ++i) {
            g += intDigits[size_t(i)];
            const int left = n - 1 - i;
            if (left > 0 && left % 3 == 0)
                g += ',';
        }
        intDigits = g;
    }
    std::string out = s.prefix + intDigits;
    if (!fracDigits.empty()) {
        out += '.';
        out += fracDigits;
    }
    out += s.suffix;
    return out;
}

std::string render(const Section &s, double value)
{
    if (!s.hasDigits)
        return s.prefix;
    std::string intDigits, fracDigits;
    roundDecimal(value, s.maxFrac, intDigits, fracDigits);
    return renderDigits(s, std::move(intDigits), std::move(fracDigits));
}

bool allZeros(std::string_view digits)
{
    return digits.find_first_not_of('0') == std::string_view::npos;
}
} // namespace

std::string formatFloat(std::string_view pattern, double value)
{
    if (pattern.empty() || std::isnan(value) || std::isinf(value))
        return floatToStr(value);
    // Up to three sections: positive, negative, zero; text after a third ';' is not read. Every
    // table cell of every pass comes through here, so the split takes nothing from the heap.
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
    std::string intDigits, fracDigits;
    roundDecimal(value, pos.maxFrac, intDigits, fracDigits);
    if (allZeros(intDigits) && allZeros(fracDigits)) {
        if (count >= 3 && !parts[2].empty())
            return render(parseSection(parts[2]), 0.0);
        return render(pos, 0.0);
    }
    if (value < 0) {
        if (count >= 2 && !parts[1].empty())
            return render(parseSection(parts[1]), value);
        std::string text = renderDigits(pos, std::move(intDigits), std::move(fracDigits));
        text.insert(text.begin(), '-');
        return text;
    }
    return renderDigits(pos, std::move(intDigits), std::move(fracDigits));
}

} // namespace vt
