#pragma once
// Number patterns of the kind "0.00", "###0.#", "+0.00;-0.00;" used for axis labels and marks.

#include <QString>

// Formats value by a pattern of up to three sections (positive; negative; zero). In a section
// '0' is a forced digit, '#' an optional digit, '.' the decimal point, ',' asks for thousands
// separators, text in quotes and any other character is copied. With a negative section the
// sign is not added; an empty zero section falls back to the positive one. An empty pattern
// gives the shortest round-trip text. NaN and infinities give "NAN", "INF" and "-INF".
QString chartFormatFloat(const QString &pattern, double value);
