#pragma once
// What the top-ten and trader-class windows compute from a copied record before they fill
// their charts: which rows are charted, date captions, seat names, donut slices. Pure and
// widget-free, so every rule is checked without a window.
#include "data/Datatypes.h"

#include <QColor>
#include <QString>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace positions {

// The decimal text of n ("-5", "0"), as "%i" writes it.
std::string FormatInteger(int n);
// Shortest general decimal text of a value (12500, 3456.5, -1250).
QString GeneralNumber(double value);

// Month and day of a "yyyy-mm-dd" date joined by sep ("06/23"), or month + "月" + day + "日"
// with monthDay true; empty for a date shorter than 10 characters.
QString MonthDayText(std::string_view date, const QString &sep);
QString MonthDayChinese(std::string_view date);

// A seat name (GBK) as shown, with every "期货" removed when strip is set.
QString SeatNameText(std::string_view gbkName, bool strip);

// First row of the newest `window` rows of n that a chart shows, and only when n is above
// `minRows` (window, or window + 1 where each shown row reads the row before it); a shorter
// history shows nothing (the first row is n).
size_t FirstShownRow(size_t n, size_t window, size_t minRows);

// Bottom-axis label of charted day index of the detail window (labels: the charted dates,
// maxIndex: the axis maximum): the newest day's month/day, the month at each change of month
// ("year/month" at a change of year) before the ten days ahead of the newest, else empty; an
// index outside the labels gives the empty text.
QString DetailDateLabel(const std::vector<std::string> &labels, int index, int maxIndex);

// One slice of a seat donut.
struct TSeatSlice {
    int seat = 0;     // 0..9
    double size = 0;  // |value|
    double value = 0; // signed
    QString label;    // name + "\r\n" + value
    QColor color;
};
// Slice colours of the ten seats by sign; seats 6 to 10 repeat seats 1 to 5.
const std::array<QColor, 10> &PositiveSeatColors();
const std::array<QColor, 10> &NegativeSeatColors();
// Slices of the ten seats' values: magnitude over 2 per cent of the sum of magnitudes only
// (a zero sum gives none), each coloured by its value's sign.
std::vector<TSeatSlice> BuildSeatSlices(const std::array<double, 10> &values, const std::array<QString, 10> &names);

// The ten seats' names, positions and changes of row r of a record (empty name past a column's end).
struct TSeatRow {
    std::array<QString, 10> names;
    std::array<double, 10> positions{}, changes{};
};
TSeatRow SeatRowAt(const TCc10Series &s, size_t r, bool stripNames);

// Value of column at row r, 0 past its end (columns of a record are meant to be equally long;
// a short one must not be read past its end).
inline double ValueAt(const std::vector<double> &column, size_t r)
{
    return r < column.size() ? column[r] : 0.0;
}
const std::string &TextAt(const std::vector<std::string> &column, size_t r);

} // namespace positions
