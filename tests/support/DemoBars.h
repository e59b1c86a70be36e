#pragma once
// The bars of one demo-data file (userdata/<period>/<code>.min), as the bulk loader would store them.
#include "data/Bulkparsers.h"

#include <QFile>
#include <QString>

namespace vttest {

inline TKSeries barsOfFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const std::string text = f.readAll().toStdString();
    vtdata::LineList lines;
    vtdata::splitLines(text, lines);
    return vtdata::parseBarLines(lines, 1.0);
}

} // namespace vttest
