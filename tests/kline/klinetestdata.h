#pragma once
// Shared fixtures of the K-line tests: synthetic bars, a theme with distinct colours, groups.
#include "data/Datatypes.h"
#include "kline/Indicatorgroups.h"
#include "shell/ThemeColors.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>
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

inline TThemeColors makeTheme()
{
    TThemeColors t;
    t.form_color = QColor(20, 20, 20);
    t.panel_color = QColor(30, 30, 30);
    t.tableview_content_up = QColor(240, 40, 40);
    t.splitter_color = QColor(60, 60, 60);
    t.kup_color = QColor(255, 0, 0);
    t.kdown_color = QColor(0, 255, 0);
    t.kup_color2 = QColor(250, 10, 10);
    t.kdown_color2 = QColor(10, 200, 250);
    t.fuchsia_color = QColor(255, 0, 255);
    t.lime_color = QColor(0, 255, 1);
    t.yellow_color = QColor(255, 255, 0);
    t.aqua_color = QColor(0, 255, 255);
    t.red_color = QColor(254, 0, 0);
    t.white_color = QColor(255, 255, 255);
    t.gray_color = QColor(128, 128, 128);
    t.silver_color = QColor(192, 192, 192);
    t.series_bg_up = QColor(60, 0, 0);
    t.series_bg_down = QColor(0, 60, 0);
    t.series_line1 = QColor(1, 1, 201);
    t.series_line2 = QColor(1, 1, 202);
    t.series_line3 = QColor(1, 1, 203);
    t.series_line4 = QColor(1, 1, 204);
    t.series_line5 = QColor(1, 1, 205);
    t.series_line6 = QColor(1, 1, 206);
    t.series_spj_color = QColor(200, 200, 200);
    t.series_tdh_color = QColor(201, 100, 0);
    t.series_dh_color = QColor(202, 100, 0);
    t.series_sh_color = QColor(203, 100, 0);
    t.label_bt = QColor(150, 150, 150);
    t.label_bt_white = QColor(240, 240, 240);
    t.label_bt_yellow = QColor(240, 240, 0);
    t.chart_title = QColor(220, 220, 220);
    t.chart_title2 = QColor(221, 221, 221);
    t.chart_axis_color = QColor(90, 90, 90);
    t.chart_grid_color = QColor(40, 40, 40);
    return t;
}

inline TChartIndicator entry(const char *value) { return ParseChartIndicator(value); }

// "G6": six panes with the price averages and five oscillator and money panes.
inline TIndicatorGroupMap makeGroups()
{
    TIndicatorGroupMap g;
    TIndicatorGroup six;
    six.name = "six";
    six.chartCount = 6;
    six.indicators = {entry("itKMA::5,10,20,30,60,120::"), entry("itMACD::12,26,9::"), entry("itVOL"),
                      entry("itZJ"), entry("itLMSJ"), entry("itEXHY::60,9,27::")};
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

} // namespace klinetest
