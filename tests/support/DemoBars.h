#pragma once
// The bars of one demo-data file (userdata/<period>/<code>.min), as the bulk loader would store them.
#include "data/Bulkparsers.h"
#include "tests/support/Files.h"

#include <QString>

#include <cmath>
#include <cstdio>
#include <vector>

namespace vttest {

inline TKSeries barsOfFile(const QString &path)
{
    const std::string text = readFile(path); // the lines are views into it
    vtdata::LineList lines;
    vtdata::splitLines(text, lines);
    return vtdata::parseBarLines(lines, 1.0);
}

// The Ostrel records of one demo-data file (userdata/osr/<code>.min), likewise.
inline TOsrSeries osrOfFile(const QString &path)
{
    const std::string text = readFile(path);
    vtdata::LineList lines;
    vtdata::splitLines(text, lines);
    return vtdata::parseOsrLines(lines, 1.0);
}

// A deterministic zig-zag series of n bars, one every stepMinutes (a divisor of 60, so the bars lie
// on their period's grid) from 2401020900 (days 02 to 21 repeat after 12,000 minutes); the money
// columns drift apart.
inline TKSeries zigzagBars(size_t n, double base = 3500, size_t stepMinutes = 1)
{
    TKSeries s;
    s.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const double c = base + 30 * std::sin(double(i) * 0.37) + double(i % 7);
        const size_t m = i * stepMinutes;
        char t[16];
        std::snprintf(t, sizeof t, "2401%02zu%02zu%02zu", 2 + m / 600 % 20, 9 + m / 60 % 10, m % 60);
        s.push_back({.Time = t,
                     .RawTime = t,
                     .Open = c - 1,
                     .High = c + 3,
                     .Low = c - 4,
                     .Close = c,
                     .Weight = 1,
                     .Volume = int32_t(100 + i % 13),
                     .OpenInterest = 1000,
                     .ExtraLargeMoney = double(i % 11) - 5 + double(i) * 0.1,
                     .RetailMoney = double(i % 5) - 2 - double(i) * 0.05});
    }
    return s;
}

// Bars at the given closes, each opening at its close with a range of a point either way, all of
// one minute; bar i trades 100 + i % volumeCycle.
inline TKSeries closeBars(const std::vector<double> &closes, size_t volumeCycle = 1)
{
    TKSeries s;
    for (size_t i = 0; i < closes.size(); ++i)
        s.push_back({.Time = "2405010900",
                     .RawTime = "2405010900",
                     .Open = closes[i],
                     .High = closes[i] + 1,
                     .Low = closes[i] - 1,
                     .Close = closes[i],
                     .Volume = int32_t(100 + i % volumeCycle),
                     .OpenInterest = 1000});
    return s;
}

} // namespace vttest
