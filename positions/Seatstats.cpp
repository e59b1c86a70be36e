/*
 * Turns copied seat records into the texts, row ranges and donut slices that the charts show. The
 * functions share no changing state, and short input yields an empty text, a zero or no slices.
 * SeatRowAt gathers one row of a record through TextAt and ValueAt; its arrays have the types
 * BuildSeatSlices takes, whose result FillSeatDonut draws.
 */
#include "positions/Seatstats.h"

#include "platform/Gbk.h"
#include "platform/Numbers.h"

#include <cmath>
#include <cstdio>

namespace positions {

std::string FormatInteger(int n)
{
    char text[16];
    std::snprintf(text, sizeof text, "%i", n);
    return text;
}

QString GeneralNumber(double value)
{
    return QString::fromStdString(vt::floatToStr(value));
}

QString MonthDayText(std::string_view date, const QString &sep)
{
    // substr throws when its start lies past the end, so the length is tested first.
    if (date.size() < 10)
        return {};
    return QString::fromLatin1(date.substr(5, 2)) + sep + QString::fromLatin1(date.substr(8, 2));
}

QString MonthDayChinese(std::string_view date)
{
    if (date.size() < 10)
        return {};
    return QString::fromLatin1(date.substr(5, 2)) + QStringLiteral("月") + QString::fromLatin1(date.substr(8, 2)) +
           QStringLiteral("日");
}

QString SeatNameText(std::string_view gbkName, bool strip)
{
    QString name = vt::gbkToUtf16(gbkName);
    if (strip)
        name.remove(QStringLiteral("期货"));
    return name;
}

size_t FirstShownRow(size_t n, size_t window, size_t minRows)
{
    // With window 15 and minRows 16, 17 rows start at row 2, while 16 rows give 16 and the
    // caller's loop does not run. The n >= window test keeps the unsigned subtraction from
    // wrapping.
    return n > minRows && n >= window ? n - window : n;
}

QString DetailDateLabel(const std::vector<std::string> &labels, int index, int maxIndex)
{
    if (index < 0 || size_t(index) >= labels.size())
        return {};
    const std::string &d = labels[size_t(index)];
    if (d.size() < 10)
        return {};
    if (index == maxIndex)
        return MonthDayText(d, QStringLiteral("/"));
    // With maxIndex 59, indexes 1 to 48 can carry a month; index 0 has no earlier day to compare
    // with.
    if (index > 0 && index < maxIndex - 10) {
        const std::string &prev = labels[size_t(index - 1)];
        // Seven characters cover year and month: 2024-12-31 followed by 2025-01-02 differs here
        // and in the year, giving 2025/01.
        if (prev.compare(0, 7, d, 0, 7) != 0) {
            if (prev.compare(0, 4, d, 0, 4) != 0)
                return QString::fromLatin1(d.substr(0, 4)) + QLatin1Char('/') + QString::fromLatin1(d.substr(5, 2));
            return QString::fromLatin1(d.substr(5, 2));
        }
    }
    return {};
}

namespace {
// Seats 6 to 10 take the colours of seats 1 to 5.
std::array<QColor, 10> repeatFive(const QColor (&five)[5])
{
    std::array<QColor, 10> c;
    for (size_t k = 0; k < 10; ++k)
        c[k] = five[k % 5];
    return c;
}
} // namespace

const std::array<QColor, 10> &PositiveSeatColors()
{
    static const QColor five[5] = {QColor(149, 0, 0), QColor(255, 28, 28), QColor(191, 0, 0), QColor(238, 78, 0),
                                   QColor(213, 0, 213)};
    static const std::array<QColor, 10> colors = repeatFive(five);
    return colors;
}

const std::array<QColor, 10> &NegativeSeatColors()
{
    static const QColor five[5] = {QColor(0, 81, 0), QColor(0, 155, 0), QColor(0, 85, 0), QColor(0, 101, 202),
                                   QColor(0, 0, 255)};
    static const std::array<QColor, 10> colors = repeatFive(five);
    return colors;
}

std::vector<TSeatSlice> BuildSeatSlices(const std::array<double, 10> &values, const std::array<QString, 10> &names)
{
    double sum = 0;
    for (double v : values)
        sum += std::fabs(v);
    std::vector<TSeatSlice> slices;
    // The negated test also catches a NaN sum, and it keeps zero out of the division below.
    if (!(sum > 0))
        return slices;
    for (size_t k = 0; k < 10; ++k) {
        const double size = std::fabs(values[k]);
        // The limit itself is excluded: for values 98 and -2 the second seat has exactly 2 per
        // cent and gets no slice.
        if (!(size * 100 / sum > 2.0))
            continue;
        TSeatSlice s;
        s.seat = int(k);
        s.size = size;
        s.value = values[k];
        s.label = names[k] + QStringLiteral("\r\n") + GeneralNumber(values[k]);
        s.color = values[k] < 0 ? NegativeSeatColors()[k] : PositiveSeatColors()[k];
        slices.push_back(std::move(s));
    }
    return slices;
}

const std::string &TextAt(const std::vector<std::string> &column, size_t r)
{
    // Static, so that the returned reference outlives the call; otherwise the reference points
    // into column.
    static const std::string empty;
    return r < column.size() ? column[r] : empty;
}

TSeatRow SeatRowAt(const TCc10Series &s, size_t r, bool stripNames)
{
    TSeatRow row;
    for (size_t k = 0; k < 10; ++k) {
        row.names[k] = SeatNameText(TextAt(s.SeatName[k], r), stripNames);
        row.positions[k] = ValueAt(s.SeatPosition[k], r);
        row.changes[k] = ValueAt(s.SeatChange[k], r);
    }
    return row;
}

} // namespace positions
