#pragma once
// Number patterns of the kind "0.00", "###0.#", "+0.00;-0.00;" used for axis labels and marks.

#include <QString>

// vt::formatFloat (platform/Numbers.h) for QString patterns, so axis labels and marks follow
// the same rules as every other number on screen: sections "positive;negative;zero", '0' a
// forced digit, '#' an optional digit, ',' thousands, quoted and other text copied, halves
// rounded away from zero. An empty pattern gives the shortest form; NaN and infinities give
// "NAN", "INF" and "-INF".
QString chartFormatFloat(const QString &pattern, double value);

#include <functional>

// A shorter form of a number as shown (a label or a cell) for a room too narrow to hold it: first
// without thousands separators, then with fewer decimals (rounded), then in 万 or 亿 units. Text
// before and after the number (a sign, "%", a unit) stays. Returns the first form `fits` accepts,
// or an empty text when no form fits or the text holds no number.
QString shorterNumberText(const QString &text, const std::function<bool(const QString &)> &fits);
