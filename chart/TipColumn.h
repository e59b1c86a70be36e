#pragma once
// The value column of a floating tip panel sized for the widest value it can show: a label
// narrower than its text cuts the text's first characters off (values are right-aligned), and a
// price read without its leading digit is a wrong price.
#include <QString>

#include <vector>

class QFont;
class QLabel;

// The width of a number's text in a font, each digit measured as the font's widest digit: a text
// of that many characters fits whatever its digits (a font may draw "1" narrower than "8").
int widestNumberWidth(const QFont &font, const QString &text);

// The texts a pattern gives for the least and the greatest finite value of values (none when no
// value is finite): of a column's texts, the one with the most digits or a sign is among them.
std::vector<QString> extremeTexts(const QString &pattern, const std::vector<double> &values);

// Every label of a column as wide as the widest of texts in its font (widestNumberWidth) plus
// margin, and never narrower than least; returns the width given.
int fitValueColumn(const std::vector<QLabel *> &labels, const std::vector<QString> &texts, int least, int margin);
