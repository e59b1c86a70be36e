// Line tests and plausibility checks of the reply lines.
#include "data/Bytes.h"
#include "data/Datavalidator.h"
#include "data/Refusals.h"
#include "data/Recordlines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Checks the functions that decide whether a line of market data is accepted, from single numbers
// up to the step between two records. One table pairs sample lines with validators and the
// expected verdict, and most of its bad lines are a good sample with one field swapped, so a
// failure points at that field. Further tests cover number conversion, the noting of refused
// lines, the latest date allowed and the limits on jumps. The tests share only constants and pure
// helpers, so they can run in any order.
struct Row {
    const char *name;
    // The validators share this signature, which lets one loop run the rows of all the line kinds.
    bool (*validator)(std::string_view);
    std::string line;
    bool valid;
};

// Eleven fields, counted from 0 as in the row names and the replaceField calls: field 0 is the
// ten-digit time, field 5 the volume, field 10 the last. Inserting a field here would shift what
// the rows below replace.
const std::string kBar = "2407011459,3650,3660,3640,3655,1200,250000,3651.5,-120.5,80.25,40.25";
// Ten fields. The negative field 4 is part of a valid line, and one more field at the end makes
// the line invalid.
const std::string kOsr = "2407011459,3650,100,200,-300,3651.5,12,5000,250000,99";
// Ten fields again, but the date is written with dashes. Field 9, the 5000, is the one that may
// not be zero.
const std::string kFullsx = "2024-07-01,3650,3640,3660,3630,10,20,30,40,5000";
// Thirty-six fields. Field 11 is 0 on purpose, as zero is valid there but not in fields 9 and 10.
// Field 16 is 3649, so the row that writes it as 3.649e3 changes the notation and not the value.
const std::string kSnapshot = "sc,rb2410,2024-07-01 14:59:58.500,3651,3640,3660,3630,3650,250000,1200,400,0,3600,"
                              "3,0,0,3649,3648,3647,3646,3645,1,2,3,4,5,3651,3652,3653,3654,3655,6,7,8,9,10";

// Builds a valid line of 37 fields: seven leading ones, then ten triples of seat name, position
// and change. Seat k has its name at field 4 + 3k, so fields 7 and 10 are the first two names and
// field 8 is the first position. The default name has no ASCII letter in UTF-8, which matters
// because a letter e in a name gets the line refused.
std::string cc10(const std::string &seatName = "中信")
{
    std::string s = "2024-07-01,3650,3660,3630,3640,1,2";
    for (int k = 1; k <= 10; ++k)
        s += "," + seatName + std::to_string(k) + "," + std::to_string(1000 * k) + "," + std::to_string(-k);
    return s;
}

// Splits the line at its commas and joins it again with one field exchanged. An index at or past
// the field count changes nothing, so a mistyped index would quietly test the unaltered line.
std::string replaceField(const std::string &line, int index, const std::string &value)
{
    vtdata::Fields f;
    vtdata::splitFields(line, ',', f);
    std::string out;
    for (int i = 0; i < f.count; ++i) {
        if (i)
            out += ',';
        out += i == index ? value : std::string(f[i]);
    }
    return out;
}

// Built at program start from the strings above, which must stay defined before it in this file,
// since objects are initialised in order of definition. Rows often come in pairs around a limit:
// four commas after field 6 leave a bar with ten fields and refuse it, five give it eleven and
// pass. The letter e is refused inside numbers and seat names but allowed in codes and keys such
// as eb2405.
const Row kRows[] = {
    {"bar valid", ValidateBarLine, kBar, true},
    {"bar trailing comma", ValidateBarLine, kBar + ",", true},
    {"bar ten fields and a comma", ValidateBarLine, "2407011459,3650,3660,3640,3655,1200,250000,3651.5,-120.5,80.25,", false},
    {"bar empty field 3", ValidateBarLine, replaceField(kBar, 3, ""), false},
    {"bar empty field 9", ValidateBarLine, replaceField(kBar, 9, ""), true},
    {"bar fields 7 to 9 empty, last comma opens no field", ValidateBarLine,
     "2407011459,3650,3660,3640,3655,1200,250000,,,,", false},
    {"bar fields 7 to 10 empty", ValidateBarLine, "2407011459,3650,3660,3640,3655,1200,250000,,,,,", true},
    {"bar carriage return", ValidateBarLine, kBar + "\r", false},
    {"bar leading blank", ValidateBarLine, replaceField(kBar, 7, " 12.5"), true},
    {"bar trailing blank", ValidateBarLine, replaceField(kBar, 7, "12.5 "), false},
    {"bar two points", ValidateBarLine, replaceField(kBar, 7, "1.2.5"), false},
    {"bar exponent", ValidateBarLine, replaceField(kBar, 8, "1.5e3"), false},
    {"bar nine-character time", ValidateBarLine, replaceField(kBar, 0, "240701145"), false},
    {"bar volume zero", ValidateBarLine, replaceField(kBar, 5, "0"), false},
    {"bar letters", ValidateBarLine, replaceField(kBar, 9, "abc"), false},
    {"bar negative money", ValidateBarLine, replaceField(kBar, 8, "-5"), true},
    {"bar infinity", ValidateBarLine, replaceField(kBar, 9, "inf"), false},
    {"bar double sign", ValidateBarLine, replaceField(kBar, 9, "--5"), false},
    {"bar lone point", ValidateBarLine, replaceField(kBar, 9, "."), false},
    {"bar empty line", ValidateBarLine, "", false},
    {"osr valid", ValidateOsrLine, kOsr, true},
    {"osr field 7 zero", ValidateOsrLine, replaceField(kOsr, 7, "0"), false},
    {"osr field 2 negative", ValidateOsrLine, replaceField(kOsr, 2, "-1"), true},
    {"osr eleven fields", ValidateOsrLine, kOsr + ",1", false},
    {"fullsx valid", ValidateFullsxLine, kFullsx, true},
    {"fullsx field 9 zero", ValidateFullsxLine, replaceField(kFullsx, 9, "0"), false},
    {"fullsx negative class", ValidateFullsxLine, replaceField(kFullsx, 5, "-10"), true},
    {"cc10 valid", ValidateCc10Line, cc10(), true},
    {"cc10 seat name unchecked", ValidateCc10Line, replaceField(cc10(), 7, "x y"), true},
    {"cc10 seat position text", ValidateCc10Line, replaceField(cc10(), 8, "x"), false},
    {"cc10 field 5 text", ValidateCc10Line, replaceField(cc10(), 5, "x"), false},
    {"cc10 name with letter e", ValidateCc10Line, replaceField(cc10(), 7, "seat"), false},
    {"cc10 36 fields", ValidateCc10Line, cc10().substr(0, cc10().rfind(',')), false},
    {"tick valid", ValidateTickLine, "rb2405,3650,3600", true},
    {"tick five-character code", ValidateTickLine, "CF405,15000,14900", true},
    {"tick code with letter e", ValidateTickLine, "eb2405,9000,8900", true},
    {"tick four-character code", ValidateTickLine, "rb24,3650,3600", false},
    {"tick seven-character code", ValidateTickLine, "rb24050,3650,3600", false},
    {"tick two fields", ValidateTickLine, "rb2405,3650", false},
    {"tick four fields", ValidateTickLine, "rb2405,3650,3600,1", false},
    {"tick zero", ValidateTickLine, "rb2405,0,3600", false},
    {"tick minus one", ValidateTickLine, "rb2405,-1,3600", false},
    {"tick exponent", ValidateTickLine, "rb2405,3.6e3,3600", false},
    {"tick letters", ValidateTickLine, "rb2405,abc,3600", false},
    {"tick2 valid", ValidateTick2Line, "rb2405,1234.9,250000,3640,3660,3630", true},
    {"tick2 zero volume", ValidateTick2Line, "rb2405,0,250000,3640,3660,3630", false},
    {"snapshot valid", ValidateSnapshotLine, kSnapshot, true},
    {"snapshot exponent is a number", ValidateSnapshotLine, replaceField(kSnapshot, 16, "3.649e3"), true},
    {"snapshot field 11 zero", ValidateSnapshotLine, replaceField(kSnapshot, 11, "0"), true},
    {"snapshot field 10 zero", ValidateSnapshotLine, replaceField(kSnapshot, 10, "0"), false},
    {"snapshot field 9 zero", ValidateSnapshotLine, replaceField(kSnapshot, 9, "0"), false},
    {"snapshot negative", ValidateSnapshotLine, replaceField(kSnapshot, 30, "-1"), false},
    {"snapshot four-character code", ValidateSnapshotLine, replaceField(kSnapshot, 1, "rb24"), false},
    {"snapshot 19-character stamp", ValidateSnapshotLine, replaceField(kSnapshot, 2, "2024-07-01 14:59:58"), false},
    {"tick list valid", ValidateTickListLine, "093015,3650,3,-4,7", true},
    {"tick list price zero", ValidateTickListLine, "093015,0,3,-4,7", false},
    {"tick list nature 9", ValidateTickListLine, "093015,3650,3,-4,9", true},
    {"tick list five-character time", ValidateTickListLine, "93015,3650,3,-4,7", false},
    {"position stats valid", ValidatePositionStatLine, "rb,1,2,3,4,5,6,7,8,9,10,11,-12", true},
    {"position stats key with e", ValidatePositionStatLine, "eb,1,2,3,4,5,6,7,8,9,10,11,12", true},
    {"position stats exponent", ValidatePositionStatLine, "rb,1e2,2,3,4,5,6,7,8,9,10,11,12", false},
    {"position stats three-character key", ValidatePositionStatLine, "rb2,1,2,3,4,5,6,7,8,9,10,11,12", false},
};

TEST(Validators, Table)
{
    // EXPECT rather than ASSERT, so one run reports all the failing rows, each with its name and
    // line.
    for (const Row &row : kRows)
        EXPECT_EQ(row.validator(row.line), row.valid) << row.name << ": " << row.line;
}

TEST(Validators, GbkSecondByteHitsLetterTest)
{
    // 0xB1 0x45 is a double-byte character whose second byte is the letter E
    std::string name = "\xb1\x45";
    // Field 10 is the second seat's name. The letter test works on bytes, so the second byte of
    // this one character counts as an E and the line is refused.
    EXPECT_FALSE(ValidateCc10Line(replaceField(cc10(), 10, name)));
    // Neither byte of this name is an ASCII letter, so the same field passes.
    EXPECT_TRUE(ValidateCc10Line(replaceField(cc10(), 10, "\xd6\xd0")));
}

TEST(Numbers, StrictConversion)
{
    struct Case {
        const char *text;
        bool ok;
        double value;
    } cases[] = {{"", true, 0},
                 {"12.5", true, 12.5},
                 {" 12.5", true, 12.5},
                 {"+3", true, 3},
                 // clang-format off
                 {"-0.25", true, -0.25}, {".5", true, 0.5},       {"5.", true, 5},       {"12.5 ", false, 0},
                 {"1e5", false, 0},     {"0x10", false, 0},      {"nan", false, 0},     {"1,5", false, 0},
                 // clang-format on
                 {"123456789012345678901234.5", true, 123456789012345678901234.5}};
    for (const Case &c : cases) {
        // Starts at a value no case expects, so the empty text has to write its 0: a conversion
        // that returned true and left v alone would fail.
        double v = -1;
        EXPECT_EQ(vtdata::parseNumber(c.text, v), c.ok) << c.text;
        // What v holds after a failed conversion is left open here, so callers should not rely on
        // it.
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    double v = 0;
    // The third argument admits an exponent. Without it the same text is refused in the cases
    // above.
    EXPECT_TRUE(vtdata::parseNumber("1e5", v, true));
    EXPECT_EQ(v, 1e5);
    // decimals convert exactly as the library does
    EXPECT_TRUE(vtdata::parseNumber("3651.37", v));
    // EXPECT_EQ asks for the identical double, where EXPECT_DOUBLE_EQ would let a result a few
    // units in the last place off go by.
    EXPECT_EQ(v, 3651.37);
}

// Beyond double range a large value saturates, but one too small to tell from 0 is 0, not an
// infinite price.
TEST(Numbers, OutOfRangeSaturatesOrVanishes)
{
    // This is 1e-401, far below the smallest double above 0 (about 4.9e-324).
    const std::string tiny = "0." + std::string(400, '0') + "1";
    // This is 1e400, beyond the largest double (about 1.8e308).
    const std::string huge = "1" + std::string(400, '0');
    // The cases with an exponent need the digits and the exponent weighed together: 0.0001e400 is
    // 1e396 and still infinite, though its digits start small, and 1000e-330 is 1e-327 and
    // vanishes, though its digits are large. The exponent of fifteen nines does not fit an int, so
    // it must not wrap round while it is read.
    const struct {
        std::string text;
        bool exponent;
        double value;
    } cases[] = {{tiny, false, 0},
                 {"-" + tiny, false, -0.0},
                 {"1e-424", true, 0},
                 {"-1e-424", true, -0.0},
                 {"123e-999999999999999", true, 0},
                 {huge, false, HUGE_VAL},
                 {"-" + huge, false, -HUGE_VAL},
                 {"1e400", true, HUGE_VAL},
                 {"0.0001e400", true, HUGE_VAL},
                 {"1000e-330", true, 0}};
    for (const auto &c : cases) {
        double v = -1;
        // Out of range still counts as converted. Refusing an infinity is left to the line tests.
        EXPECT_TRUE(vtdata::parseNumber(c.text, v, c.exponent)) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        // 0.0 and -0.0 compare equal, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.text;
    }
    // a bar whose field is a tiny number reads it as 0, and fails only where 0 is no price
    const std::string bar = "2510150930,3500,3510,3490,3505,120,4000," + tiny + ",2.5,3.5,4.5";
    vtdata::BarRow row;
    // ASSERT, because the row's values mean nothing if the parse failed.
    ASSERT_TRUE(vtdata::parseBarRow(bar, row));
    EXPECT_EQ(row.v[7], 0);
    EXPECT_FALSE(ValidateBarLine("2510150930," + tiny + ",3510,3490,3505,120,4000,1,2.5,3.5,4.5"));
}

// A number beyond double range reads as an infinity, which no record can carry: every line test
// refuses it where it takes the field as a number.
TEST(Validators, NumbersBeyondRangeAreRefused)
{
    const std::string huge(400, '9');
    // Field 8 may be negative, so range is the one thing wrong with this line.
    EXPECT_FALSE(ValidateBarLine("2510150930,3500,3510,3490,3505,120,4000,1," + huge + ",3.5,4.5"));
    EXPECT_FALSE(ValidateOsrLine("2510150930,3650,200000,3,4,5,6,500000,8," + huge));
    EXPECT_FALSE(ValidateTickLine("rb2510," + huge + ",3600"));
    // The minus sign makes this the negative infinity, which must be refused as well.
    EXPECT_FALSE(ValidateTick2Line("rb2510,1,-" + huge + ",1,1,1"));
    // Many digits alone are no fault: 24 of them make about 1.2e23, well within range.
    EXPECT_TRUE(ValidateBarLine("2510150930,3500,3510,3490,3505,120,4000,1,123456789012345678901234,3.5,4.5"));
}

// Which refused lines are noted for the log: those with a value at fault, not those of a wrong shape.
TEST(Refusals, ValuesAtFaultAreNotedShapesAreNot)
{
    const std::string huge(400, '9');
    // Shape comes before value. The ten-field bar has a negative close and the bar with the letter
    // O has a negative volume, yet neither is noted, because the line as a whole cannot be read as
    // a record.
    const struct {
        const char *name;
        vtdata::RowKind kind;
        std::string line;
        const char *reason; // nullptr: not noted
    } rows[] = {
        {"bar, infinite close", vtdata::RowKind::Bar, "2510150930,3500,3510,3490," + huge + ",1,1,1,1,1,1", vtdata::kNotFinite},
        {"bar, nan text", vtdata::RowKind::Bar, "2510150930,3500,3510,3490,NaN,1,1,1,1,1,1", vtdata::kNotFinite},
        {"bar, inf text", vtdata::RowKind::Bar, "2510150930,3500,3510,3490,-inf,1,1,1,1,1,1", vtdata::kNotFinite},
        {"bar, negative open", vtdata::RowKind::Bar, "2510150930,-3500,3510,3490,3505,1,1,1,1,1,1", vtdata::kNegative},
        {"bar, zero open (not negative)", vtdata::RowKind::Bar, "2510150930,0,3510,3490,3505,1,1,1,1,1,1", nullptr},
        {"bar, negative money is allowed", vtdata::RowKind::Bar, "2510150930,0,3510,3490,3505,1,1,1,-1,1,1", nullptr},
        {"bar, ten fields", vtdata::RowKind::Bar, "2510150930,3500,3510,3490,-3505,1,1,1,1,1", nullptr},
        {"bar, a letter", vtdata::RowKind::Bar, "2510150930,3500,3510,3490,35O5,-1,1,1,1,1,1", nullptr},
        {"Ostrel, negative field 7", vtdata::RowKind::Osr, "2510150930,3650,200000,3,4,5,6,-500000,8,300000", vtdata::kNegative},
        {"fullsx, negative field 9", vtdata::RowKind::Fullsx, "2510150930,3505,3500,3510,3490,10,-20,30,-40,-5",
         vtdata::kNegative},
        {"cc10, seat name nan", vtdata::RowKind::Cc10,
         [] {
             // Seven fields and ten triples give the full 37, so the line is not passed over for
             // its shape. It goes unnoted because a seat name is not read as a number, even when
             // it spells nan.
             std::string l = "2510150930,3500,3510,3490,3505,1,2";
             for (int k = 0; k < 10; ++k)
                 l += ",nan,100,-5";
             return l;
         }(),
         nullptr},
        {"tick, negative settlement", vtdata::RowKind::Tick, "rb2510,3650,-3600", vtdata::kNegative},
        {"tick2, infinite volume", vtdata::RowKind::Tick2, "rb2510," + huge + ",1,1,1,1", vtdata::kNotFinite},
        {"tick2, zero volume (a quiet contract)", vtdata::RowKind::Tick2, "rb2510,0,1,1,1,1", nullptr},
    };
    for (const auto &r : rows) {
        // A fresh collector for each row, so that count and first speak of this line alone.
        vtdata::TRefusals refused;
        vtdata::noteRefusedLine(r.line, r.kind, refused);
        EXPECT_EQ(refused.count, r.reason ? 1u : 0u) << r.name;
        if (r.reason) {
            EXPECT_EQ(refused.first, r.line) << r.name;
            // Compares the text of the reasons, not their addresses.
            EXPECT_STREQ(refused.reason, r.reason) << r.name;
        }
    }
}

// The latest date a record may carry: 31 days after the later of today and the newest data.
TEST(Refusals, PlausibleTimes)
{
    // A fixed today, 15 December 2026, keeps the results independent of the clock; 31 days on is
    // 15 January 2027, up to 23:59.
    const vtdata::TPlausibleTimes t("261215");
    EXPECT_EQ(t.latest(), "2701152359");
    EXPECT_EQ(t.latestAfter(""), "2701152359");
    EXPECT_EQ(t.latestAfter("2612010900"), "2701152359") << "older data: today counts";
    // 1 March 2027 is later than today, so the 31 days run from there to 1 April.
    EXPECT_EQ(t.latestAfter("2703010900"), "2704012359") << "data ahead of the clock: the data counts";
    // Month 13 is no date, so the text is ignored rather than carried over into the next year.
    EXPECT_EQ(t.latestAfter("2613010900"), "2701152359") << "no date: today counts";
    // 30 December 2099 plus 31 days falls in 2100, whose two-digit year 00 would sort before all
    // other times, so the result stops at the end of 2099.
    EXPECT_EQ(t.latestAfter("9912300900"), "9912312359") << "never past the last year of a time code";
    // From 31 January, 29 days reach 29 February 2024 and two more reach 2 March.
    EXPECT_EQ(vtdata::TPlausibleTimes("240131").latest(), "2403022359") << "a leap year";
    // a year "70" is 2070, far ahead of any of today's data
    EXPECT_GT(std::string("7001010900"), vtdata::TPlausibleTimes().latest());
}

TEST(Numbers, IntegersSaturate)
{
    EXPECT_EQ(vtdata::truncToInt(12.9), 12);
    EXPECT_EQ(vtdata::truncToInt(-12.9), -12);
    // Converting a double outside int's range is undefined in C++, so the limits have to be
    // applied before the cast.
    EXPECT_EQ(vtdata::truncToInt(1e12), 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so negating it would not
    // give an int literal.
    EXPECT_EQ(vtdata::truncToInt(-1e12), -2147483647 - 1);
    // NaN fails every ordered comparison, so range checks alone would not catch it.
    EXPECT_EQ(vtdata::truncToInt(std::nan("")), 0);
}

TEST(JumpChecks, PercentJump)
{
    // The difference of 20 is taken against 120, the larger value: 20 / 120 is 16.67 percent, not
    // 20.
    EXPECT_NEAR(PercentJump(100, 120, 10), 16.6667, 1e-3);
    // Magnitudes are compared, so a change of sign alone is no jump.
    EXPECT_NEAR(PercentJump(-100, 120, 10), 16.6667, 1e-3);
    // 5 lies below the floor of 10, so the step to 120 counts as no jump at all. This keeps small
    // values from tripping the limits.
    EXPECT_EQ(PercentJump(5, 120, 10), 0);
    EXPECT_EQ(PercentJump(0, 50, 2), 0);
}

TEST(JumpChecks, BarRows)
{
    // The stored close is 100 throughout. A close of 142 is a step of 42 / 142, or 29.6 percent,
    // just under the usual limit of 30, and 143 gives 30.07. A close of 160 is 37.5 percent,
    // between the limits of 30 and 40, so those rows show whether the higher one applies.
    struct Case {
        const char *name;
        const char *newTime;
        double close;
        const char *storedTime;
        bool ok;
    } cases[] = {
        {"29.6 percent passes", "2407011000", 142, "2407010959", true},
        {"30.07 percent fails", "2407011000", 143, "2407010959", false},
        {"31 percent down fails", "2407011000", 69, "2407010959", false},
        {"across 08:00 the limit is 40", "2407010901", 160, "2407010300", true},
        {"across 20:00 the limit is 40", "2407012101", 160, "2407011500", true},
        {"exactly 08:00 does not raise", "2407010800", 160, "2407010300", false},
        {"earlier time code fails", "2407010958", 100, "2407010959", false},
        {"same time code passes", "2407010959", 101, "2407010959", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BarJumpCheck(c.newTime, c.close, 10, 100, c.storedTime, 100, 10, 100), c.ok) << c.name;
    // value 7 and extra-large money: 20 percent
    EXPECT_FALSE(BarJumpCheck("2407011000", 100, 12.5, 100, "2407010959", 100, 10, 100));
    // 25 / 125 is exactly 20 percent, and so is 2.5 / 12.5 in the check before: reaching the limit
    // already fails.
    EXPECT_FALSE(BarJumpCheck("2407011000", 100, 10, 125, "2407010959", 100, 10, 100));
    EXPECT_TRUE(BarJumpCheck("2407011000", 100, 10, 1, "2407010959", 100, 10, -1)); // both below floor 2
}

// Each refused row changes one value against an otherwise equal record, so it shows which limit
// was hit. The limits differ by field: 7000 / 207000, or 3.4 percent, is too much for the volume.
TEST(JumpChecks, OsrRows)
{
    const char *t0 = "2407010959", *t1 = "2407011000";
    EXPECT_TRUE(OsrJumpCheck(t1, 100, 200000, 200000, 200000, t0, 100, 200000, 200000, 200000));
    EXPECT_FALSE(OsrJumpCheck(t1, 100, 200000, 207000, 200000, t0, 100, 200000, 200000, 200000)); // 3.4% volume
    EXPECT_FALSE(OsrJumpCheck(t1, 100, 400000, 200000, 200000, t0, 100, 200000, 200000, 200000)); // 50% money
    EXPECT_FALSE(OsrJumpCheck(t1, 100, 200000, 200000, 240000, t0, 100, 200000, 200000, 200000)); // 16.7% field 9
    EXPECT_FALSE(OsrJumpCheck(t0, 100, 1, 1, 1, t1, 100, 1, 1, 1));                               // earlier
    // 50000 to 90000 is a step of 44 percent in the volume, far over what fails at 200000, and
    // passes because the floor switches the check off for small amounts.
    EXPECT_TRUE(OsrJumpCheck(t1, 100, 1, 90000, 1, t0, 100, 1, 50000, 1));                        // below the floors
}

} // namespace
