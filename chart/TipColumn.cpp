/*
 * Turns a column's values into one label width that their digits cannot outgrow. The texts of the
 * extreme values can be handed to the fitting step, which measures each of them in each label's
 * own font and gives all the labels the largest result.
 */
#include "chart/TipColumn.h"

#include "chart/ChartFormat.h"

#include <QFontMetrics>
#include <QLabel>

#include <algorithm>
#include <cmath>

int widestNumberWidth(const QFont &font, const QString &text)
{
    const QFontMetrics m(font);
    QChar widest = QLatin1Char('0');
    int digit = 0;
    for (char c = '0'; c <= '9'; ++c)
        if (const int w = m.horizontalAdvance(QLatin1Char(c)); w > digit) {
            digit = w;
            widest = QLatin1Char(c);
        }
    QString shaped = text;
    for (QChar &c : shaped)
        if (c.isDigit())
            c = widest;
    // Signs and points keep their own width: with 8 the widest digit, "-1.05" is measured as
    // "-8.88".
    return m.horizontalAdvance(shaped);
}

std::vector<QString> extremeTexts(const QString &pattern, const std::vector<double> &values)
{
    bool any = false;
    double lo = 0, hi = 0;
    for (double v : values) {
        if (!std::isfinite(v))
            continue;
        // The first finite value replaces the starting zeros, so {5, 7} gives 5 and 7, not 0 and
        // 7.
        lo = any ? std::min(lo, v) : v;
        hi = any ? std::max(hi, v) : v;
        any = true;
    }
    if (!any)
        return {};
    return {chartFormatFloat(pattern, lo), chartFormatFloat(pattern, hi)};
}

int fitValueColumn(const std::vector<QLabel *> &labels, const std::vector<QString> &texts, int least, int margin)
{
    int width = least;
    for (const QLabel *l : labels)
        if (l)
            for (const QString &t : texts)
                width = std::max(width, widestNumberWidth(l->font(), t) + margin);
    for (QLabel *l : labels)
        if (l)
            l->resize(width, l->height());
    return width;
}
