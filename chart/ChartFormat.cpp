#include "chart/ChartFormat.h"

#include "platform/Numbers.h"

QString chartFormatFloat(const QString &pattern, double value)
{
    // The pattern's literal text passes through byte for byte, so UTF-8 keeps any character.
    return QString::fromUtf8(vt::formatFloat(pattern.toUtf8().toStdString(), value));
}
