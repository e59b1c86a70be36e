#include "chart/ChartFormat.h"

#include <QStringList>

#include <cmath>
#include <cstdio>

namespace {

struct Section {
    QString prefix, suffix;  // literal text around the digit block
    int minInt = 0;          // '0' before the point
    int minFrac = 0;         // '0' after the point
    int maxFrac = 0;         // '0' and '#' after the point
    bool thousands = false;
    bool hasDigits = false;
};

Section parseSection(const QString &s)
{
    Section sec;
    bool inDigits = false, afterPoint = false, doneDigits = false;
    QChar quote;
    for (int i = 0; i < s.size(); ++i) {
        QChar c = s[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                (doneDigits || inDigits ? sec.suffix : sec.prefix) += c;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            if (inDigits)
                doneDigits = true, inDigits = false;
            continue;
        }
        bool digitChar = (c == '0' || c == '#' || ((c == '.' || c == ',') && inDigits) ||
                          (c == '.' && !doneDigits));
        if (digitChar && !doneDigits) {
            inDigits = true;
            sec.hasDigits = sec.hasDigits || c == '0' || c == '#';
            if (c == '.') {
                afterPoint = true;
            } else if (c == ',') {
                sec.thousands = true;
            } else if (afterPoint) {
                sec.maxFrac++;
                if (c == '0')
                    sec.minFrac = sec.maxFrac;
            } else if (c == '0') {
                sec.minInt++;
            }
            continue;
        }
        if (inDigits) {
            inDigits = false;
            doneDigits = true;
        }
        (doneDigits ? sec.suffix : sec.prefix) += c;
    }
    return sec;
}

QString formatSection(const Section &sec, double v)
{
    if (!sec.hasDigits)
        return sec.prefix + sec.suffix;
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", sec.maxFrac, v);
    QString num = QString::fromLatin1(buf);
    QString ip = num, fp;
    int dot = num.indexOf('.');
    if (dot >= 0) {
        ip = num.left(dot);
        fp = num.mid(dot + 1);
    }
    while (fp.size() > sec.minFrac && fp.endsWith('0'))
        fp.chop(1);
    if (ip == "0" && sec.minInt == 0)
        ip.clear();
    while (ip.size() < sec.minInt)
        ip.prepend('0');
    if (sec.thousands && ip.size() > 3) {
        for (int i = ip.size() - 3; i > 0; i -= 3)
            ip.insert(i, ',');
    }
    QString out = ip;
    if (!fp.isEmpty())
        out += '.' + fp;
    if (out.isEmpty())
        out = "0";
    return sec.prefix + out + sec.suffix;
}

}  // namespace

QString chartFormatFloat(const QString &pattern, double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (pattern.isEmpty())
        return QString::number(value, 'g', 15);

    // split at ';' outside quotes
    QStringList parts;
    QString cur;
    QChar quote;
    for (QChar c : pattern) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            parts << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    parts << cur;

    const Section pos = parseSection(parts[0]);
    // Decide zero-ness after rounding to the positive section's decimals, as the text shows it.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", pos.maxFrac, std::fabs(value));
    bool roundsToZero = std::strtod(buf, nullptr) == 0.0;

    if (roundsToZero && parts.size() >= 3 && !parts[2].isEmpty())
        return formatSection(parseSection(parts[2]), 0.0);
    if (value < 0 && !roundsToZero) {
        if (parts.size() >= 2 && !parts[1].isEmpty())
            return formatSection(parseSection(parts[1]), -value);
        return "-" + formatSection(pos, -value);
    }
    return formatSection(pos, roundsToZero ? 0.0 : value);
}
