#pragma once
// Number patterns of the kind "0.00", "###0.#", "+0.00;-0.00;" used for axis labels and marks.

#include <QString>

// vt::formatFloat (platform/Numbers.h) for QString patterns, so axis labels and marks follow
// the same rules as every other number on screen: sections "positive;negative;zero", '0' a
// forced digit, '#' an optional digit, ',' thousands, quoted and other text copied, halves
// rounded away from zero. An empty pattern gives the shortest form; NaN and infinities give
// "NAN", "INF" and "-INF".
QString chartFormatFloat(const QString &pattern, double value);
