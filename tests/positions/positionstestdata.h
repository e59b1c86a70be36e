#pragma once
// Fixture records and a context for the position windows' tests.
#include "analytics/EngineData.h"
#include "platform/Gbk.h"
#include "positions/Positionscontext.h"

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdio>
#include <string>

namespace postest {

// "2024-mm-dd" of day i counted from 2024-01-02 over 28-day months (enough for month changes).
inline std::string dateOf(int i)
{
    char text[32];
    std::snprintf(text, sizeof text, "2024-%02d-%02d", 1 + (i / 28) % 12, 1 + i % 28);
    return text;
}

// Trader-class record of n dates; class k's position on day r is base + 100 r + k.
inline TFullsxSeries classRecord(int n, double base = 1000)
{
    TFullsxSeries s;
    for (int r = 0; r < n; ++r) {
        s.Time.push_back(dateOf(r));
        s.RawTime.push_back("");
        for (auto *c : {&s.Open, &s.High, &s.Low, &s.Close, &s.Weight, &s.Value9})
            c->push_back(100);
        s.Institutions.push_back(base + 100 * r + 0);
        s.PrivateFunds.push_back(base + 100 * r + 1);
        s.LargeTraders.push_back(base + 100 * r + 2);
        s.MediumTraders.push_back(base + 100 * r + 3);
        s.SmallTraders.push_back(base + 100 * r + 4);
    }
    return s;
}

// Top-ten record of n dates; seat k holds 1000 (10 - k) + r and changes by r - k; names are
// "席位k期货" in GBK.
inline TCc10Series seatRecord(int n)
{
    TCc10Series s;
    for (int r = 0; r < n; ++r) {
        s.Time.push_back(dateOf(r));
        s.RawTime.push_back(dateOf(r));
        s.Open.push_back(3000 + r);
        s.Close.push_back(3000 + r + (r % 2 ? 5 : -5));
        s.High.push_back(3010 + r);
        s.Low.push_back(2990 + r);
        s.Weight.push_back(1);
        double top10 = 0, top10c = 0, top5 = 0, top5c = 0;
        for (int k = 0; k < 10; ++k) {
            const double pos = 1000.0 * (10 - k) + r, chg = r - k;
            s.SeatName[k].push_back(vt::gbk("席位") + std::to_string(k + 1) + vt::gbk("期货"));
            s.SeatPosition[k].push_back(pos);
            s.SeatChange[k].push_back(chg);
            top10 += pos, top10c += chg;
            if (k < 5)
                top5 += pos, top5c += chg;
        }
        s.Top10Position.push_back(top10);
        s.Top10Change.push_back(top10c);
        s.Top5Position.push_back(top5);
        s.Top5Change.push_back(top5c);
    }
    return s;
}

// A context over the given data and theme with registries of its own.
struct Registries {
    std::vector<QWidget *> open;
    std::vector<std::string> shown;
};
inline TPositionsContext context(TEngineData &data, const TThemeColors &t, Registries &reg)
{
    TPositionsContext c;
    c.data = &data;
    c.theme = &t;
    c.isShown = [&reg](const std::string &n) {
        return std::find(reg.shown.begin(), reg.shown.end(), n) != reg.shown.end();
    };
    c.removeShown = [&reg](const std::string &n) { std::erase(reg.shown, n); };
    c.registerOpen = [&reg](QWidget *w) { reg.open.push_back(w); };
    c.unregisterOpen = [&reg](QWidget *w) { std::erase(reg.open, w); };
    c.isOpen = [&reg](const QWidget *w) { return std::find(reg.open.begin(), reg.open.end(), w) != reg.open.end(); };
    return c;
}

// Saves a widget's picture under the build folder's test-output.
inline void saveShot(QWidget &w, const QString &name)
{
    const QString dir = QStringLiteral(VT_BINARY_DIR) + QStringLiteral("/test-output");
    QDir().mkpath(dir);
    w.grab().save(dir + QLatin1Char('/') + name);
}

} // namespace postest
