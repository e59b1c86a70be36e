// The live-day keeper over an honest market the input paces: trading days of a night session, a
// day session, the close, the quotes turning to the next day before its minutes begin, and the
// keeper looking at any of those passes or missing them (a sign-in or a restarted refresh looks
// first at any moment, the close included). Whatever it saw and missed, the days it keeps rise,
// a kept day never changes, and every day holds a quote of its own day: the day that closed never
// holds the next day's.
#include "tests/fuzz/Fuzz.h"

#include "analytics/Liveday.h"

#include <QDate>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

// Trading day i: the weekdays from Monday 2026-12-21.
QDate tradingDate(int i)
{
    QDate d(2026, 12, 21);
    for (int k = 0; k < i; ++k)
        do
            d = d.addDays(1);
        while (d.dayOfWeek() > 5);
    return d;
}

QDate weekdayBefore(QDate d)
{
    do
        d = d.addDays(-1);
    while (d.dayOfWeek() > 5);
    return d;
}

std::string codeOf(const QDate &d, int hhmm)
{
    char t[16];
    std::snprintf(t, sizeof t, "%02u%02u%02u%04u", unsigned(d.year() % 100 + 100) % 100, unsigned(d.month()),
                  unsigned(d.day()), unsigned(hhmm) % 10000);
    return t;
}

// Each trading day's quotes carry its own previous settlement, 1000 + its number, and its day
// volume from its first quote on: a quote tells which day it is of.
constexpr double kSettleBase = 1000;

struct Market {
    enum Phase { Night, Day, Closed, Turned };
    int day = 0; // trading day
    Phase phase = Night;
    int step = 0; // minutes into the phase
    double price = 3500;
    int volume = 0, closedVolume = 0;
    TIndexLive live;

    // One pass of the refresh: the market moves on by what the input says.
    void next(vtfuzz::Input &in)
    {
        const uint8_t a = in.byte();
        switch (phase) {
        case Night:
            if (step >= 60 || (a & 0x40)) {
                phase = Day;
                step = 0;
            }
            break;
        case Day:
            if (step >= 300 || (a & 0x40)) {
                phase = Closed;
                step = 0;
            }
            break;
        case Closed:
            if (a & 0x40) {
                // The quotes turn to the next trading day; its minutes have not begun.
                closedVolume = volume;
                ++day;
                volume = 0;
                phase = Turned;
                step = 0;
            }
            break;
        case Turned:
            if (step >= 5 || (a & 0x40)) {
                phase = Night;
                step = 0;
            }
            break;
        }
        ++step;
        price = std::clamp(price + double(int(a % 7) - 3), 3000.0, 4000.0);
        // A day's volume grows by a few hundred lots a minute; the next day's first quotes have
        // a few lots.
        if (phase == Turned)
            volume += 1 + a % 5;
        else if (phase != Closed)
            volume += 100 + a % 200;
        const QDate date = tradingDate(day);
        // The minute the feed has reached, and the index's day bar as the store has it.
        if (phase == Night) {
            live.minute = codeOf(weekdayBefore(date), 2100 + std::min(step, 59));
        } else if (phase == Day) {
            live.minute = codeOf(date, 900 + (step / 60) * 100 + step % 60);
        } else {
            const QDate closed = phase == Turned ? tradingDate(day - 1) : date;
            live.minute = codeOf(closed, 1500);
        }
        const bool barOfClosedDay = phase == Turned;
        live.dayBarTime = codeOf(barOfClosedDay ? tradingDate(day - 1) : date, 1500);
        live.dayBarVolume = barOfClosedDay ? closedVolume : volume;
        live.quote.Last = price;
        live.quote.Open = live.quote.High = live.quote.Low = price;
        live.quote.PrevSettle = kSettleBase + day;
        live.quote.Volume = volume;
    }
};

std::string dayText(const QDate &d)
{
    return d.toString(QStringLiteral("yyMMdd")).toStdString();
}

} // namespace

VT_FUZZ_TARGET(liveday)
{
    vtfuzz::Input in(data, size);
    auto keeper = std::make_unique<TLiveDayKeeper>();
    std::map<std::string, TLiveDay> kept; // every day kept so far, as it was kept
    std::string lastLive;
    Market m;
    for (int pass = 0; pass < 3000 && !in.empty(); ++pass) {
        m.next(in);
        const uint8_t look = in.byte();
        if (look % 4 == 3) {
            // A sign-in: the keeper starts again, at any moment.
            keeper = std::make_unique<TLiveDayKeeper>();
            kept.clear();
            lastLive.clear();
        }
        if (look & 0x10)
            continue; // the keeper misses this pass
        TDayCandle stats;
        LiveDayCandle(m.live.minute, m.live.quote, stats);
        keeper->Observe("dp", m.live, stats);
        const TLiveDays days = keeper->Of("dp");
        FUZZ_CHECK(!days.empty());
        // Kept days rise, and the live day never goes back.
        for (size_t i = 1; i < days.settled.size(); ++i)
            FUZZ_CHECK(days.settled[i - 1].day < days.settled[i].day);
        FUZZ_CHECK(days.settled.empty() || days.settled.back().day < days.live.day);
        FUZZ_CHECK(lastLive.empty() || lastLive <= days.live.day);
        lastLive = days.live.day;
        // A day once settled never changes.
        for (const TLiveDay &k : days.settled) {
            const auto it = kept.find(k.day);
            if (it != kept.end())
                FUZZ_CHECK(it->second.index == k.index && it->second.stats == k.stats);
            kept[k.day] = k;
        }
        // Every day holds a quote of its own: the closed day none of the next.
        for (const TLiveDay *k : {&days.live}) {
            const int of = int(k->index.quote.PrevSettle - kSettleBase);
            FUZZ_CHECK(k->day == dayText(tradingDate(of)));
        }
        for (const TLiveDay &k : days.settled) {
            const int of = int(k.index.quote.PrevSettle - kSettleBase);
            FUZZ_CHECK(k.day == dayText(tradingDate(of)));
        }
    }
    return 0;
}
