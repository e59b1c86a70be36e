// The K-line tick list over a market the input makes: deals (some identical to the one before, some
// on a new trading day, some in the same second), the pane's passes that read the newest snapshot
// (its deal, or a catch-up from the server's list read a few deals later), the page asleep between
// passes, a restart's full load; the server's list as the input shapes it: the newest deals that fit,
// or, from a hostile server, doubled, shuffled, thinned, shifted in price or time, behind the
// snapshot or the day before's alone. Whatever the server answers, the list (the real widget) stays
// within its bound, a catch-up adds only a run of the rows its answer held ending on the snapshot's
// deal, the list stays in time order and holds no deal later than the snapshot's (a row carries
// no day: one of a hostile answer stands for the day the list takes it for, the snapshot's, even a
// repeat of an old day's deal). From an honest
// server, while every deal of the market is a trade of its own (no two alike in second, price and
// volume: where two are, nothing tells which of them a row is), it never shows a deal more often
// than the market made it, shows each deal once, oldest first, none after the newest snapshot read,
// and a catch-up whose answer holds the snapshot's deal joins and ends the list on it.
#include "tests/fuzz/Fuzz.h"

#include "kline/Klinequote.h"
#include "kline/Klineticks.h"
#include "platform/Numbers.h"

#include <QDate>

#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using kline::TradingSecondOf;

constexpr int kNight = 10800;     // 21:00:00 as a second of the trading day
constexpr int kNightEnd = 30600;  // 02:30:00
constexpr int kDayStart = 54000;  // 09:00:00
constexpr int kDayEnd = 75599;    // 14:59:59
constexpr int kLateFirst = 62400; // 11:20:00
constexpr int kFabricated = -2;   // a row no deal of the market's

std::string clockOf(int second)
{
    const unsigned c = unsigned(second + 86400 - 6 * 3600) % 86400;
    char t[8];
    std::snprintf(t, sizeof t, "%02u%02u%02u", c / 3600, c / 60 % 60, c % 60);
    return t;
}

struct Deal {
    TTickRow row;
    int day = 0, second = 0;
    long dayVolume = 0, oi = 0;
    double high = 0, low = 0; // the day's range so far
};

// The market: deals oldest first, each day's volume from its first deal.
struct Market {
    std::vector<Deal> deals;
    int day = 0, second = kNight;
    double price = 72500;
    long volume = 0, oi = 80000;
    bool alike = false; // two deals made one trade (second, price, volume)
    std::set<std::tuple<std::string, double, int>> trades;
    std::map<std::tuple<int, std::string, double, int>, int> made; // deals of each trade, by trading day

    void make(vtfuzz::Input &in, bool identical)
    {
        Deal d;
        if (identical && !deals.empty() && deals.back().day == day) {
            d = deals.back();
            d.row.oiChange = int(in.byte() % 7) - 3;
            alike = true;
        } else {
            const uint8_t a = in.byte(), b = in.byte();
            second += a % 5;
            if (second > kNightEnd && second < kDayStart)
                second = kDayStart + (second - kNightEnd);
            second = std::min(second, kDayEnd);
            price = std::clamp(price + 10 * (int(b % 5) - 2), 72100.0, 72900.0);
            d.row.volume = 1 + (a >> 3) % 8;
            d.row.oiChange = int(b >> 4) % 7 - 3;
            // A trade of its own: another price where the second already had it.
            d.row.time = clockOf(second);
            d.row.price = price;
            for (int guard = 0; guard < 200 && trades.count({d.row.time, d.row.price, d.row.volume}); ++guard)
                d.row.price += 10;
            d.day = day;
            d.second = second;
        }
        volume += d.row.volume;
        oi += d.row.oiChange;
        d.dayVolume = volume;
        d.oi = oi;
        d.row.nature = "#" + std::to_string(deals.size()); // the deal's index, carried as its nature
        trades.insert({d.row.time, d.row.price, d.row.volume});
        ++made[{d.day, d.row.time, d.row.price, d.row.volume}];
        const bool first = deals.empty() || deals.back().day != d.day;
        d.high = first ? d.row.price : std::max(deals.back().high, d.row.price);
        d.low = first ? d.row.price : std::min(deals.back().low, d.row.price);
        deals.push_back(d);
    }
    void newDay(bool late, uint8_t b)
    {
        ++day;
        second = late ? kLateFirst + b % 120 : kNight + b % 60;
        volume = 0;
    }
    std::string stamp(size_t k) const
    {
        const Deal &d = deals[k];
        const std::string &t = d.row.time;
        const bool evening = std::stoi(t.substr(0, 2)) >= 18;
        const QDate date = QDate(2024, 3, 4).addDays(d.day - (evening ? 1 : 0));
        return date.toString(QStringLiteral("yyyy-MM-dd")).toStdString() + " " + t.substr(0, 2) + ":" + t.substr(2, 2) +
               ":" + t.substr(4, 2) + ".000";
    }
    // The snapshot after deal k: the day's range so far, a book a tick apart.
    std::string snapshot(size_t k) const
    {
        const Deal &d = deals[k];
        const double high = d.high, low = d.low;
        std::string l = "s" + std::to_string(k) + "__sc,cu2701," + stamp(k) + ",72500,72500,";
        l += vt::floatToStr(high) + "," + vt::floatToStr(low) + "," + vt::floatToStr(d.row.price) + "," +
             std::to_string(d.oi) + "," + std::to_string(d.dayVolume) + ",9,72550,72400," +
             std::to_string(d.row.volume) + ",0,0";
        for (int side = 0; side < 2; ++side) {
            for (int j = 1; j <= 5; ++j)
                l += "," + vt::floatToStr(d.row.price + (side == 0 ? -10 : 10) * j);
            for (int j = 1; j <= 5; ++j)
                l += "," + std::to_string(10 * j);
        }
        return l;
    }
    // The server's list: its newest `most` deals.
    std::vector<TTickRow> list(size_t most) const
    {
        std::vector<TTickRow> rows;
        for (size_t i = deals.size() > most ? deals.size() - most : 0; i < deals.size(); ++i)
            rows.push_back(deals[i].row);
        return rows;
    }
};

int tagOf(const TTickRow &r)
{
    return r.nature.size() > 1 && r.nature[0] == '#' ? std::atoi(r.nature.c_str() + 1) : kFabricated;
}

bool sameTrade(const TTickRow &a, const TTickRow &b)
{
    return a.time == b.time && a.price == b.price && a.volume == b.volume;
}

// A hostile server's answer.
void corrupt(std::vector<TTickRow> &rows, uint8_t how, uint8_t b, const Market &m)
{
    switch (how % 8) {
    case 0: { // every deal twice
        std::vector<TTickRow> out;
        for (const TTickRow &r : rows)
            out.insert(out.end(), 2, r);
        rows = out;
        break;
    }
    case 1: // a few swaps
        for (size_t i = 0; rows.size() > 1 && i < 1u + b % 4u; ++i)
            std::swap(rows[(b * 7 + i * 13) % rows.size()], rows[(b * 3 + i * 5) % rows.size()]);
        break;
    case 2: // every n-th deal left out
        for (size_t i = rows.size(); i-- > 0;)
            if (i % (2 + b % 5) == 0)
                rows.erase(rows.begin() + std::ptrdiff_t(i));
        break;
    case 3: // another contract's prices
        for (TTickRow &r : rows) {
            r.price += 10 * (1 + b % 200) * (b & 1 ? 1 : -1);
            r.nature = "x"; // no deal of the market's
        }
        break;
    case 4: // hours later
        for (TTickRow &r : rows) {
            r.time = clockOf(std::min(kDayEnd, TradingSecondOf(r.time) + 3600 * (1 + b % 4)));
            r.nature = "x"; // no deal of the market's
        }
        break;
    case 5: // behind the snapshot
        rows.resize(rows.size() - std::min(rows.size(), size_t(1 + b % 4)));
        break;
    case 6: // the day before's deals alone
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [&](const TTickRow &r) {
                                      const int t = tagOf(r);
                                      return t < 0 || m.deals[size_t(t)].day >= m.day;
                                  }),
                   rows.end());
        break;
    default: // one deal repeated somewhere
        if (!rows.empty())
            rows.insert(rows.begin() + std::ptrdiff_t(b % rows.size()), rows[(b * 5) % rows.size()]);
        break;
    }
}

} // namespace

VT_FUZZ_TARGET(tickcatchup)
{
    vtfuzz::setUpProcess();
    vtfuzz::Input in(data, size);
    const bool hostile = in.byte() & 1;
    static TThemeColors theme;
    TKlineTickList list([]() -> const TThemeColors & { return theme; }, nullptr);
    list.resize(240, 300);
    std::deque<int> tags; // the market deal each row of the list is (below 0: none)
    // The trading day and second each row stands for as the list can know it: a deal's own from
    // an honest list, and from a hostile answer the snapshot's day, which the list takes its rows
    // for (a row carries no day: a repeat of an old day's deal reads as a deal of the day it came
    // with, at its second).
    std::deque<std::pair<int, int>> keys;
    kline::TQuotePoll poll;
    Market m;
    for (int i = 0; i < 5; ++i)
        m.make(in, false);
    size_t seen = 0; // the newest deal the pane has had from the server

    auto keyOf = [&](size_t row) { return keys[row]; };
    auto dealKey = [&](int t) { return std::pair{m.deals[size_t(t)].day, m.deals[size_t(t)].second}; };
    auto load = [&](size_t most) {
        const std::vector<TTickRow> rows = m.list(most);
        list.FillAll(rows, "0");
        kline::TickListLoaded(poll, rows);
        tags.clear();
        keys.clear();
        for (const TTickRow &r : rows) {
            tags.push_back(tagOf(r));
            keys.push_back(dealKey(tagOf(r)));
        }
        seen = std::max(seen, m.deals.size() - 1);
    };
    load(64);

    int ops = 0;
    while (!in.empty() && ++ops < 400 && m.deals.size() < 2000) {
        const uint8_t op = in.byte();
        switch (op % 8) {
        case 0:
        case 1:
        case 2: // the market makes deals while the page sleeps or between two passes
            for (int k = 0; k <= op % 3 + (op >> 5); ++k)
                m.make(in, false);
            continue;
        case 3: // a deal identical to the one before
            m.make(in, true);
            continue;
        case 4: // the next trading day, its first deal at the night's opening or late in the day
            m.newDay(op & 0x80, in.byte());
            m.make(in, false);
            continue;
        case 5: // a restart: the full load
            load(1 + size_t(in.byte()) * 2);
            continue;
        default: break;
        }
        // One pass over the newest snapshot.
        const size_t snap = m.deals.size() - 1;
        const Deal at = m.deals[snap]; // a copy: the market goes on below
        const int before = list.rowCount();
        kline::ApplyQuoteReply(poll, m.snapshot(snap), "cu2701");
        std::vector<int> added;
        std::vector<std::pair<int, int>> addedKeys;
        bool replaced = false;
        if (poll.needsTickList) {
            // The server's list, read a few deals later.
            const int later = in.byte() % 3;
            for (int k = 0; k < later; ++k)
                m.make(in, (op >> 4) % 4 == 0);
            const uint8_t shape = in.byte();
            std::vector<TTickRow> answer = m.list(shape == 255 ? m.deals.size() : 1 + size_t(shape) * 2);
            const bool honest = !hostile || (shape & 1);
            if (!honest)
                corrupt(answer, in.byte(), in.byte(), m);
            const bool holdsSnapshot = std::any_of(answer.begin(), answer.end(),
                                                   [&](const TTickRow &r) { return tagOf(r) == int(snap); });
            const kline::TQuotePoll was = poll;
            const kline::TTickCatchUp up = kline::TakeTickList(poll, answer);
            if (std::getenv("VT_FUZZ_TRACE")) {
                // What a failing input did, to read beside its invariant.
                std::fprintf(stderr, "pass: snapshot %zu %s %s %g vol %d day volume %ld; list at %lld day %lld tail",
                             snap, at.row.time.c_str(), m.stamp(snap).c_str(), at.row.price, at.row.volume,
                             at.dayVolume, (long long)was.listVolume, (long long)was.listDay);
                for (const TTickRow &r : was.listTail)
                    std::fprintf(stderr, " %s/%g/%d%s", r.time.c_str(), r.price, r.volume, r.nature.c_str());
                std::fprintf(stderr, "\n  answer (%zu):", answer.size());
                for (const TTickRow &r : answer)
                    std::fprintf(stderr, " %s/%g/%d%s", r.time.c_str(), r.price, r.volume, r.nature.c_str());
                std::fprintf(stderr, "\n  -> joined %d replace %d rows %zu refusal '%s' drop '%s'\n", up.joined,
                             up.replace, up.rows.size(), up.refusal.c_str(), poll.listDrop.c_str());
            }
            // A run of the answer's rows, ending on a row that reads as the snapshot's deal.
            if (!up.rows.empty()) {
                bool run = false;
                for (size_t i = 0; !run && i + up.rows.size() <= answer.size(); ++i)
                    run = std::equal(up.rows.begin(), up.rows.end(), answer.begin() + std::ptrdiff_t(i),
                                     [](const TTickRow &a, const TTickRow &b) { return kline::SameDeal(a, b); });
                FUZZ_CHECK(run);
                FUZZ_CHECK(sameTrade(up.rows.back(), at.row));
            }
            FUZZ_CHECK(up.joined || (up.rows.empty() && !up.replace));
            if (honest) {
                seen = std::max(seen, snap);
                if (!m.alike && holdsSnapshot)
                    FUZZ_CHECK(up.joined);
            }
            list.CatchUp(up.rows, up.replace, "0");
            replaced = up.replace;
            for (const TTickRow &r : up.rows) {
                added.push_back(tagOf(r) >= 0 ? tagOf(r) : kFabricated);
                addedKeys.push_back(honest && tagOf(r) >= 0 ? dealKey(tagOf(r))
                                                            : std::pair{at.day, TradingSecondOf(r.time)});
            }
        } else {
            if (!poll.newTickRow.time.empty()) {
                FUZZ_CHECK(sameTrade(poll.newTickRow, at.row));
                added.push_back(int(snap));
                addedKeys.push_back(dealKey(int(snap)));
            }
            list.AppendDeal(poll.newTickRow, "0");
            seen = std::max(seen, snap);
        }
        if (replaced) {
            tags.clear();
            keys.clear();
        }
        tags.insert(tags.end(), added.begin(), added.end());
        keys.insert(keys.end(), addedKeys.begin(), addedKeys.end());
        while (int(tags.size()) > list.rowCount()) {
            tags.pop_front();
            keys.pop_front();
        }
        FUZZ_CHECK(int(tags.size()) == list.rowCount());
        // The bound: a list longer than its 50 rows and the newest comes down, it never grows.
        FUZZ_CHECK(list.rowCount() <= std::max(before, TKlineTickList::kKeptRows + 1));
        // Time order, nothing after the snapshot's deal.
        const std::pair<int, int> snapKey{at.day, at.second};
        for (size_t r = 0; r < tags.size(); ++r) {
            const auto key = keyOf(r);
            if (r > 0)
                FUZZ_CHECK(keyOf(r - 1) <= key);
            if (r + added.size() >= tags.size())
                FUZZ_CHECK(key <= snapKey);
        }
        // Where two deals read alike, nothing tells which of them a list's row is (the list's place
        // among a run of identical deals can read two ways, each adding up): the checks by deal hold
        // while every deal is a trade of its own.
        if (hostile || m.alike)
            continue;
        // Never a deal shown more often than the market made it.
        std::map<std::tuple<int, std::string, double, int>, int> shown;
        for (size_t r = 0; r < tags.size(); ++r) {
            FUZZ_CHECK(tags[r] >= 0);
            const Deal &d = m.deals[size_t(tags[r])];
            ++shown[{d.day, d.row.time, d.row.price, d.row.volume}];
        }
        if (std::getenv("VT_FUZZ_TRACE")) {
            std::fprintf(stderr, "  list:");
            for (size_t r = 0; r < tags.size(); ++r)
                std::fprintf(stderr, " %s#%d", list.cellText(int(r), 0).toStdString().c_str(), tags[r]);
            std::fprintf(stderr, "\n");
        }
        for (const auto &[trade, n] : shown)
            FUZZ_CHECK(n <= m.made.at(trade));
        // Every deal its own trade: each deal once, oldest first, none the pane has not had yet.
        for (size_t r = 0; r < tags.size(); ++r) {
            FUZZ_CHECK(size_t(tags[r]) <= seen);
            if (r > 0)
                FUZZ_CHECK(tags[r - 1] < tags[r]);
        }
        if (!added.empty())
            FUZZ_CHECK(tags.back() == int(snap));
    }
    return 0;
}
