#pragma once
// The bars of one demo-data file (userdata/<period>/<code>.min), as the bulk loader would store them.
#include "data/Bulkparsers.h"

#include <QFile>
#include <QString>

#include <cmath>
#include <cstdio>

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

// A deterministic zig-zag series of n bars, one a minute from 2401020900 (days 02 to 21 repeat
// after 12,000 bars); the money columns drift apart.
inline TKSeries zigzagBars(size_t n, double base = 3500)
{
    TKSeries s;
    s.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const double c = base + 30 * std::sin(double(i) * 0.37) + double(i % 7);
        char t[16];
        std::snprintf(t, sizeof t, "2401%02zu%02zu%02zu", 2 + i / 600 % 20, 9 + i / 60 % 10, i % 60);
        s.Time.push_back(t);
        s.RawTime.push_back(t);
        s.Open.push_back(c - 1);
        s.High.push_back(c + 3);
        s.Low.push_back(c - 4);
        s.Close.push_back(c);
        s.Weight.push_back(1);
        s.Volume.push_back(int32_t(100 + i % 13));
        s.OpenInterest.push_back(1000);
        s.Value7.push_back(0);
        s.ExtraLargeMoney.push_back(double(i % 11) - 5 + double(i) * 0.1);
        s.LargeMoney.push_back(0);
        s.RetailMoney.push_back(double(i % 5) - 2 - double(i) * 0.05);
    }
    return s;
}

} // namespace vttest
