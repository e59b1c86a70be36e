#include "platform/DateTime.h"
#include "platform/Gbk.h"

#include <gtest/gtest.h>

#include <ctime>

TEST(Gbk, RoundTripAndBytes)
{
    const QString text = QString::fromUtf8("螺纹2410 商品大盘");
    const std::string g = vt::utf16ToGbk(text);
    EXPECT_EQ(g.substr(0, 4), "\xC2\xDD\xCE\xC6"); // 螺纹 in GBK
    EXPECT_EQ(g.size(), 4u + 4u + 1u + 8u);
    EXPECT_EQ(vt::gbkToUtf16(g), text);
    EXPECT_EQ(vt::gbkToUtf16("abc"), QString("abc"));
    EXPECT_EQ(vt::utf16ToGbk(QString()), "");
}

TEST(Gbk, UnmappableAndBrokenInput)
{
    EXPECT_EQ(vt::utf16ToGbk(QString::fromUtf8("a😀b")), "a??b");    // no GBK form: one "?" per unit
    const QString broken = vt::gbkToUtf16(std::string("x\xC2", 2)); // cut character
    EXPECT_EQ(broken.size(), 2);
    EXPECT_EQ(broken[0], QChar('x'));
}

// The writer puts the euro sign at code page 936's single byte 0x80, which GB18030 lacks: it must
// read back as the euro sign, not as a broken byte that the next save turns into "?".
TEST(Gbk, EuroSignReadsBackAfterASave)
{
    const QString text = QString::fromUtf8("€5 螺纹");
    const std::string saved = vt::utf16ToGbk(text);
    EXPECT_EQ(saved.substr(0, 2), "\x80"
                                  "5");
    EXPECT_EQ(vt::gbkToUtf16(saved), text);
    EXPECT_EQ(vt::gbkToUtf16("\xA2\xE3"), QString::fromUtf8("€")); // the two-byte form reads the same
    EXPECT_EQ(vt::utf16ToGbk(vt::gbkToUtf16(vt::utf16ToGbk(vt::gbkToUtf16("\xA2\xE3")))), "\x80");
}

namespace {
struct DtRow {
    int y, mo, d, h, mi, s;
    double value;
};
const DtRow dtRows[] = {
    {1899, 12, 30, 0, 0, 0, 0.0},    {1900, 1, 1, 0, 0, 0, 2.0},     {2000, 1, 1, 0, 0, 0, 36526.0},
    {2024, 7, 1, 12, 0, 0, 45474.5}, {1899, 12, 29, 6, 0, 0, -1.25}, {100, 1, 1, 0, 0, 0, -657434.0},
};
} // namespace

TEST(DateTime, DayCountRows)
{
    for (const auto &r : dtRows) {
        const auto v = vt::encodeDateTime(r.y, r.mo, r.d, r.h, r.mi, r.s);
        ASSERT_TRUE(v.has_value()) << r.y << "-" << r.mo << "-" << r.d;
        EXPECT_DOUBLE_EQ(*v, r.value) << r.y << "-" << r.mo << "-" << r.d;
        const auto p = vt::decodeDateTime(r.value);
        EXPECT_EQ(p.year, r.y);
        EXPECT_EQ(p.month, r.mo);
        EXPECT_EQ(p.day, r.d);
        EXPECT_EQ(p.hour, r.h);
    }
    EXPECT_FALSE(vt::encodeDateTime(2023, 2, 29).has_value());
    EXPECT_TRUE(vt::encodeDateTime(2024, 2, 29).has_value());
    EXPECT_FALSE(vt::encodeDateTime(2024, 13, 1).has_value());
    EXPECT_EQ(vt::dayOfWeek(*vt::encodeDateTime(2024, 7, 7)), 1); // a Sunday
}

TEST(DateTime, ParseAndFormat)
{
    const auto v = vt::parseDateTime("2024-07-01 14:59:30");
    ASSERT_TRUE(v);
    EXPECT_EQ(vt::formatDateTime("yyyy-mm-dd hh:nn:ss", *v), "2024-07-01 14:59:30");
    EXPECT_EQ(vt::formatDateTime("yy/mm/dd hh:mm", *v), "24/07/01 14:59");
    EXPECT_EQ(vt::formatDateTime("hhnn", *v), "1459");
    EXPECT_EQ(vt::dateTimeToText(*v), "2024-07-01 14:59:30");
    EXPECT_EQ(vt::dateTimeToText(*vt::encodeDateTime(2024, 7, 1)), "2024-07-01");
    EXPECT_TRUE(vt::parseDateTime("2024-7-1"));
    EXPECT_TRUE(vt::parseDateTime("2024/07/01 9:05"));
    EXPECT_FALSE(vt::parseDateTime("2024-13-01"));
    EXPECT_FALSE(vt::parseDateTime("2024-02-30 00:00:00"));
    EXPECT_FALSE(vt::parseDateTime("yesterday"));
    EXPECT_FALSE(vt::parseDateTime("2024-07-01 25:00:00"));
    EXPECT_FALSE(vt::parseDateTime(""));
}

// The clock's local time agrees with the zone's own conversion, milliseconds and times before
// 1970 included (those count down to the second before, not up).
TEST(DateTime, LocalTimeOfAnEpochTime)
{
    const int64_t cases[] = {0, 1'765'000'000'123, 1'765'000'000'999, -1, -86'400'001, 951'782'400'000};
    for (const int64_t ms : cases) {
        const std::time_t t = std::time_t(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
        std::tm tm{};
        localtime_r(&t, &tm);
        const vt::DateTimeParts p = vt::decodeDateTime(vt::localDateTimeOfEpochMs(ms));
        EXPECT_EQ(p.year, tm.tm_year + 1900) << ms;
        EXPECT_EQ(p.month, tm.tm_mon + 1) << ms;
        EXPECT_EQ(p.day, tm.tm_mday) << ms;
        EXPECT_EQ(p.hour * 3600 + p.minute * 60 + p.second, tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) << ms;
        EXPECT_EQ(p.msec, int(((ms % 1000) + 1000) % 1000)) << ms;
    }
}
