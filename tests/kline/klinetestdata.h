#pragma once
// Shared fixtures of the K-line tests: synthetic bars, a theme with distinct colours, groups.
#include "data/Datatypes.h"
#include "kline/Indicatorgroups.h"
#include "shell/ThemeColors.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>
#include <set>
#include <string>

namespace klinetest {

// n bars of a price wave, 3 minutes apart from 2024-03-12 09:00; every column filled.
inline TKSeries makeBars(int n, double base = 3500, int stepMinutes = 3)
{
    TKSeries s;
    QDateTime t(QDate(2024, 3, 12), QTime(9, 0), Qt::UTC);
    for (int i = 0; i < n; ++i) {
        const std::string code = t.toString(QStringLiteral("yyMMddHHmm")).toStdString();
        const double c = base + 60 * std::sin(i / 9.0) + 25 * std::sin(i / 2.3);
        const double o = base + 60 * std::sin((i - 1) / 9.0) + 25 * std::sin((i - 1) / 2.3);
        s.push_back({.Time = code,
                     .RawTime = code,
                     .Open = o,
                     .High = std::max(o, c) + 4,
                     .Low = std::min(o, c) - 4,
                     .Close = c,
                     .Weight = 1,
                     .Volume = 100 + (i * 37) % 400,
                     .OpenInterest = 50000 + i * 10,
                     .ExtraLargeMoney = 1000 * std::sin(i / 7.0),
                     .LargeMoney = 800 * std::cos(i / 5.0),
                     .RetailMoney = -600 * std::sin(i / 11.0)});
        t = t.addSecs(60 * stepMinutes);
    }
    return s;
}

// The built-in theme with no two of its colours alike. The built-in set shares values among its
// fields (kup_color and red_color, series_line1 and label_bt_white, series_line3 and
// series_sh_color), and a series coloured from the wrong one of two such fields would pass a
// check that reads the right one; each repeated colour moves to the next free blue.
inline TThemeColors distinctTheme()
{
    struct Field {
        const char *key;
        QColor TThemeColors::*member;
        const char *defaultText;
    };
    static const Field fields[] = {
#include "shell/ThemeFields.inc"
    };
    TThemeColors t = BuiltInTheme();
    std::set<QRgb> taken;
    for (const Field &f : fields) {
        QColor &c = t.*f.member;
        if (c.isValid())
            while (!taken.insert(c.rgb()).second)
                c.setBlue((c.blue() + 1) % 256);
    }
    return t;
}

inline TChartIndicator entry(const char *value)
{
    return ParseChartIndicator(value);
}

// "G6": six panes with the price averages and five oscillator and money panes.
inline TIndicatorGroupMap makeGroups()
{
    TIndicatorGroupMap g;
    TIndicatorGroup six;
    six.name = "six";
    six.chartCount = 6;
    six.indicators = {
        entry("itKMA::5,10,20,30,60,120::"), entry("itMACD::12,26,9::"), entry("itVOL"), entry("itZJ"), entry("itLMSJ"),
        entry("itEXHY::60,9,27::")};
    g["G6"] = six;
    TIndicatorGroup trend;
    trend.chartCount = 4;
    trend.indicators = {entry("itDKX::18::"), entry("itBOLL::20,2::"), entry("itMACD::12,26::"), entry("itBDFX")};
    g["GT"] = trend;
    TIndicatorGroup two;
    two.chartCount = 2;
    two.indicators = {entry("itXL::13,73::"), entry("itJHQS")};
    g["G2"] = two;
    return g;
}

// A group file as the terminal reads it: ZJFX_SIX, six panes of averages, oscillators and money, and
// ZJFX_TWO, two panes.
inline constexpr const char *kGroups = "[ZJFX_SIX]\r\nNameStr=six\r\nchartCount=6\r\n"
                                       "Indicators0=itKMA::5,10,20,30,60,120::\r\nIndicators1=itMACD::12,26,9::\r\n"
                                       "Indicators2=itVOL::5::\r\nIndicators3=itZJ\r\nIndicators4=itLMSJ\r\n"
                                       "Indicators5=itBDFX\r\n"
                                       "[ZJFX_TWO]\r\nNameStr=two\r\nchartCount=2\r\nIndicators0=itDKX::18::\r\n"
                                       "Indicators1=itEXHY::60,9,27::\r\n";

} // namespace klinetest
