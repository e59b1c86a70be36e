#include "kline/Barmerge.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kline {

namespace {

// A whole-field decimal number; an empty field fails when allowEmpty is false.
bool parseNumber(std::string_view s, double &v, bool allowEmpty)
{
    if (s.empty()) {
        v = 0;
        return allowEmpty;
    }
    const char *end = s.data() + s.size();
    auto r = std::from_chars(s.data(), end, v, std::chars_format::fixed);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(v);
}

bool toInt(double d, int &out)
{
    double t = std::trunc(d);
    if (!(t >= double(std::numeric_limits<int>::min()) && t <= double(std::numeric_limits<int>::max())))
        return false;
    out = int(t);
    return true;
}

std::string_view trimControl(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) < 33)
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) < 33)
        s.remove_suffix(1);
    return s;
}

bool checkFields(std::string_view line, std::vector<std::string_view> &f, double (&v)[11])
{
    if (line.find_first_of("eE") != std::string_view::npos)
        return false;
    f = SplitFields(line);
    if (f.size() != 11 || f[0].size() != 10)
        return false;
    for (int i = 1; i <= 10; ++i) {
        if (!parseNumber(f[i], v[i], false))
            return false;
        if (i <= 6 && !(v[i] > 0))
            return false;
    }
    return true;
}

} // namespace

bool ParseBarLineStrict(std::string_view line, TBarLine &out)
{
    std::vector<std::string_view> f;
    double v[11];
    if (!checkFields(line, f, v))
        return false;
    TBarLine b;
    if (!toInt(v[5], b.volume) || !toInt(v[6], b.openInterest))
        return false;
    b.time.assign(trimControl(f[0]));
    b.open = v[1];
    b.high = v[2];
    b.low = v[3];
    b.close = v[4];
    b.value7 = v[7];
    b.extraLargeMoney = v[8];
    b.largeMoney = v[9];
    b.retailMoney = v[10];
    out = std::move(b);
    return true;
}

double CloseJumpPercent(double heldClose, double replyClose)
{
    double hi = std::max(heldClose, replyClose);
    double lo = std::min(heldClose, replyClose);
    if (!(lo > 0) || !std::isfinite(hi))
        return 100.0;
    return (hi - lo) * 100.0 / lo;
}

double FirstLineClose(const std::vector<std::string_view> &lines)
{
    if (lines.empty())
        return 0;
    auto f = SplitFields(lines.front());
    if (f.size() < 5)
        return 0;
    double v = 0;
    std::string_view s = trimControl(f[4]);
    const char *end = s.data() + s.size();
    auto r = std::from_chars(s.data(), end, v);
    return (r.ec == std::errc() && r.ptr == end) ? v : 0;
}

} // namespace kline
