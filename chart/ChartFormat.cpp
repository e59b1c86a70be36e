/*
 * Formats numbers through vt::formatFloat and shortens a number already shown as text. The
 * shortening splits the text into prefix, sign, digits and suffix, reads the value back, builds
 * candidate forms from longest to coarsest, and lets the caller's callback pick the first that
 * fits.
 */
#include "chart/ChartFormat.h"

#include "platform/Numbers.h"

QString chartFormatFloat(const QString &pattern, double value)
{
    // The pattern's literal text passes through byte for byte, so UTF-8 keeps any character.
    return QString::fromUtf8(vt::formatFloat(pattern.toUtf8().toStdString(), value));
}

namespace {

// A number's decimals in a pattern: "0" with k zeros after the point.
QString decimalsPattern(int k)
{
    return k > 0 ? QStringLiteral("0.") + QString(k, QLatin1Char('0')) : QStringLiteral("0");
}

} // namespace

QString shorterNumberText(const QString &text, const std::function<bool(const QString &)> &fits)
{
    // Find the number: an optional sign, digits with separators, an optional fraction.
    int start = -1;
    for (int i = 0; i < text.size(); ++i)
        if (text[i].isDigit()) {
            start = i;
            break;
        }
    if (start < 0)
        return QString();
    int end = start;
    int point = -1;
    // Only the first point joins the number: in "1.2.3" the scan stops at the second, and ".3"
    // stays in the suffix.
    while (end < text.size() &&
           (text[end].isDigit() || text[end] == QLatin1Char(',') || (text[end] == QLatin1Char('.') && point < 0))) {
        if (text[end] == QLatin1Char('.'))
            point = end;
        ++end;
    }
    QString sign;
    // The sign leaves the prefix because form() writes it again with the value.
    if (start > 0 && (text[start - 1] == QLatin1Char('-') || text[start - 1] == QLatin1Char('+')))
        sign = text[--start];
    const QString prefix = text.left(start), suffix = text.mid(end);
    QString digits = text.mid(start + sign.size(), end - start - sign.size());
    digits.remove(QLatin1Char(','));
    bool ok = false;
    const double magnitude = digits.toDouble(&ok);
    if (!ok)
        return QString();
    const double value = sign == QLatin1String("-") ? -magnitude : magnitude;
    // Counted in digits, not from point, which indexes the text with its commas: "1,234.50" gives
    // 7 - 4 - 1 = 2.
    const int decimals = point < 0 ? 0 : int(digits.size() - digits.indexOf(QLatin1Char('.')) - 1);
    auto form = [&](double v, int k, const QString &unit) {
        QString n = chartFormatFloat(decimalsPattern(k), v);
        if (sign == QLatin1String("+") && !n.startsWith(QLatin1Char('-')))
            n.prepend(QLatin1Char('+'));
        return prefix + n + unit + suffix;
    };
    std::vector<QString> forms;
    for (int k = decimals; k >= 0; --k)
        forms.push_back(form(value, k, QString()));
    // Chosen by magnitude, so negatives scale alike: 123,456,789 gives 1.23亿, 1.2亿, then 1亿.
    if (magnitude >= 1e8) {
        for (int k = 2; k >= 0; --k)
            forms.push_back(form(value / 1e8, k, QStringLiteral("亿")));
    } else if (magnitude >= 1e4) {
        for (int k = 1; k >= 0; --k)
            forms.push_back(form(value / 1e4, k, QStringLiteral("万")));
    }
    // Without separators the first form equals the text itself, so it is skipped.
    for (const QString &f : forms)
        if (f != text && fits(f))
            return f;
    return QString();
}
