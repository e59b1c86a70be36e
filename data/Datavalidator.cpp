#include "data/Datavalidator.h"

#include "data/Recordlines.h"

#include <cmath>
#include <cstdint>
#include <cstring>

using namespace vtdata;

namespace {

enum class Sign { Any, Positive, NonNegative };

// Fields from..to (inclusive) must be numbers of the given sign; values go to out[i] when out is set.
bool numbers(const Fields &f, int from, int to, Sign sign, double *out, bool allowExponent = false)
{
    for (int i = from; i <= to; ++i) {
        double v;
        // a number beyond double range reads as an infinity: no value a record can carry
        if (!parseNumber(f[i], v, allowExponent) || !std::isfinite(v))
            return false;
        if (sign == Sign::Positive && !(v > 0))
            return false;
        if (sign == Sign::NonNegative && !(v >= 0))
            return false;
        if (out)
            out[i] = v;
    }
    return true;
}

bool codeLength(std::string_view s)
{
    return s.size() == 5 || s.size() == 6;
}

// Shared shape of the bar, Ostrel and fullsx lines: no exponent letter, n fields, a 10-byte time
// code, numbers in 1..n-1, and the listed fields above zero. One pass over the bytes: plain
// decimals are converted while the commas are found; any other field form goes to parseNumber.
template <int N>
bool timedRow(std::string_view line, std::string_view &time, double *v, std::initializer_list<int> positive)
{
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (line.size() < 11)
        return false;
    const char *p = line.data();
    const char *end = p + line.size();
    const char *comma = static_cast<const char *>(std::memchr(p, ',', line.size()));
    if (!comma || comma - p != 10)
        return false;
    for (const char *q = p; q < comma; ++q)
        if ((*q | 0x20) == 'e')
            return false;
    time = std::string_view(p, 10);
    p = comma + 1;
    for (int i = 1; i < N; ++i) {
        if (p >= end) // a comma at the very end opens no field: too few fields
            return false;
        const char *start = p;
        bool neg = false;
        if (p < end && *p == '-') {
            neg = true;
            ++p;
        }
        uint64_t mant = 0;
        const char *intStart = p;
        while (p < end && unsigned(*p - '0') <= 9)
            mant = mant * 10 + unsigned(*p++ - '0');
        int digits = int(p - intStart), frac = 0;
        if (p < end && *p == '.') {
            const char *fracStart = ++p;
            while (p < end && unsigned(*p - '0') <= 9)
                mant = mant * 10 + unsigned(*p++ - '0');
            frac = int(p - fracStart);
            digits += frac;
        }
        if ((p == end || *p == ',') && digits > 0 && digits <= 15) {
            double x = frac ? double(mant) / kPow10[frac] : double(mant); // integers need no division
            v[i] = neg ? -x : x;
        } else {
            // empty field, blanks, '+', long mantissas, or no number at all
            const char *fieldEnd = static_cast<const char *>(std::memchr(start, ',', size_t(end - start)));
            if (!fieldEnd)
                fieldEnd = end;
            std::string_view field(start, size_t(fieldEnd - start));
            if (hasExponentLetter(field) || !parseNumber(field, v[i]) || !std::isfinite(v[i]))
                return false;
            p = fieldEnd;
        }
        // p is at the comma after field i or at the end of the line
        if (i < N - 1) {
            if (p == end)
                return false; // too few fields
            ++p;
        } else if (p != end && p + 1 != end) {
            return false; // more fields (a single comma at the very end opens none)
        }
    }
    for (int i : positive)
        if (!(v[i] > 0))
            return false;
    return true;
}

} // namespace

namespace vtdata {

bool parseBarRow(std::string_view line, BarRow &row)
{
    return timedRow<11>(line, row.time, row.v, {1, 2, 3, 4, 5, 6});
}

bool parseOsrRow(std::string_view line, OsrRow &row)
{
    return timedRow<10>(line, row.time, row.v, {1, 7});
}

bool parseFullsxRow(std::string_view line, FullsxRow &row)
{
    return timedRow<10>(line, row.time, row.v, {1, 2, 3, 4, 9});
}

bool parseCc10Row(std::string_view line, Cc10Row &row)
{
    if (hasExponentLetter(line))
        return false;
    Fields &f = row.fields;
    splitFields(line, ',', f);
    if (f.count != 37 || f[0].size() != 10)
        return false;
    for (double &v : row.v)
        v = 0;
    if (!numbers(f, 1, 4, Sign::Positive, row.v) || !numbers(f, 5, 6, Sign::Any, row.v))
        return false;
    // seat k: name at 7+3(k-1) (free text), position and change after it
    for (int name = 7; name <= 34; name += 3)
        if (!numbers(f, name + 1, name + 2, Sign::Any, row.v))
            return false;
    return true;
}

bool parseTickRow(std::string_view line, TickRow &row)
{
    Fields f;
    splitFields(line, ',', f);
    if (f.count != 3 || !codeLength(f[0]))
        return false;
    if (hasExponentLetter(f[1]) || hasExponentLetter(f[2]))
        return false;
    if (!numbers(f, 1, 2, Sign::Positive, row.v))
        return false;
    row.code = f[0];
    return true;
}

bool parseTick2Row(std::string_view line, TickRow &row)
{
    Fields f;
    splitFields(line, ',', f);
    if (f.count != 6 || !codeLength(f[0]))
        return false;
    for (int i = 1; i <= 5; ++i)
        if (hasExponentLetter(f[i]))
            return false;
    if (!numbers(f, 1, 5, Sign::Positive, row.v))
        return false;
    row.code = f[0];
    return true;
}

} // namespace vtdata

namespace {

// a line is valid exactly when its row parser accepts it; the parsed row is thrown away
template <class Row, bool (*Parse)(std::string_view, Row &)>
bool parses(std::string_view line)
{
    Row row;
    return Parse(line, row);
}

} // namespace

bool ValidateBarLine(std::string_view line)
{
    return parses<BarRow, parseBarRow>(line);
}

bool ValidateOsrLine(std::string_view line)
{
    return parses<OsrRow, parseOsrRow>(line);
}

bool ValidateFullsxLine(std::string_view line)
{
    return parses<FullsxRow, parseFullsxRow>(line);
}

bool ValidateCc10Line(std::string_view line)
{
    return parses<Cc10Row, parseCc10Row>(line);
}

bool ValidateTickLine(std::string_view line)
{
    return parses<TickRow, parseTickRow>(line);
}

bool ValidateTick2Line(std::string_view line)
{
    return parses<TickRow, parseTick2Row>(line);
}

bool ValidateSnapshotLine(std::string_view line)
{
    Fields f;
    splitFields(line, ',', f);
    if (f.count != 36 || f[0].size() != 2 || !codeLength(f[1]) || f[2].size() != 23)
        return false;
    // the one kind without a letter test: exponent forms are numbers here
    double v[36];
    if (!numbers(f, 3, 35, Sign::NonNegative, v, true))
        return false;
    for (int i = 3; i <= 10; ++i)
        if (!(v[i] > 0))
            return false;
    return true;
}

bool ValidateTickListLine(std::string_view line)
{
    if (hasExponentLetter(line))
        return false;
    Fields f;
    splitFields(line, ',', f);
    if (f.count != 5 || f[0].size() != 6)
        return false;
    double v[5];
    return numbers(f, 1, 4, Sign::Any, v) && v[1] > 0 && v[2] > 0;
}

bool ValidatePositionStatLine(std::string_view line)
{
    Fields f;
    splitFields(line, ',', f);
    if (f.count != 13 || f[0].size() != 2)
        return false;
    for (int i = 1; i <= 12; ++i)
        if (hasExponentLetter(f[i]))
            return false;
    return numbers(f, 1, 12, Sign::Any, nullptr);
}

double PercentJump(double x, double y, double floor)
{
    double ax = std::fabs(x), ay = std::fabs(y);
    double hi = ax > ay ? ax : ay;
    double lo = ax > ay ? ay : ax;
    if (lo < floor)
        return 0;
    return (hi - lo) / hi * 100.0;
}

namespace {

// 40 instead of 30 when the stored newest code lies before 08:00 (or 20:00) of the new code's
// day and the new one after it: the first bar of a session may open with a gap.
double firstThreshold(std::string_view newTime, std::string_view storedTime)
{
    std::string day(newTime.substr(0, 6));
    for (const char *hhmm : {"0800", "2000"}) {
        std::string mark = day + hhmm;
        if (storedTime < std::string_view(mark) && newTime > std::string_view(mark))
            return 40;
    }
    return 30;
}

} // namespace

bool BarJumpCheck(std::string_view newTime, double newClose, double newValue7, double newExtraLarge,
                  std::string_view storedTime, double storedClose, double storedValue7, double storedExtraLarge)
{
    if (PercentJump(newClose, storedClose, 10) >= firstThreshold(newTime, storedTime))
        return false;
    if (PercentJump(newValue7, storedValue7, 0.4) >= 20)
        return false;
    if (PercentJump(newExtraLarge, storedExtraLarge, 2) >= 20)
        return false;
    return !(newTime < storedTime);
}

bool OsrJumpCheck(std::string_view newTime, double new1, double new2, double new7, double new9,
                  std::string_view storedTime, double stored1, double stored2, double stored7, double stored9)
{
    if (PercentJump(new1, stored1, 10) >= firstThreshold(newTime, storedTime))
        return false;
    if (PercentJump(new7, stored7, 100000) >= 3.1)
        return false;
    if (PercentJump(new2, stored2, 100000) >= 40)
        return false;
    if (newTime < storedTime)
        return false;
    return !(PercentJump(new9, stored9, 100000) >= 15);
}
