// The reply-line validators and the row readers behind them, line by line over any text: a line a
// validator passes has the shape its readers rely on, its numbers read the same by the fast
// converter and the general one, and the jump checks take any pair of passed rows.
#include "tests/fuzz/Fuzz.h"

#include "data/Bytes.h"
#include "data/Datavalidator.h"
#include "data/Recordlines.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

using namespace vtdata;

namespace {

bool sameNumber(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// A field the converter takes reads as the C library reads it (blanks aside: the libraries differ
// on which bytes count as blanks, and the lines never carry any).
void checkNumber(std::string_view field, bool allowExponent)
{
    double x = 0;
    if (!parseNumber(field, x, allowExponent))
        return;
    for (char c : field)
        if (static_cast<unsigned char>(c) <= 32)
            return;
    const std::string copy(field);
    const double expected = std::strtod(copy.c_str(), nullptr);
    FUZZ_CHECK(sameNumber(x, expected));
}

// Every field 1..n-1 of a passed timed row converts alone to the value the row holds.
void checkTimedRow(std::string_view line, std::string_view time, const double *v, int n)
{
    FUZZ_CHECK(time.size() == 10);
    FUZZ_CHECK(time.data() == line.data());
    Fields f;
    splitFields(line, ',', f);
    FUZZ_CHECK(f.count == n || (f.count == n + 1 && f[n].empty()));
    for (int i = 1; i < n; ++i) {
        double x = 0;
        FUZZ_CHECK(parseNumber(f[i], x));
        FUZZ_CHECK(sameNumber(x, v[i]));
    }
}

} // namespace

VT_FUZZ_TARGET(validator)
{
    std::setlocale(LC_NUMERIC, "C"); // the comparison's library reader follows the locale
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    bool haveBar = false, haveOsr = false;
    BarRow lastBar{};
    OsrRow lastOsr{};
    forEachLine(text, [&](std::string_view line) {
        Fields fields;
        splitFields(line, ',', fields);
        for (int i = 0; i < fields.count && i < Fields::kMax; ++i) {
            checkNumber(fields[i], false);
            checkNumber(fields[i], true);
        }
        BarRow bar;
        if (parseBarRow(line, bar)) {
            FUZZ_CHECK(ValidateBarLine(line));
            checkTimedRow(line, bar.time, bar.v, 11);
            for (int i = 1; i <= 6; ++i)
                FUZZ_CHECK(bar.v[i] > 0);
            if (haveBar) {
                BarJumpCheck(bar.time, bar.v[4], bar.v[7], bar.v[8], lastBar.time, lastBar.v[4], lastBar.v[7], lastBar.v[8]);
                // a row never jumps against itself
                FUZZ_CHECK(BarJumpCheck(bar.time, bar.v[4], bar.v[7], bar.v[8], bar.time, bar.v[4], bar.v[7], bar.v[8]));
            }
            lastBar = bar;
            haveBar = true;
        } else {
            FUZZ_CHECK(!ValidateBarLine(line));
        }
        OsrRow osr;
        if (parseOsrRow(line, osr)) {
            FUZZ_CHECK(ValidateOsrLine(line));
            checkTimedRow(line, osr.time, osr.v, 10);
            FUZZ_CHECK(osr.v[1] > 0 && osr.v[7] > 0);
            if (haveOsr)
                OsrJumpCheck(osr.time, osr.v[1], osr.v[2], osr.v[7], osr.v[9], lastOsr.time, lastOsr.v[1], lastOsr.v[2],
                             lastOsr.v[7], lastOsr.v[9]);
            lastOsr = osr;
            haveOsr = true;
        }
        FullsxRow sx;
        if (parseFullsxRow(line, sx)) {
            FUZZ_CHECK(ValidateFullsxLine(line));
            checkTimedRow(line, sx.time, sx.v, 10);
        }
        Cc10Row cc;
        if (parseCc10Row(line, cc)) {
            FUZZ_CHECK(ValidateCc10Line(line));
            FUZZ_CHECK(cc.fields.count == 37 && cc.fields[0].size() == 10);
            for (int i = 1; i <= 4; ++i)
                FUZZ_CHECK(cc.v[i] > 0);
        }
        TickRow tick;
        if (parseTickRow(line, tick)) {
            FUZZ_CHECK(ValidateTickLine(line));
            FUZZ_CHECK(tick.code.size() == 5 || tick.code.size() == 6);
            FUZZ_CHECK(tick.v[1] > 0 && tick.v[2] > 0);
        }
        if (parseTick2Row(line, tick)) {
            FUZZ_CHECK(ValidateTick2Line(line));
            for (int i = 1; i <= 5; ++i)
                FUZZ_CHECK(tick.v[i] > 0);
        }
        ValidateSnapshotLine(line);
        ValidateTickListLine(line);
        ValidatePositionStatLine(line);
    });
    return 0;
}
