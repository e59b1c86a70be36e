#pragma once
// Numbers read and written without the locale: "." is always the decimal separator.
#include <string>
#include <string_view>

namespace vt {

// Optional blanks, optional sign, digits with at most one ".", optional exponent, optional
// blanks, nothing else; the value must be finite. False (out unchanged) otherwise.
bool tryParseDouble(std::string_view text, double &out);
// A whole decimal integer with optional sign and blanks around (no fraction, no exponent).
bool tryParseInt(std::string_view text, int &out);
bool tryParseInt64(std::string_view text, long long &out);

// Formats like the number patterns the views use: sections "positive;negative;zero",
// "0" a required digit, "#" an optional digit, "." the decimal point, "," anywhere in the
// integer part groups thousands, quoted text and other characters are copied ("%" included:
// the value is not multiplied). A negative section is given the absolute value; an empty or
// missing zero section falls back to the positive one. Halves round away from zero on the
// value's 15-digit decimal form. An empty pattern gives floatToStr.
std::string formatFloat(std::string_view pattern, double value);
// formatFloat's text written into out without the heap: at most size bytes, no terminating zero.
// Returns the text's whole length; when that is more than size, out holds only its start (as with
// snprintf). For a caller that makes a string of its own from the text, such as a table cell.
size_t formatFloatTo(char *out, size_t size, std::string_view pattern, double value);
// Shortest general form with up to 15 significant digits ("0.3", "1234.5", "1E20").
std::string floatToStr(double value);
std::string intToStr(long long value);

} // namespace vt
