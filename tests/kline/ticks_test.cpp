// The tick pane: the "TICK__" list, the "FB__" polling and its deals, the quote block's texts and
// colours, and the tick list's trimming and cell colours.
#include "klinetestdata.h"

#include "kline/Klinecontrols.h"
#include "kline/Klinequote.h"
#include "kline/Klineticks.h"
#include "platform/ErrorLog.h"
#include "platform/Gbk.h"
#include "platform/Numbers.h"

#include "tests/support/Paints.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <random>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <gtest/gtest.h>

using namespace klinetest;

namespace {

QString utf(const std::string &s)
{
    return QString::fromStdString(s);
}

// One "FB__" reply: stamp + "__" + a 36-field quote line.
std::string fbReply(const std::string &stamp, const std::string &code, int volume, double last, long oi,
                    double prevSettle = 500, const std::string &time = "2024-03-12 09:31:15.500", int lastVolume = 3)
{
    // open, high and low about the last price, as a day's snapshot has them
    std::string l = stamp + "__sc," + code + "," + time + ",500," + vt::floatToStr(last - 1) + "," +
                    vt::floatToStr(last + 20) + "," + vt::floatToStr(last - 20) + ",";
    l += vt::floatToStr(last) + "," + std::to_string(oi) + "," + std::to_string(volume) + ",9,505," +
         vt::floatToStr(prevSettle) + "," + std::to_string(lastVolume) + ",0,0";
    for (int side = 0; side < 2; ++side) {
        for (int k = 1; k <= 5; ++k)
            l += "," + vt::floatToStr(side == 0 ? last - k : last + k);
        for (int k = 1; k <= 5; ++k)
            l += "," + std::to_string(10 * k);
    }
    return l;
}

TEST(KlineTicks, TickListLines)
{
    const auto rows = kline::ParseTickList("093001,3650,5,-2,4\r\n093002,3651,0,1,6\n93003,3651,2,0,6\r"
                                           "093004,3652,7.9,3.7,9\n093005,3651,1,0,1e1\n");
    ASSERT_EQ(rows.size(), 2u) << "volume 0, a 5-character time and an exponent are dropped";
    EXPECT_EQ(rows[0].time, "093001");
    EXPECT_DOUBLE_EQ(rows[0].price, 3650);
    EXPECT_EQ(rows[0].volume, 5);
    EXPECT_EQ(rows[0].oiChange, -2);
    EXPECT_EQ(utf(rows[0].nature), QString::fromUtf8("空平"));
    EXPECT_EQ(rows[1].volume, 7) << "truncated";
    EXPECT_EQ(rows[1].oiChange, 3);
    EXPECT_EQ(rows[1].nature, "") << "nature code 9";
    EXPECT_TRUE(kline::ParseTickList("").empty());
}

// A line the tick-list check passes reads with the same converter: a blank before a number (which
// the check allows) must not make its price 0.
TEST(KlineTicks, TickListReadsWhatTheCheckPassed)
{
    const auto rows = kline::ParseTickList("145016,\t77400,3,-2,4\n145017, 77390, 4,+5,1\n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_DOUBLE_EQ(rows[0].price, 77400);
    EXPECT_EQ(rows[0].volume, 3);
    EXPECT_DOUBLE_EQ(rows[1].price, 77390);
    EXPECT_EQ(rows[1].volume, 4);
    EXPECT_EQ(rows[1].oiChange, 5);
}

// A volume or open-interest change beyond the integer range saturates instead of wrapping (the
// conversion of such a value to int is undefined).
TEST(KlineTicks, TickListHugeNumbersSaturate)
{
    const auto rows = kline::ParseTickList("145216,7,3210152101,,0\n145217,7,5,-99999999999.5,0\n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].volume, 2147483647);
    EXPECT_EQ(rows[0].oiChange, 0);
    EXPECT_EQ(rows[1].volume, 5);
    EXPECT_EQ(rows[1].oiChange, -2147483647 - 1);
}

TEST(KlineTicks, QuoteRepliesAccepted)
{
    struct Case {
        const char *name;
        std::string reply;
        bool accepted;
        std::string stampAfter;
    } cases[] = {
        {"the requested contract", fbReply("000123", "rb2405", 200, 3600, 1000), true, "000123"},
        {"another contract's snapshot", fbReply("000123", "hc2405", 200, 3600, 1000), false, "00"},
        {"a stamp of 33 characters is not echoed", fbReply(std::string(33, '7'), "rb2405", 200, 3600, 1000), true, "00"},
        {"a stamp with a blank is not echoed", fbReply("00 12", "rb2405", 200, 3600, 1000), true, "00"},
        {"a short quote line", "000123__sc,rb2405,2024-03-12 09:31:15.500,500,501", false, "00"},
        {"no separator", "sc,rb2405", false, "00"},
        {"time-out", "", false, "00"},
        // the feed's minute is 09:31; its clock moves with the incremental file, behind the snapshots
        {"a few minutes past the feed's minute",
         fbReply("000124", "rb2405", 200, 3600, 1000, 500, "2024-03-12 09:35:15.500"), true, "000124"},
        {"a day past the feed's minute", fbReply("000125", "rb2405", 200, 3600, 1000, 500, "2024-03-13 09:31:15.500"),
         false, "00"},
    };
    for (const Case &c : cases) {
        kline::TQuotePoll poll;
        poll.prevQuote.Code = "rb2405";
        poll.prevQuote.TotalVolume = 197; // the feed's snapshot before: the next deal's volume is 3
        poll.prevQuote.Last = 3600;
        poll.listVolume = 197;
        poll.listDay = kline::TradingDayOf("2024-03-12 09:31:15.500");
        kline::ApplyQuoteReply(poll, c.reply, "rb2405", "2403120931");
        EXPECT_EQ(!poll.quote.Code.empty(), c.accepted) << c.name;
        EXPECT_EQ(poll.newTickRow.time.empty(), !c.accepted) << c.name;
        EXPECT_EQ(poll.quoteStamp, c.stampAfter) << c.name;
        EXPECT_EQ(poll.prevQuote.TotalVolume, c.accepted ? 200 : 197) << c.name;
    }
}

TTickRow deal(const char *time, double price, int volume, int oiChange, const char *nature)
{
    return {time, price, volume, oiChange, nature};
}

// A deal's 现手 and 增仓 are those between the feed's consecutive snapshots, the first deal after a
// start included; a jump beyond 10000 still reads 0.
TEST(KlineTicks, DealsFromSuccessiveSnapshots)
{
    kline::TQuotePoll poll;
    // The full load ends on the deal of the first snapshot: the list is chained to it at once.
    kline::TickListLoaded(poll, {deal("093110", 3599, 2, 1, "多开"), deal("093115", 3600, 3, -1, "空平")});
    kline::ApplyQuoteReply(poll, fbReply("s1", "rb2405", 100, 3600, 5000), "rb2405");
    EXPECT_TRUE(poll.newTickRow.time.empty()) << "the first snapshot only becomes the reference";
    EXPECT_FALSE(poll.needsTickList) << "the full load already ends on its deal";
    EXPECT_EQ(poll.quoteStamp, "00");
    kline::ApplyQuoteReply(poll, fbReply("s2", "rb2405", 103, 3601, 5002), "rb2405");
    EXPECT_EQ(poll.newTickRow.time, "093115");
    EXPECT_DOUBLE_EQ(poll.newTickRow.price, 3601);
    EXPECT_EQ(poll.newTickRow.volume, 3);
    EXPECT_EQ(poll.newTickRow.oiChange, 2) << "the first deal after a start reads as in any other list";
    EXPECT_EQ(utf(poll.newTickRow.nature), QString::fromUtf8("多开"));
    EXPECT_EQ(poll.quoteStamp, "s2");
    kline::ApplyQuoteReply(poll, fbReply("s3", "rb2405", 110, 3599, 4998, 500, "2024-03-12 09:31:16.000", 7), "rb2405");
    EXPECT_EQ(poll.newTickRow.volume, 7);
    EXPECT_EQ(poll.newTickRow.oiChange, -4);
    EXPECT_EQ(utf(poll.newTickRow.nature), QString::fromUtf8("空平"));
    kline::ApplyQuoteReply(poll, fbReply("s4", "rb2405", 110, 3700, 4990), "rb2405");
    EXPECT_TRUE(poll.newTickRow.time.empty()) << "same day volume: no deal, although the price moved";
    EXPECT_FALSE(poll.needsTickList);
    EXPECT_DOUBLE_EQ(poll.prevQuote.Last, 3700);
    EXPECT_EQ(poll.quoteStamp, "s3");
    const std::string at = "2024-03-12 09:31:17.000";
    kline::ApplyQuoteReply(poll, fbReply("s5", "rb2405", 111, 3700, 4990 + 10001, 500, at, 1), "rb2405");
    EXPECT_EQ(poll.newTickRow.oiChange, 0) << "a jump beyond 10000";
    EXPECT_EQ(utf(poll.newTickRow.nature), QString::fromUtf8("双换"));
    kline::ApplyQuoteReply(poll, fbReply("s6", "rb2405", 112, 3701, 14991 + 10000, 500, at, 1), "rb2405");
    EXPECT_EQ(poll.newTickRow.oiChange, 10000);
    EXPECT_EQ(utf(poll.newTickRow.nature), QString::fromUtf8("多开"));
    // A snapshot after one this list did not see: its volume is not the day volume's step.
    kline::ApplyQuoteReply(poll, fbReply("s8", "rb2405", 120, 3702, 24995, 500, at, 5), "rb2405");
    EXPECT_TRUE(poll.newTickRow.time.empty()) << "two deals read as one";
    EXPECT_TRUE(poll.needsTickList);
    EXPECT_EQ(poll.quoteStamp, "s8");
    // The server's list is read once for a day volume: a market standing still asks no more.
    kline::TakeTickList(poll, {deal("093117", 3701, 1, 10000, "多开")});
    kline::ApplyQuoteReply(poll, fbReply("s8", "rb2405", 120, 3702, 24995, 500, at, 5), "rb2405");
    EXPECT_FALSE(poll.needsTickList);
}

// A feed of snapshots, one deal each, and the server's list of those deals. Lists that read the
// snapshots at different moments (every one, every other, a page asleep for a while, now and
// then) all end on the server's list: no deal lost, none read twice, each with the feed's own
// 现手 and 增仓.
TEST(KlineTicks, EveryListReadsTheServersDeals)
{
    struct Snap {
        std::string reply;
        TTickRow deal;
    };
    std::vector<Snap> feed;
    int volume = 1000;
    long oi = 50000;
    double price = 3600;
    const int steps[] = {3, 1, 7, 2, 2, 9, 4, 1, 1, 5, 6, 3, 8, 2, 1, 4};
    const int oiSteps[] = {2, -1, 0, 5, -3, -9, 4, 0, 1, -2, 6, 0, -8, 2, 1, -4};
    const double moves[] = {1, 0, -1, -1, 2, 0, 1, -2, 0, 1, 1, -1, 0, 2, -1, 1};
    for (size_t k = 0; k < std::size(steps); ++k) {
        const double before = price;
        volume += steps[k];
        oi += oiSteps[k];
        price += moves[k];
        char when[64];
        std::snprintf(when, sizeof when, "2024-03-12 09:%02zu:%02zu.000", 31 + k / 6, (k * 10) % 60);
        TTickRow d;
        d.time = std::string(when + 11, 2) + std::string(when + 14, 2) + std::string(when + 17, 2);
        d.price = price;
        d.volume = steps[k];
        d.oiChange = oiSteps[k];
        d.nature = kline::TickNatureOf(oiSteps[k], price > before ? 1 : price < before ? -1 : 0);
        feed.push_back({fbReply("s" + std::to_string(k), "rb2405", volume, price, oi, 500, when, steps[k]), d});
    }
    auto serverList = [&](size_t upTo) {
        std::vector<TTickRow> rows;
        for (size_t k = 0; k <= upTo; ++k)
            rows.push_back(feed[k].deal);
        return rows;
    };
    struct Reader {
        const char *name;
        size_t loaded;             // deals of the full load at its start
        std::vector<size_t> reads; // the snapshots it reads afterwards
    } readers[] = {
        {"every snapshot", 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"every other", 2, {1, 3, 5, 7, 9, 11, 13, 15}},
        {"asleep in the middle", 1, {0, 1, 2, 3, 11, 12, 13, 14, 15}},
        {"a deal came after its full load", 5, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"now and then, twice each", 2, {2, 2, 5, 5, 6, 12, 12, 15, 15}},
        {"an empty full load", 0, {4, 5, 6, 7, 8, 15}},
    };
    for (const Reader &r : readers) {
        kline::TQuotePoll poll;
        std::vector<TTickRow> list = r.loaded ? serverList(r.loaded - 1) : std::vector<TTickRow>();
        kline::TickListLoaded(poll, list);
        for (size_t k : r.reads) {
            kline::ApplyQuoteReply(poll, feed[k].reply, "rb2405");
            if (poll.needsTickList) {
                const kline::TTickCatchUp up = kline::TakeTickList(poll, serverList(k));
                if (up.replace)
                    list.clear();
                list.insert(list.end(), up.rows.begin(), up.rows.end());
            } else if (!poll.newTickRow.time.empty()) {
                list.push_back(poll.newTickRow);
            }
        }
        const std::vector<TTickRow> want = serverList(r.reads.back());
        ASSERT_EQ(list.size(), want.size()) << r.name;
        for (size_t i = 0; i < list.size(); ++i) {
            const TTickRow &a = list[i], &b = want[i];
            EXPECT_TRUE(kline::SameDeal(a, b))
                << r.name << ": row " << i << " reads " << a.time << " " << a.price << " " << a.volume << " "
                << a.oiChange << ", the server's " << b.time << " " << b.price << " " << b.volume << " " << b.oiChange;
        }
    }
}

// Where a fresh tick list joins the newest rows a list holds: after the deals that make up the
// day volume the list is behind by.
TEST(KlineTicks, WhereAFreshTickListJoins)
{
    const TTickRow a = deal("090001", 10, 1, 0, "双换"), b = deal("090002", 11, 2, 1, "多开"),
                   c = deal("090003", 10, 3, -1, "空平"), d = deal("090004", 10, 1, 0, "双换");
    // The night session's first deal of the next trading day.
    const TTickRow night = deal("210001", 12, 5, 5, "多开");
    struct Case {
        const char *name;
        std::vector<TTickRow> tail;
        long listVolume; // the day volume after the tail's newest; -1: the list's place is unknown
        long dayVolume;  // the snapshot's, whose deal is the fresh list's newest
        std::vector<TTickRow> fresh, rows;
        bool replace, joined;
    } cases[] = {
        // clang-format off
        {"newer deals after the list's", {a, b}, 1000, 1004, {a, b, c, d}, {c, d}, false, true},
        {"the fresh list starts inside the tail", {a, b, c}, 1000, 1001, {b, c, d}, {d}, false, true},
        {"the fresh list starts with the new deals", {a, b}, 1000, 1004, {c, d}, {c, d}, false, true},
        {"identical deals after the newest", {c, d}, 1000, 1002, {c, d, d, d}, {d, d}, false, true},
        {"more behind than the fresh list holds", {a}, 1000, 1009, {c, d}, {c, d}, true, true},
        {"an empty list", {}, -1, 1003, {a, b}, {a, b}, true, true},
        {"a new trading day: its deals only", {c, d}, 1000, 5, {c, d, night}, {night}, true, true},
        {"its deal before the list's is another", {a, b}, 1000, 1001, {a, c, d}, {}, false, false},
        {"rows before its newest that the server does not list (a doubled answer taken before)", {a, b, b, c}, 1000,
         1001, {a, b, c, d}, {d}, false, true},
        {"an answer that begins with the new deals, out of time order", {a, b}, 1000, 1006,
         {d, c, deal("090005", 10, 2, 0, "双换")}, {}, false, false},
        {"an empty fresh list", {a}, 1000, 1003, {}, {}, false, false},
    };
    // clang-format on
    for (const Case &k : cases) {
        kline::TQuotePoll poll;
        poll.listTail = k.tail;
        poll.listVolume = k.listVolume;
        poll.quote.Code = "rb2405";
        poll.quote.TotalVolume = int(k.dayVolume);
        const TTickRow &last = k.fresh.empty() ? d : k.fresh.back();
        poll.quote.TimeStamp = "2024-03-12 " + last.time.substr(0, 2) + ":" + last.time.substr(2, 2) + ":" +
                               last.time.substr(4, 2) + ".000";
        poll.quote.Last = last.price;
        poll.quote.LastVolume = last.volume;
        poll.listDay = kline::TradingDayOf(poll.quote.TimeStamp);
        const kline::TTickCatchUp up = kline::TakeTickList(poll, k.fresh);
        EXPECT_EQ(up.joined, k.joined) << k.name;
        EXPECT_EQ(up.replace, k.replace) << k.name;
        ASSERT_EQ(up.rows.size(), k.rows.size()) << k.name;
        for (size_t i = 0; i < up.rows.size(); ++i)
            EXPECT_TRUE(kline::SameDeal(up.rows[i], k.rows[i])) << k.name << ": row " << i;
    }
}

// A feed of deals of one contract and its snapshot after each deal, for the catch-up tables.
struct Feed {
    std::vector<TTickRow> deals;
    std::vector<std::string> dates; // the calendar date of each deal, yyyy-mm-dd
    std::vector<long> dayVolume;    // after each deal, from the first deal of its trading day
    std::vector<long> openInterest;
    long startVolume = 50000; // the day volume before the feed's first deal

    // The next deal on date at time hhmmss; the day volume starts again on a new trading day.
    void add(const std::string &date, const std::string &time, double price, int volume, int oiChange)
    {
        const bool newDay = !dates.empty() && kline::TradingDayOf(when(dates.size() - 1)) !=
                                                  kline::TradingDayOf(date + " " + time.substr(0, 2) + ":00:00");
        const double before = deals.empty() ? price : deals.back().price;
        TTickRow d;
        d.time = time;
        d.price = price;
        d.volume = volume;
        d.oiChange = oiChange;
        d.nature = kline::TickNatureOf(oiChange, price > before ? 1 : price < before ? -1 : 0);
        dayVolume.push_back((dates.empty() ? startVolume : newDay ? 0 : dayVolume.back()) + volume);
        openInterest.push_back((openInterest.empty() ? 80000 : openInterest.back()) + oiChange);
        deals.push_back(d);
        dates.push_back(date);
    }
    // The same deal again, at once: same second, price and volume.
    void repeat()
    {
        add(dates.back(), deals.back().time, deals.back().price, deals.back().volume, deals.back().oiChange);
    }

    // A feed of n deals a second apart from 09:30:00 at prices around 72,560 (a tick of 10); the
    // `run` deals from runFrom are one deal repeated: same second, price and volume, each its own.
    static Feed make(size_t n, size_t runFrom = 0, size_t run = 0, long startVolume = 50000)
    {
        Feed f;
        f.startVolume = startVolume;
        for (size_t i = 0; i < n; ++i) {
            if (run && i > runFrom && i < runFrom + run) {
                f.repeat();
                continue;
            }
            const int s = 30 * 60 + int(i);
            char t[16];
            std::snprintf(t, sizeof t, "09%02d%02d", s / 60, s % 60);
            f.add("2024-03-12", t, 72500 + 10 * double((i * 7) % 13), 1 + int((i * 5) % 7), int(i % 5) - 2);
        }
        return f;
    }
    std::string when(size_t k) const
    {
        const std::string &t = deals[k].time;
        return dates[k] + " " + t.substr(0, 2) + ":" + t.substr(2, 2) + ":" + t.substr(4, 2) + ".000";
    }
    // The snapshot after deal k: the day's range over its trading day's deals so far, a book a tick apart.
    std::string snapshot(size_t k) const
    {
        double high = 0, low = 1e9;
        for (size_t i = 0; i <= k; ++i)
            if (kline::TradingDayOf(when(i)) == kline::TradingDayOf(when(k))) {
                high = std::max(high, deals[i].price);
                low = std::min(low, deals[i].price);
            }
        const TTickRow &d = deals[k];
        std::string l = "s" + std::to_string(k) + "__sc,cu2701," + when(k) + ",72500,72500,";
        l += vt::floatToStr(high) + "," + vt::floatToStr(low) + "," + vt::floatToStr(d.price) + "," +
             std::to_string(openInterest[k]) + "," + std::to_string(dayVolume[k]) + ",9,72550,72400," +
             std::to_string(d.volume) + ",0,0";
        for (int side = 0; side < 2; ++side) {
            for (int j = 1; j <= 5; ++j)
                l += "," + vt::floatToStr(d.price + (side == 0 ? -10 : 10) * j);
            for (int j = 1; j <= 5; ++j)
                l += "," + std::to_string(10 * j);
        }
        return l;
    }
    std::vector<TTickRow> upTo(size_t k, size_t from = 0) const
    {
        return std::vector<TTickRow>(deals.begin() + std::ptrdiff_t(from), deals.begin() + std::ptrdiff_t(k) + 1);
    }
};

// Trading order of an hhmmss time: the night session before the day's.
int tradingSecond(const QString &hhmmss)
{
    const QStringList p = hhmmss.split(QLatin1Char(':'));
    const int s = p.value(0).toInt() * 3600 + p.value(1).toInt() * 60 + p.value(2).toInt();
    return (s + 6 * 3600) % 86400;
}

bool sameTrade(const TKlineTickList &list, int row, const TTickRow &d)
{
    const QString time = QString::fromStdString(d.time.substr(0, 2) + ":" + d.time.substr(2, 2) + ":" + d.time.substr(4, 2));
    return list.cellText(row, 0) == time && list.cellText(row, 1).toDouble() == d.price &&
           list.cellText(row, 2) == QString::number(d.volume);
}

// The catch-up of one pass that asked for the server's tick list, as the tick pane takes it.
void takeCatchUp(kline::TQuotePoll &poll, TKlineTickList &list, const std::vector<TTickRow> &answer)
{
    const kline::TTickCatchUp up = kline::TakeTickList(poll, answer);
    list.CatchUp(up.rows, up.replace, "0");
}

// Whatever a busy or a wrong server answers when the list has to catch up, the list keeps its
// bound, shows no deal twice, keeps its rows in time order and never adds more volume than the
// day volume moved by; an answer that cannot be this contract's deals, or does not join, is logged
// once for its run (an empty one, a time-out, says nothing), and a list whose catch-up failed does
// not ask again at every pass.
TEST(KlineTicks, CatchUpFromAnyAnswerShape)
{
    using Answer = std::function<std::vector<TTickRow>(const Feed &, size_t)>;
    auto shuffled = [](std::vector<TTickRow> rows) {
        std::mt19937 rng(7);
        std::shuffle(rows.begin(), rows.end(), rng);
        return rows;
    };
    auto twice = [](const std::vector<TTickRow> &rows) {
        std::vector<TTickRow> out;
        for (const TTickRow &r : rows)
            out.insert(out.end(), 2, r);
        return out;
    };
    struct Case {
        const char *name;
        size_t upTo;                 // the snapshot the list has to catch up to (the full load: deals 0..39)
        Answer answer;               // the server's tick list read for snapshot k
        bool joined;                 // the list then ends on the snapshot's deal
        int logs;                    // error-log lines over the whole case
        size_t runFrom = 0, run = 0; // a run of identical deals in the feed
    };
    const Case cases[] = {
        {"growing by twenty deals", 60, [](const Feed &f, size_t k) { return f.upTo(k); }, true, 0},
        {"growing by three hundred deals", 340, [](const Feed &f, size_t k) { return f.upTo(k); }, true, 0},
        {"more deals than the answer holds", 140, [](const Feed &f, size_t k) { return f.upTo(k, k - 60); }, true, 0},
        {"moved on past the snapshot", 60, [](const Feed &f, size_t k) { return f.upTo(k + 3); }, true, 0},
        {"begins with the list's newest deal", 45, [](const Feed &f, size_t k) { return f.upTo(k, 39); }, true, 0, 38, 3},
        {"a run of seven identical deals", 45, [](const Feed &f, size_t k) { return f.upTo(k); }, true, 0, 36, 7},
        {"every deal twice", 60, [&](const Feed &f, size_t k) { return twice(f.upTo(k)); }, false, 1},
        {"every deal twice, shuffled", 60, [&](const Feed &f, size_t k) { return shuffled(twice(f.upTo(k))); }, false, 1},
        {"shuffled", 60, [&](const Feed &f, size_t k) { return shuffled(f.upTo(k)); }, false, 1},
        {"another contract's deals", 60,
         [](const Feed &f, size_t k) {
             std::vector<TTickRow> rows = f.upTo(k);
             for (TTickRow &r : rows)
                 r.price -= 52000;
             return rows;
         },
         false, 1},
        {"times hours after the snapshot", 60,
         [](const Feed &f, size_t k) {
             std::vector<TTickRow> rows = f.upTo(k);
             for (TTickRow &r : rows)
                 r.time = "13" + r.time.substr(2);
             return rows;
         },
         false, 1},
        {"empty", 60, [](const Feed &, size_t) { return std::vector<TTickRow>(); }, false, 0},
        {"behind the snapshot", 60, [](const Feed &f, size_t k) { return f.upTo(k - 2); }, false, 1},
    };
    QTemporaryDir dir;
    const std::string logPath = dir.filePath("error.log").toStdString();
    vt::setErrorLogPath(logPath);
    auto logLines = [&] {
        QFile f(QString::fromStdString(logPath));
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
    };
    TThemeColors theme = distinctTheme();
    for (const Case &c : cases) {
        QFile::remove(QString::fromStdString(logPath));
        const Feed feed = Feed::make(400, c.runFrom, c.run);
        TKlineTickList list([&]() -> const TThemeColors & { return theme; }, nullptr);
        list.resize(240, 300);
        kline::TQuotePoll poll;
        const std::vector<TTickRow> loaded = feed.upTo(39);
        kline::TickListLoaded(poll, loaded);
        list.FillAll(loaded, "0");
        int asks = 0;
        // One pass over snapshot k: the deal it makes, or the catch-up it asks for.
        auto pass = [&](size_t k) {
            kline::ApplyQuoteReply(poll, feed.snapshot(k), "cu2701");
            if (poll.needsTickList) {
                ++asks;
                takeCatchUp(poll, list, c.answer(feed, k));
            } else {
                list.AppendDeal(poll.newTickRow, "0");
            }
        };
        pass(39); // the full load ends on this snapshot's deal
        ASSERT_EQ(asks, 0) << c.name;
        // The catch-up, then a dozen passes of a market that goes on a deal at a time.
        const size_t last = c.upTo + 12;
        for (size_t k = c.upTo; k <= last; ++k) {
            const int before = list.rowCount();
            pass(k);
            EXPECT_LE(list.rowCount(), std::max(before, 51)) << c.name << ": snapshot " << k;
        }
        EXPECT_EQ(logLines(), c.logs) << c.name;
        EXPECT_LE(asks, c.joined ? 1 : 4) << c.name << ": asked again at the passes after";
        const int n = list.rowCount();
        ASSERT_GT(n, 0) << c.name;
        for (int r = 1; r < n; ++r)
            EXPECT_LE(tradingSecond(list.cellText(r - 1, 0)), tradingSecond(list.cellText(r, 0)))
                << c.name << ": row " << r << " out of time order";
        // The rows newer than the full load's add up to no more than the day volume moved by.
        const size_t shown = c.joined ? last : 39;
        long added = 0;
        for (int r = 0; r < n; ++r)
            if (tradingSecond(list.cellText(r, 0)) > tradingSecond(QStringLiteral("09:30:39")))
                added += list.cellText(r, 2).toLong();
        EXPECT_LE(added, feed.dayVolume[last] - feed.dayVolume[39]) << c.name;
        // Row for row the feed's newest deals up to the last one the list could join.
        bool same = n <= int(shown + 1);
        for (int r = 0; same && r < n; ++r)
            same = sameTrade(list, r, feed.deals[shown + 1 - size_t(n) + size_t(r)]);
        EXPECT_TRUE(same) << c.name << ": the list is not the feed's deals up to " << shown << " (" << n << " rows)";
    }
    vt::setErrorLogPath({});
}

// A tick pane's list over the passes that read a feed's snapshots: the deal each pass makes, or
// the catch-up it asks for with the server's list as given.
struct Pane {
    kline::TQuotePoll poll;
    std::vector<TTickRow> list;
    int asks = 0, joins = 0;

    void load(const std::vector<TTickRow> &rows)
    {
        list = rows;
        kline::TickListLoaded(poll, rows);
    }
    void read(const Feed &f, size_t k, const std::vector<TTickRow> &answer)
    {
        kline::ApplyQuoteReply(poll, f.snapshot(k), "cu2701");
        if (poll.needsTickList) {
            ++asks;
            const kline::TTickCatchUp up = kline::TakeTickList(poll, answer);
            joins += up.joined;
            if (up.replace)
                list.clear();
            list.insert(list.end(), up.rows.begin(), up.rows.end());
        } else if (!poll.newTickRow.time.empty()) {
            list.push_back(poll.newTickRow);
        }
    }
    // Empty when the list is the feed's deals from deal `from` to deal k, row for row.
    std::string differsFrom(const Feed &f, size_t from, size_t k) const
    {
        const std::vector<TTickRow> want = f.upTo(k, from);
        std::string out;
        if (list.size() != want.size())
            out = std::to_string(list.size()) + " rows where the feed has " + std::to_string(want.size()) + "; ";
        for (size_t i = 0; i < std::min(list.size(), want.size()) && out.size() < 200; ++i)
            if (!kline::SameDeal(list[i], want[i]))
                out += "row " + std::to_string(i) + " reads " + list[i].time + " where the feed's is " + want[i].time + "; ";
        return out;
    }
};

// The server's list read for a catch-up after the market made one more deal identical to the
// snapshot's (same second, price and volume): the snapshot's own row is the one whose day volume
// is the snapshot's, so that next deal is listed once, when its own snapshot comes.
TEST(KlineTicks, ADealIdenticalToTheSnapshotsAfterItIsListedOnce)
{
    struct Case {
        const char *name;
        long startVolume;           // the day volume before the feed's first deal (0: the answer holds the whole day)
        long loaded;                // the full load: the feed's deals up to this one
        std::vector<size_t> before; // snapshots read before the catch-up
        size_t past;                // the catch-up's answer holds this many deals past the snapshot's
    };
    const Case cases[] = {
        {"after a start, an answer of the whole day", 0, 42, {}, 1},
        {"after a start, an answer that begins within the day", 50000, 42, {}, 1},
        {"after a start, the identical deal and another past it", 50000, 42, {}, 2},
        {"a list that slept a few deals", 50000, 30, {30}, 1},
        {"a list that slept, an answer of the whole day", 0, 30, {30}, 1},
    };
    for (const Case &c : cases) {
        const Feed feed = Feed::make(60, 45, 2, c.startVolume); // deal 46 is deal 45 again
        Pane pane;
        pane.load(feed.upTo(size_t(c.loaded)));
        for (size_t k : c.before)
            pane.read(feed, k, feed.upTo(k));
        pane.read(feed, 45, feed.upTo(45 + c.past));
        EXPECT_EQ(pane.joins, 1) << c.name << ": the catch-up did not join";
        for (size_t k = 46; k <= 48; ++k)
            pane.read(feed, k, feed.upTo(k));
        EXPECT_EQ(pane.differsFrom(feed, 0, 48), "") << c.name;
        EXPECT_EQ(pane.asks, 1) << c.name;
    }
}

// A feed over two trading days: the night session of 03-11 past midnight (it opens the 12th), the
// day session of the 12th, and the night of the 12th (opening the 13th), whose day volume passes
// what a list had reached early on the first night.
Feed twoTradingDays()
{
    Feed f;
    f.startVolume = 0;
    auto session = [&f](const char *date, int hour, int minute, int n, int volume, double price) {
        for (int i = 0; i < n; ++i) {
            const int m = minute + i / 2;
            char t[16];
            std::snprintf(t, sizeof t, "%02d%02d%02d", hour + m / 60, m % 60, i % 2 * 30);
            f.add(date, t, price + 10 * ((i * 7) % 5), volume + (i * 3) % 11, (i % 3) - 1);
        }
    };
    session("2024-03-11", 23, 40, 40, 20, 72500); // deals 0..39, 23:40:00 .. 23:59:30
    session("2024-03-12", 0, 0, 20, 20, 72510);   // deals 40..59, past midnight, the same trading day
    session("2024-03-12", 9, 0, 60, 30, 72600);   // deals 60..119
    session("2024-03-12", 21, 0, 120, 40, 72400); // deals 120..239, the next trading day
    return f;
}

// Which deals are the snapshot's trading day's: a list whose place is on another trading day starts
// again from the new day's deals (its day volume may have passed the list's), and an answer that
// still holds the deals of the day before, with no break in time order to tell them (the day before
// ended earlier on the clock than today's first deal), gives today's by the day volume: the list
// follows the market instead of holding its old rows for the rest of the session.
TEST(KlineTicks, TheDealsOfTheSnapshotsTradingDay)
{
    const Feed nights = twoTradingDays();
    // The day before traded from 09:00 to 10:15 far below today's prices; today from 11:20.
    Feed late;
    late.startVolume = 0;
    for (int i = 0; i < 40; ++i) {
        char t[16];
        std::snprintf(t, sizeof t, "%02d%02d00", 9 + (i * 2) / 60, (i * 2) % 60);
        late.add("2024-03-11", t, 61000 + 10 * (i % 4), 5 + i % 3, 1);
    }
    for (int i = 0; i < 40; ++i) {
        char t[16];
        std::snprintf(t, sizeof t, "%02d%02d00", 11 + (20 + i) / 60, (20 + i) % 60);
        late.add("2024-03-12", t, 72500 + 10 * (i % 6), 3 + i % 4, -1);
    }
    struct Case {
        const char *name;
        const Feed &feed;
        size_t loaded;             // the full load: the feed's deals up to this one
        std::vector<size_t> reads; // the snapshots read, each catch-up with the server's list as it stands
        size_t from;               // the list is then the feed's deals from this one to the last read
    };
    const Case cases[] = {
        {"a list that slept into the next trading day", nights, 20, {20, 24, 200, 201}, 120},
        {"the next trading day, its snapshot one deal after the list's", nights, 20, {20, 24, 239}, 120},
        {"past midnight in one night session", nights, 20, {20, 24, 45, 46}, 0},
        {"the day before ended earlier on the clock than today's first deal", late, 60, {62, 63}, 40},
    };
    QTemporaryDir dir;
    const std::string logPath = dir.filePath("error.log").toStdString();
    vt::setErrorLogPath(logPath);
    for (const Case &c : cases) {
        QFile::remove(QString::fromStdString(logPath));
        Pane pane;
        pane.load(c.feed.upTo(c.loaded));
        for (size_t k : c.reads)
            pane.read(c.feed, k, c.feed.upTo(k));
        EXPECT_EQ(pane.differsFrom(c.feed, c.from, c.reads.back()), "") << c.name;
        QFile log(QString::fromStdString(logPath));
        EXPECT_FALSE(log.exists()) << c.name << ": " << (log.open(QIODevice::ReadOnly) ? log.readAll().toStdString() : "");
    }
    vt::setErrorLogPath({});
}

// A run of answers the pane drops says why in one line of the error log, and a new run after a
// good answer says so again: a snapshot without a high and low (no deal yet), the server's list
// with every deal twice; a time-out says nothing.
TEST(KlineTicks, DroppedAnswersSayWhyOnceARun)
{
    const Feed feed = Feed::make(60);
    auto noRange = [&](size_t k) {
        // high and low 0: fields 5 and 6 of the quote line
        std::string l = feed.snapshot(k);
        std::vector<std::string> f;
        for (size_t at = 0, next; at <= l.size(); at = next + 1) {
            next = l.find(',', at);
            if (next == std::string::npos)
                next = l.size();
            f.push_back(l.substr(at, next - at));
        }
        f[5] = f[6] = "0";
        std::string out;
        for (size_t i = 0; i < f.size(); ++i)
            out += (i ? "," : "") + f[i];
        return out;
    };
    auto twice = [&](size_t k) {
        std::vector<TTickRow> out;
        for (const TTickRow &r : feed.upTo(k))
            out.insert(out.end(), 2, r);
        return out;
    };
    QTemporaryDir dir;
    const std::string logPath = dir.filePath("error.log").toStdString();
    vt::setErrorLogPath(logPath);
    auto logged = [&] {
        QFile f(QString::fromStdString(logPath));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts) : QStringList();
    };
    kline::TQuotePoll poll;
    kline::TickListLoaded(poll, feed.upTo(20));
    kline::ApplyQuoteReply(poll, feed.snapshot(20), "cu2701");
    for (int i = 0; i < 3; ++i)
        kline::ApplyQuoteReply(poll, noRange(21), "cu2701");
    kline::ApplyQuoteReply(poll, "", "cu2701"); // a time-out
    ASSERT_EQ(logged().size(), 1) << logged().join("\n").toStdString();
    EXPECT_TRUE(logged()[0].contains("cu2701") && logged()[0].contains("high, low")) << logged()[0].toStdString();
    // The list asks for the deals it missed; the server lists each twice, pass after pass.
    for (size_t k = 30; k < 60; ++k) {
        kline::ApplyQuoteReply(poll, feed.snapshot(k), "cu2701");
        if (poll.needsTickList)
            kline::TakeTickList(poll, twice(k));
    }
    ASSERT_EQ(logged().size(), 2) << logged().join("\n").toStdString();
    EXPECT_TRUE(logged()[1].contains("cu2701") && logged()[1].contains("day volume")) << logged()[1].toStdString();
    // Once a snapshot comes whole, a new run of them says so again.
    kline::ApplyQuoteReply(poll, noRange(59), "cu2701");
    EXPECT_EQ(logged().size(), 3);
    vt::setErrorLogPath({});
}

TEST(KlineQuoteBlock, TextsAndColoursAgainstThePreviousSettlement)
{
    TThemeColors theme = distinctTheme();
    theme.text_color_up = QColor(200, 0, 0);
    theme.text_color_down = QColor(0, 200, 0);
    TKlineQuoteBlock block([&]() -> const TThemeColors & { return theme; }, nullptr);
    auto text = [&](const char *n) { return block.Value(n)->text(); };
    auto colour = [&](const char *n) { return block.Value(n)->palette().color(QPalette::WindowText); };

    block.Reset("rb2405", "rb");
    EXPECT_EQ(text("Label_Right_BJ_low"), "--") << "no quote taken: no figure";
    // Before the first quote the zeros read in the theme's value colour: the platform's default
    // text colour is black, unreadable on a dark theme.
    theme.label_bt_white = QColor(230, 230, 230);
    block.ApplyTheme();
    for (const char *n : {"Label_Tick_New", "Label_Right_WT_S1", "Label_Right_WT_B1", "Label_Right_BJ_open",
                          "Label_Right_BJ_high", "Label_Right_BJ_low"})
        EXPECT_EQ(colour(n), theme.label_bt_white) << n;
    TQuoteSnapshot q;
    block.Update(q, "rb2405", "rb 2405", "0");
    EXPECT_EQ(text("Label_Tick_New"), "--") << "no snapshot yet: no price, not a price of 0";

    q.Code = "rb2405";
    q.Last = 512;
    q.PrevSettlement = 500;
    q.Open = 505;
    q.High = 520;
    q.Low = 498;
    q.BidPrice[0] = 499;
    q.AskPrice[0] = 513;
    q.BidVolume[0] = 7;
    q.OpenInterest = 789;
    block.Update(q, "rb2405", "rb 2405", "0");
    EXPECT_EQ(text("Label_Tick_Zd"), "12");
    EXPECT_EQ(text("Label_Tick_Zdf"), "+2.40%");
    EXPECT_EQ(text("Label_Right_BJ_cc"), "789");
    EXPECT_EQ(text("Label_Right_WT_B2"), "7");
    EXPECT_EQ(block.Label_FullName->text(), "rb 2405");
    EXPECT_EQ(colour("Label_Tick_New"), theme.text_color_up);
    EXPECT_EQ(colour("Label_Tick_Zdf"), theme.text_color_up);
    EXPECT_EQ(colour("Label_Right_WT_B1"), theme.text_color_down) << "each price on its own";
    EXPECT_EQ(colour("Label_Right_BJ_low"), theme.text_color_down);

    q.Last = 488;
    q.PrevSettlement = 356.5;
    block.Update(q, "rb2405", "rb 2405", "0");
    EXPECT_EQ(text("Label_Right_BJ_zj"), "356.5") << "general form, whatever the pattern";
    q.PrevSettlement = 500;
    block.Update(q, "rb2405", "rb 2405", "0");
    EXPECT_EQ(text("Label_Tick_Zd"), "-12");
    EXPECT_EQ(text("Label_Tick_Zdf"), "-2.40%");
    EXPECT_EQ(colour("Label_Tick_Zd"), theme.text_color_down);
    q.PrevSettlement = 0;
    block.Update(q, "rb2405", "rb 2405", "0");
    EXPECT_EQ(text("Label_Tick_Zdf"), "+0.00%");
    EXPECT_EQ(colour("Label_Right_WT_B1"), theme.text_color_up);
}

TEST(KlineTickList, TrimsFollowsAndColours)
{
    TThemeColors theme = distinctTheme();
    TKlineTickList list([&]() -> const TThemeColors & { return theme; }, nullptr);
    // Its scroll bar in the theme's colours, not the style's light grey (a floating K-line opened
    // in a dark theme showed a white bar).
    theme.form_color = QColor(20, 22, 30);
    theme.splitter_color = QColor(70, 75, 90);
    list.ApplyTheme();
    const QPalette barColours = list.verticalScrollBar()->palette();
    EXPECT_EQ(barColours.color(QPalette::Window), theme.form_color);
    EXPECT_EQ(barColours.color(QPalette::Button), theme.splitter_color);
    EXPECT_EQ(barColours.color(QPalette::ButtonText), theme.label_bt);
    list.resize(240, 300);
    std::vector<TTickRow> rows;
    for (int i = 0; i < 60; ++i)
        rows.push_back({"0930" + std::to_string(10 + i % 50), 3650.0 + i, 1 + i, i % 3 - 1, ""});
    list.FillAll(rows, "0");
    list.show();
    EXPECT_EQ(list.rowCount(), 60);
    EXPECT_EQ(list.cellText(0, 0), "09:30:10");
    EXPECT_EQ(list.cellText(0, 3), "-1");
    QScrollBar *bar = list.verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum()) << "the newest row in view";
    const int lastWhole = (list.viewport()->height() / list.rowHeight() - 1) * list.rowHeight();
    EXPECT_EQ(list.rowAt(lastWhole), 59) << "the newest row in the last whole slot";

    TTickRow none; // a pass without a deal
    list.AppendDeal(none, "0");
    EXPECT_EQ(list.rowCount(), 59) << "one row at most goes per pass";
    EXPECT_EQ(bar->value(), bar->maximum());
    list.AppendDeal({"093111", 3700, 2, 1, ""}, "0");
    EXPECT_EQ(list.rowCount(), 59);
    EXPECT_EQ(list.cellText(58, 1), "3700");
    EXPECT_EQ(bar->value(), bar->maximum()) << "following the newest";

    // Scrolled up, the user's rows stay in view while new deals arrive.
    bar->setValue(10);
    const QString top = list.cellText(list.rowAt(2), 1);
    list.AppendDeal({"093112", 3701, 2, 1, ""}, "0");
    EXPECT_LT(bar->value(), bar->maximum());
    EXPECT_EQ(list.cellText(list.rowAt(2), 1), top);

    struct Case {
        int column;
        const char *text;
        double prevSettle;
        QColor want;
    } cases[] = {
        {1, "3650", 3650, theme.tableview_content_up},
        {1, "3649", 3650, theme.tableview_content_down},
        {1, "3649", 0, theme.tableview_content_up},
        {3, "0", 0, theme.tableview_content_up},
        {3, "-1", 0, theme.tableview_content_down},
        {0, "09:30:10", 0, theme.label_bt},
        {4, "", 0, theme.yellow_color},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kline::TickCellColour(c.column, QString::fromLatin1(c.text), c.prevSettle, theme), c.want)
            << c.column << " " << c.text;
}

// The list repaints only rows whose slot shows another deal than before, and what it leaves on
// screen equals a whole drawing of it.
TEST(KlineTickList, RepaintsOnlyWhatMoved)
{
    TThemeColors theme = distinctTheme();
    TKlineTickList list([&]() -> const TThemeColors & { return theme; }, nullptr);
    list.resize(240, 300);
    auto deals = [](int n, int from) {
        std::vector<TTickRow> rows;
        for (int i = 0; i < n; ++i)
            rows.push_back({"0931" + std::to_string(10 + (from + i) % 50), 3650.0 + from + i, 1 + i, i % 3 - 1, "多开"});
        return rows;
    };
    list.FillAll(deals(60, 0), "0");
    list.show();
    QApplication::processEvents();
    vttest::PaintWatch paints;
    list.viewport()->installEventFilter(&paints);
    const int h = list.rowHeight();
    QScrollBar *bar = list.verticalScrollBar();

    struct Step {
        const char *name;
        std::function<void()> act;
        int maxPaintedHeight; // -1: the whole viewport may repaint
    };
    int next = 100;
    auto deal = [&] { list.AppendDeal(deals(1, next++)[0], "0"); };
    const Step steps[] = {
        {"trim while following", [&] { list.AppendDeal(TTickRow(), "0"); }, 0},
        {"second trim", [&] { list.AppendDeal(TTickRow(), "0"); }, 0},
        {"deal with a trim, following", deal, 2 * h},
        {"trims down to 50",
         [&] {
             while (list.rowCount() > 50)
                 list.AppendDeal(TTickRow(), "0");
         },
         0},
        {"deal at 51 rows", deal, 2 * h},
        {"user scrolls up three rows", [&] { bar->setValue(bar->value() - 3); }, 4 * h},
        {"deal with a trim, scrolled up", deal, 0},
        {"new reference price",
         [&] {
             list.prevSettle = 3700;
             list.AppendDeal(TTickRow(), "0");
         },
         -1},
        {"short list", [&] { list.FillAll(deals(4, 0), "0"); }, -1},
        {"deal into an empty slot", deal, h},
    };
    // A trim moves only the scroll bar: the list's frame under the bar is not painted again.
    vttest::PaintWatch framePaints;
    list.installEventFilter(&framePaints);
    for (const Step &s : steps) {
        paints.region = QRegion();
        framePaints.n = 0;
        s.act();
        QApplication::processEvents();
        if (s.maxPaintedHeight >= 0) {
            EXPECT_LE(paints.region.boundingRect().height(), s.maxPaintedHeight) << s.name;
        }
        if (s.maxPaintedHeight == 0) {
            EXPECT_EQ(framePaints.n, 0) << s.name << ": the frame under the scroll bar repainted";
        }
        const QImage shown = list.screen()->grabWindow(list.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage whole = list.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), whole.size()) << s.name;
        EXPECT_TRUE(shown == whole) << s.name << ": the pixels differ from a whole drawing";
    }
    EXPECT_EQ(list.cellText(list.rowCount() - 1, 1), "3753") << "the last deal at the bottom";
}

// After a long full load each pass trims a row: the scroll bar repaints only when its handle moves
// (a whole bar's fill wakes the raster engine's thread pool), and still shows what a whole drawing
// shows.
TEST(KlineTickList, TrimsRepaintTheScrollBarOnlyWhenItsHandleMoves)
{
    TThemeColors theme = distinctTheme();
    TKlineTickList list([&]() -> const TThemeColors & { return theme; }, nullptr);
    list.resize(240, 300);
    std::vector<TTickRow> rows;
    for (int i = 0; i < 600; ++i)
        rows.push_back({"0931" + std::to_string(10 + i % 50), 3650.0 + i % 40, 1 + i, i % 3 - 1, ""});
    list.FillAll(rows, "0");
    list.show();
    QApplication::processEvents();
    QScrollBar *bar = list.verticalScrollBar();
    vttest::PaintWatch paints;
    bar->installEventFilter(&paints);
    auto handle = [bar] {
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.pageStep = bar->pageStep();
        option.singleStep = bar->singleStep();
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    };
    int moves = 0, still = 0;
    for (int pass = 0; list.overlong(); ++pass) {
        const QRect before = handle();
        paints.n = 0;
        list.AppendDeal(TTickRow(), "0");
        QApplication::processEvents();
        ASSERT_EQ(bar->value(), bar->maximum()) << "pass " << pass << ": following the newest";
        if (handle() == before) {
            ++still;
            EXPECT_EQ(paints.n, 0) << "pass " << pass << ": the bar repainted the same pixels";
        } else {
            ++moves;
            EXPECT_GE(paints.n, 1) << "pass " << pass << ": the handle moved and the bar did not repaint";
        }
        if (pass % 50 == 0 || !list.overlong()) {
            const QImage shown = list.screen()->grabWindow(list.winId()).toImage().convertToFormat(QImage::Format_RGB32);
            const QImage whole = list.grab().toImage().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(shown.size(), whole.size());
            EXPECT_TRUE(shown == whole) << "pass " << pass << ": the pixels differ from a whole drawing";
            QApplication::processEvents(); // the grabs' own repaints, before the next pass counts
        }
    }
    EXPECT_GT(still, 0) << "each pass moved the handle: nothing to show";
    EXPECT_GT(moves, 0) << "the handle never moved: the bar's repaints were not seen";
}

} // namespace

namespace {

// The live steps colour the same labels at every pass: a colour given again changes nothing, and a
// label coloured once keeps its colour when its parent's palette changes, also when the parent
// already showed that colour.
TEST(KlineLabelColour, GivenOnceKeptAndTheSameAgainChangesNothing)
{
    struct Case {
        const char *name;
        QColor parentText; // the parent's text colour before the label is coloured
    };
    const Case cases[] = {
        {"parent in another colour", Qt::white},
        {"parent already in the label's colour", Qt::red},
    };
    for (const Case &c : cases) {
        QWidget parent;
        QPalette pp = parent.palette();
        pp.setColor(QPalette::WindowText, c.parentText);
        parent.setPalette(pp);
        auto *label = new QLabel(QStringLiteral("3650"), &parent);
        kline::SetTextColour(label, Qt::red);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::red)) << c.name;

        struct PaletteWatch : QObject {
            int n = 0;
            bool eventFilter(QObject *, QEvent *e) override
            {
                n += e->type() == QEvent::PaletteChange;
                return false;
            }
        } changes;
        label->installEventFilter(&changes);
        kline::SetTextColour(label, Qt::red);
        EXPECT_EQ(changes.n, 0) << c.name << ": the same colour again";

        pp.setColor(QPalette::WindowText, Qt::yellow);
        parent.setPalette(pp);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::red)) << c.name << ": after the parent's change";
        kline::SetTextColour(label, Qt::green);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::green)) << c.name;
        label->removeEventFilter(&changes);
    }
}

} // namespace
