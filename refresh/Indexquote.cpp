#include "refresh/Indexquote.h"

#include <cmath>

QString FormatSigned2(double v)
{
    const QString digits = QString::number(std::fabs(v), 'f', 2);
    return (v < 0 ? QStringLiteral("-") : QStringLiteral("+")) + digits;
}

TIndexQuoteText FormatIndexQuote(double last, double reference)
{
    TIndexQuoteText t;
    if (!(last > 0)) {
        // No quote yet (or none from a silent server): say so instead of "0.00 ▲ ▲".
        t.Last = QStringLiteral("--");
        return t;
    }
    t.Last = QString::number(last, 'f', 2);
    if (!(reference > 0)) {
        // No reference price yet: the change is not known, never "0.00" or bare arrows.
        t.Change = QStringLiteral("--");
        return t;
    }
    const QString change = FormatSigned2(last - reference);
    const QString percent = FormatSigned2((last - reference) / reference * 100) + QStringLiteral("%");
    t.Falling = percent.contains(u'-');
    const QString arrow = t.Falling ? QStringLiteral("▼") : QStringLiteral("▲");
    t.Change = arrow + change + QStringLiteral("  ") + arrow + percent;
    return t;
}
