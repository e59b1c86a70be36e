// The bulk block loader: cut into parts, parsed on several threads, fed piece by piece while the
// text is inflated; the store it leaves must be the one the block-by-block parse leaves.
#include "data/Bulkload.h"
#include "data/Bulkblockloader.h"
#include "data/Inflate.h"
#include "data/Datafetcher.h"
#include "data/MainData.h"
#include "common/Scopedlock.h"
#include "tests/support/TestServers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace vtdata;

namespace {

std::string bar(int minute, double close)
{
    return "24070109" + std::to_string(10 + minute % 50) + ",3640,3660,3630," + std::to_string(int(close)) +
           ",12.9,250000.7,3651.5,-120.5,80.25,40.25";
}

std::string cc10Line(int i)
{
    // statistics days before the day the seed's 1-minute bars (2024-07-01) have closed
    std::string line = "2024-06-" + std::to_string(10 + i % 18) + ",3650,3660,3630,3640,111,222";
    for (int k = 1; k <= 10; ++k)
        line += ",S" + std::to_string(k) + "," + std::to_string(100 * k + i) + "," + std::to_string(k);
    return line;
}

// The store the block-by-block parse leaves: every block stored on its own, in file order.
void referenceLoad(TMainData &d, std::string_view text, const std::string &kind)
{
    cutBlocks(text, [&](const std::string &code, const LineList &lines) {
        if (kind == "osr")
            storeOsrBlock(d, lines, code);
        else if (kind == "fullsx")
            storeFullsxBlock(d, lines, code);
        else if (kind == "cc10")
            storeCc10Block(d, lines, code);
        else if (KindIndex(kind) >= 0 && KindIndex(kind) <= 15)
            storeBarBlock(d, lines, code, kind);
    });
}

BulkParser parserOf(const std::string &kind)
{
    if (kind == "osr")
        return BulkParser::Osr;
    if (kind == "fullsx")
        return BulkParser::Fullsx;
    if (kind == "cc10")
        return BulkParser::Cc10;
    return BulkParser::Bars;
}

bool sameStores(const TMainData &a, const TMainData &b)
{
    return a.BarStore == b.BarStore && a.OsrStore == b.OsrStore && a.FullsxStore == b.FullsxStore &&
           a.Cc10Store == b.Cc10Store;
}

// A store with an entry every case's text replaces and one it leaves alone.
void seed(TMainData &d)
{
    ParseBarBlock(d, bar(1, 1000), "rb2410", "min1");
    ParseBarBlock(d, bar(1, 2000), "zz9999", "min1");
    ParseOsrBlock(d, "2407010901,3650,2,3,4,5,6,7,8,9", "rb2410");
}

struct Case {
    const char *name;
    std::string kind;
    std::string text;
};

std::vector<Case> cases()
{
    std::string bars, crOnly, mixed, dup, fullsx, osr, cc10;
    for (int k = 0; k < 6; ++k) {
        const std::string code = "rb24" + std::to_string(10 + k);
        for (int i = 0; i < 5; ++i) {
            bars += bar(i, 3000 + 10 * k + i) + "\r\n";
            crOnly += bar(i, 3000 + k) + "\r";
            mixed += bar(i, 3100 + k) + (i % 3 == 0 ? "\n" : i % 3 == 1 ? "\r" : "\r\n");
            osr += "24070109" + std::to_string(10 + i) + ",3650," + std::to_string(k) + ",3,4,5,6,7,8,9\r\n";
            fullsx += "2024-06-" + std::to_string(10 + i) + ",3650,3640,3660,3630,10,20,30," + std::to_string(k) + ",5000\r\n";
            cc10 += cc10Line(i + k) + "\r\n";
        }
        bars += "{{}}" + code + "\r\n";
        crOnly += "{{}}" + code + "\r";
        mixed += (k % 2 ? "\n" : "") + std::string("x{{}}") + code.substr(1) + (k % 2 ? "\n" : "\r\n");
        osr += "{{}}" + code + "\r\n";
        fullsx += "{{}}code" + std::string(1, char('a' + k)) + "1\r\n";
        cc10 += "{{}}code" + std::string(1, char('a' + k)) + "u\r\n";
    }
    dup = bar(1, 1) + "\n{{}}rb2410\n" + bar(2, 2) + "\n" + bar(3, 3) + "\n{{}}rb2410\n";
    return {
        {"bars, CR LF breaks", "min1", bars},
        {"bars, CR breaks only", "min5", crOnly},
        {"bars, LF, CR and CR LF mixed, empty lines, marks inside lines", "min1", mixed},
        {"lines after the last code line", "min1", bars + bar(9, 9) + "\r\n" + bar(8, 8)},
        {"no line break at the end", "min1", bars + bar(9, 9) + "\r\n{{}}hc2410"},
        {"a code line of another length and a garbled block", "min1",
         bar(1, 1) + "\r\n{{}}rb24\r\n" + bar(2, 2) + "\r\n{{}}hc2410\r\nnot,a,bar,line,at,all\r\n{{}}rb2410\r\n" + bars},
        {"the same code twice: the later block wins", "min1", dup},
        {"Ostrel", "osr", osr},
        {"trader classes", "fullsx", fullsx},
        {"member positions", "cc10", cc10},
        {"nothing but data lines", "min1", bar(1, 1) + "\r\n" + bar(2, 2) + "\r\n"},
        {"empty", "min1", ""},
    };
}

// Whole text, cut into parts of every size from one code line each to one part, on the caller
// alone and with helpers.
TEST(BlockLoader, PartsGiveTheBlockByBlockStore)
{
    for (const Case &c : cases()) {
        TMainData want;
        seed(want);
        referenceLoad(want, c.text, c.kind);
        for (size_t partBytes : {size_t(1), size_t(50), size_t(700), TBulkBlockLoader::kPartBytes}) {
            for (unsigned helpers : {0u, 3u}) {
                TMainData got;
                seed(got);
                TBulkBlockLoader(got, parserOf(c.kind), c.kind, partBytes, helpers).finish(c.text);
                EXPECT_TRUE(sameStores(got, want)) << c.name << ", parts of " << partBytes << ", helpers " << helpers;
            }
        }
        TMainData viaLoad;
        seed(viaLoad);
        LoadBulkText(viaLoad, c.text, c.kind);
        EXPECT_TRUE(sameStores(viaLoad, want)) << c.name << " through LoadBulkText";
    }
}

// The text as it arrives from the inflater: every prefix length a step apart (a step of one puts a
// piece boundary inside every record, every code line and between every CR and its LF).
TEST(BlockLoader, PiecesGiveTheBlockByBlockStore)
{
    for (const Case &c : cases()) {
        TMainData want;
        seed(want);
        referenceLoad(want, c.text, c.kind);
        for (size_t step : {size_t(1), size_t(13), size_t(97)}) {
            TMainData got;
            seed(got);
            {
                TBulkBlockLoader loader(got, parserOf(c.kind), c.kind, 1, 2);
                for (size_t n = step; n < c.text.size(); n += step)
                    loader.textUpTo(std::string_view(c.text).substr(0, n));
                loader.finish(c.text);
            }
            EXPECT_TRUE(sameStores(got, want)) << c.name << ", pieces of " << step;
        }
    }
}

// A loader that never finishes (the stream went bad after some parts were parsed) stores nothing.
TEST(BlockLoader, UnfinishedTextStoresNothing)
{
    const Case c = cases()[0];
    TMainData before;
    seed(before);
    TMainData got;
    seed(got);
    {
        TBulkBlockLoader loader(got, BulkParser::Bars, c.kind, 1, 3);
        loader.textUpTo(std::string_view(c.text).substr(0, c.text.size() * 2 / 3));
    }
    EXPECT_TRUE(sameStores(got, before));
}

// Loads run side by side and share one budget of helper threads: a load that starts while the
// others hold all helpers but one takes theirs once they end, while its own text is still
// arriving (the largest file of the sign-in, started beside small ones, otherwise parsed on the
// one helper it found and fell far behind its inflation). What it stores stays the same.
TEST(BlockLoader, TakesTheHelpersOtherLoadsFreeWhileItsTextArrives)
{
    if (TBulkBlockLoader::freeHelperThreads() < 2)
        GTEST_SKIP() << "a machine with one helper thread has none to share";
    const Case c = cases()[0];
    TMainData want;
    seed(want);
    referenceLoad(want, c.text, c.kind);

    // Loads of one helper each, until one helper is left: each has its first block and waits for
    // the rest of its text.
    const std::string begun = bar(1, 1) + "\r\n{{}}rb2410\r\n" + bar(2, 2) + "\r\n{{}}rb2411\r\n" + bar(3, 3);
    std::vector<std::unique_ptr<TMainData>> otherStores;
    std::vector<std::unique_ptr<TBulkBlockLoader>> others;
    while (TBulkBlockLoader::freeHelperThreads() > 1 && others.size() < 1000) {
        otherStores.push_back(std::make_unique<TMainData>());
        others.push_back(std::make_unique<TBulkBlockLoader>(*otherStores.back(), BulkParser::Bars, "min1", 1, 1));
        others.back()->textUpTo(begun);
        ASSERT_EQ(others.back()->helperThreads(), 1u);
    }
    ASSERT_EQ(TBulkBlockLoader::freeHelperThreads(), 1);

    TMainData got;
    seed(got);
    TBulkBlockLoader loader(got, BulkParser::Bars, c.kind, 1, 3);
    const size_t third = c.text.size() / 3;
    loader.textUpTo(std::string_view(c.text).substr(0, third));
    EXPECT_EQ(loader.helperThreads(), 1u) << "the one that was free";
    for (auto &other : others)
        other->finish(begun + "\r\n{{}}rb2412\r\n");
    others.clear();
    loader.textUpTo(std::string_view(c.text).substr(0, 2 * third));
    EXPECT_GT(loader.helperThreads(), 1u) << "the helpers freed meanwhile are taken";
    loader.finish(c.text);
    EXPECT_TRUE(sameStores(got, want));
}

// The compressed body as the loaders get it, large enough to be inflated in several pieces with
// parts parsed meanwhile: a whole body stores what the text stores; a damaged, cut short or
// oversized one reports failure and leaves every store as it was.
TEST(BlockLoader, BodyInflatedWhileParsed)
{
    std::string text;
    for (int k = 0; text.size() < (size_t(3) << 20); ++k) {
        for (int i = 0; i < 400; ++i)
            text += bar(i, 3000 + (k * 7 + i) % 500) + "\r\n";
        text += "{{}}rb" + std::to_string(1000 + k) + "\r\n";
    }
    const std::string body = deflateText(text, 6);
    TMainData want;
    seed(want);
    LoadBulkText(want, text, "min1");
    ASSERT_GT(want.BarStore.size(), 30u);

    TMainData got;
    seed(got);
    EXPECT_TRUE(LoadBulkBody(got, body, "min1", "inflate"));
    EXPECT_TRUE(sameStores(got, want));

    TMainData before;
    seed(before);
    struct Bad {
        const char *name;
        std::string body;
        size_t cap;
    } bad[] = {
        {"cut short", body.substr(0, body.size() * 3 / 4), kDefaultInflateCap},
        {"checksum wrong", body.substr(0, body.size() - 1) + char(body.back() ^ 0x40), kDefaultInflateCap},
        {"longer than the cap", body, size_t(2) << 20},
        {"not compressed", text.substr(0, 100000), kDefaultInflateCap},
    };
    for (const Bad &b : bad) {
        TMainData d;
        seed(d);
        d.Inflate.cap = b.cap;
        EXPECT_FALSE(LoadBulkBody(d, b.body, "min1", "inflate")) << b.name;
        EXPECT_TRUE(sameStores(d, before)) << b.name << ": nothing half-stored";
    }
}

// A text of many large pages, whose parsed pages are given back while the helpers parse the rest:
// each load stores what its text stores, the next load on the same thread (into the buffer the
// first one left) included, whatever the helpers had reached when a page went back.
TEST(BlockLoader, ALargeBodyStoresWhatItsTextStoresWhileItsParsedPagesGoBack)
{
    const auto textOf = [](int seed) {
        std::string text;
        for (int k = 0; text.size() < (size_t(40) << 20); ++k) {
            for (int i = 0; i < 400; ++i)
                text += bar(i, 3000 + (k * seed + i) % 500) + "\r\n";
            text += "{{}}rb" + std::to_string(1000 + k) + "\r\n";
        }
        return text;
    };
    for (const int seed : {7, 13}) {
        const std::string text = textOf(seed);
        TMainData want;
        LoadBulkText(want, text, "min1");
        TMainData got;
        ASSERT_TRUE(LoadBulkBody(got, deflateText(text, 1), "min1", "inflate")) << "seed " << seed;
        EXPECT_TRUE(sameStores(got, want)) << "seed " << seed;
    }
}

// The same body downloaded over HTTP is inflated and parsed as it arrives, whatever its framing:
// a whole one stores what the text stores; one cut short, damaged, or beyond the bounds (a body of
// no announced length included, whose ratio is known only at its end) leaves every store as it was.
TEST(BlockLoader, BodyInflatedWhileDownloaded)
{
    std::string text;
    for (int k = 0; text.size() < (size_t(3) << 20); ++k) {
        for (int i = 0; i < 400; ++i)
            text += bar(i, 3000 + (k * 11 + i) % 500) + "\r\n";
        text += "{{}}rb" + std::to_string(1000 + k) + "\r\n";
    }
    const std::string body = deflateText(text, 6);
    const std::string bomb = deflateText(std::string(size_t(32) << 20, 'x'), 9);
    const auto chunked = [](std::string_view b) {
        std::string out = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        for (size_t at = 0; at < b.size(); at += 100000) {
            const std::string_view piece = b.substr(at, 100000);
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
            out += size;
            out += piece;
            out += "\r\n";
        }
        return out + "0\r\n\r\n";
    };
    const auto sized = [](std::string_view b) {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(b.size()) + "\r\n\r\n" + std::string(b);
    };
    TMainData want;
    seed(want);
    LoadBulkText(want, text, "min1");
    TMainData before;
    seed(before);
    struct Served {
        const char *name;
        std::string reply;
        bool loads;
    } rows[] = {
        {"with its length", sized(body), true},
        {"chunked", chunked(body), true},
        {"to the close", "HTTP/1.0 200 OK\r\n\r\n" + body, true},
        {"cut short",
         "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, body.size() / 2),
         false},
        {"stream cut short, framing whole", sized(body.substr(0, body.size() * 3 / 4)), false},
        {"checksum wrong", sized(body.substr(0, body.size() - 1) + char(body.back() ^ 0x40)), false},
        {"ratio bomb with its length", sized(bomb), false},
        {"ratio bomb chunked", chunked(bomb), false},
        {"not 200", "HTTP/1.1 404 Not Found\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body, false},
    };
    for (const Served &r : rows) {
        vttest::ScriptedTcpServer server(vttest::ScriptedTcpServer::reply(r.reply));
        TMainData d;
        seed(d);
        d.FileHost = "127.0.0.1:" + std::to_string(server.port());
        TDataFetcher http("placeholder", 0, "http", 5000);
        BC_All_Data_HTTP(d, "min1", &http);
        EXPECT_TRUE(sameStores(d, r.loads ? want : before)) << r.name;
        EXPECT_EQ(vt::inflateReserved(), 0u) << r.name << ": the inflation's budget given back";
    }
}

// Loads that replace the one before in the same stores (the terminal's reloads): each leaves what
// its text alone leaves on top of the last; a damaged body in between changes nothing. The
// replaced series are freed on another thread meanwhile.
TEST(BlockLoader, ReloadsReplaceTheStore)
{
    const auto bulkText = [](int generation, int contracts) {
        std::string text;
        for (int k = 0; k < contracts; ++k) {
            for (int i = 0; i < 300; ++i)
                text += bar(i, 3000 + generation * 100 + (k + i) % 50) + "\r\n";
            text += "{{}}rb" + std::to_string(1000 + k) + "\r\n";
        }
        return text;
    };
    TMainData got, want;
    for (int generation = 0; generation < 4; ++generation) {
        // fewer contracts every time: the ones left out keep their last series
        const std::string text = bulkText(generation, 40 - 8 * generation);
        const std::string body = deflateText(text, 6);
        referenceLoad(want, text, "min1");
        ASSERT_TRUE(LoadBulkBody(got, body, "min1", "inflate"));
        EXPECT_TRUE(sameStores(got, want)) << "load " << generation;
        EXPECT_FALSE(LoadBulkBody(got, body.substr(0, body.size() / 2), "min1", "inflate"));
        EXPECT_TRUE(sameStores(got, want)) << "load " << generation << ", then a body cut short";
    }
}

// A reload older than the store (a server that rebuilds its files less often than its feed moves)
// sets no series back: the bars the feed brought after the file's newest stay, the store's bar of
// that newest minute in place of the file's (the feed passed it), and the series is told rewritten
// from there, so the derived periods build those buckets again. A file as new as the store, or
// newer, replaces the series whole.
TEST(BlockLoader, AReloadOlderThanTheStoreKeepsTheNewerBars)
{
    const auto series = [](std::initializer_list<std::pair<int, double>> bars) {
        std::string text;
        for (const auto &[minute, close] : bars)
            text += bar(minute, close) + "\r\n";
        return text;
    };
    const struct {
        const char *name;
        std::string stored, file;
        std::vector<double> closes;
        const char *rewrittenFrom; // "" : replaced whole
    } cases[] = {
        {"the store ahead of the file",
         series({{0, 3000}, {1, 3001}, {2, 3002}, {3, 3003}}),
         series({{0, 3100}, {1, 3101}}),
         {3100, 3001, 3002, 3003},
         "2407010911"},
        {"the store ahead, lacking the file's newest",
         series({{0, 3000}, {3, 3003}}),
         series({{0, 3100}, {1, 3101}}),
         {3100, 3101, 3003},
         "2407010913"},
        // A reload keeps the bars it starts with as the store does in the store's blocks.
        {"the store ahead, the file sharing its first bar",
         series({{0, 3000}, {1, 3001}, {2, 3002}, {3, 3003}}),
         series({{0, 3000}, {1, 3101}}),
         {3000, 3001, 3002, 3003},
         "2407010911"},
        {"the store ahead, the file its first bars",
         series({{0, 3000}, {1, 3001}, {2, 3002}, {3, 3003}}),
         series({{0, 3000}, {1, 3001}}),
         {3000, 3001, 3002, 3003},
         "2407010911"},
        {"the store ahead, the file sharing its first bar, lacking its newest",
         series({{0, 3000}, {3, 3003}}),
         series({{0, 3000}, {1, 3101}}),
         {3000, 3101, 3003},
         "2407010913"},
        {"as new as the store", series({{0, 3000}, {1, 3001}}), series({{0, 3100}, {1, 3101}}), {3100, 3101}, ""},
        {"as new as the store, sharing its first bar",
         series({{0, 3000}, {1, 3001}}),
         series({{0, 3000}, {1, 3101}}),
         {3000, 3101},
         ""},
        {"newer than the store", series({{0, 3000}}), series({{0, 3100}, {1, 3101}}), {3100, 3101}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TMainData d;
        ASSERT_TRUE(LoadBulkBody(d, deflateText(c.stored + "{{}}rb1000\r\n", 6), "min1", "inflate"));
        const uint64_t before = d.BarStoreVersion.load();
        ASSERT_TRUE(LoadBulkBody(d, deflateText(c.file + "{{}}rb1000\r\n", 6), "min1", "inflate"));
        TScopedLock lock(0);
        const TKSeries &s = d.BarStore["rb1000"]["min1"];
        EXPECT_EQ(s.Close, c.closes);
        const TTimeCode *from = TMainData::BarsRewrittenSince(s, before);
        EXPECT_EQ(from ? from->str() : std::string(), c.rewrittenFrom);
    }
}

// A market's 1-minute file for a reload: contracts rb1000.. with `bars` minutes each from 2024-06-03,
// their prices moved by edit(contract, bar, close) where it says.
std::string marketText(int contracts, int bars, const std::function<double(int, int, double)> &edit = {})
{
    std::string text;
    char line[160];
    for (int k = 0; k < contracts; ++k) {
        for (int i = 0; i < bars; ++i) {
            double close = 3000 + (k + i) % 7;
            if (edit)
                close = edit(k, i, close);
            if (std::isnan(close))
                continue; // the bar left out
            std::snprintf(line, sizeof line, "2406%02d%02d%02d,3000,3010,2990,%.1f,%d,250000,3001.5,-120.5,80.25,40.25\r\n",
                          3 + i / 240, 9 + i % 240 / 60, i % 60, close, 10 + i);
            text += line;
        }
        text += "{{}}rb" + std::to_string(1000 + k) + "\r\n";
    }
    return text;
}

size_t barsOf(const TMainData &d)
{
    size_t n = 0;
    for (const auto &[code, periods] : d.BarStore)
        for (const auto &[period, s] : periods)
            n += s.size();
    return n;
}

// A reload of the market the store holds already keeps only the bars that differ from the store
// beside it (not a second store), and leaves the store as the file's series replacing the stored
// ones would: a bar settled otherwise, bars added, a contract left out of the file, a new one.
TEST(BlockLoader, AReloadKeepsOnlyTheBarsThatDiffer)
{
    const std::string first = marketText(20, 300);
    const std::string again = marketText(20, 302,
                                         [](int k, int i, double close) {
                                             if (k == 3 && i == 150)
                                                 return close + 1; // settled otherwise
                                             if (k == 7)
                                                 return std::nan(""); // left out of the file: keeps its series
                                             if (i >= 300 && k % 2)
                                                 return std::nan(""); // the odd ones without the two new bars
                                             return close;
                                         }) +
                              marketText(1, 40).replace(marketText(1, 40).rfind("rb1000"), 6, "rb2000");
    TMainData want;
    referenceLoad(want, first, "min1");
    referenceLoad(want, again, "min1");
    for (unsigned helpers : {0u, 3u}) {
        SCOPED_TRACE(helpers);
        TMainData got;
        TBulkBlockLoader load(got, BulkParser::Bars, "min1", 4096, helpers);
        load.finish(first);
        EXPECT_EQ(load.parsedBars(), barsOf(got)) << "a first load holds the whole file";
        TBulkBlockLoader reload(got, BulkParser::Bars, "min1", 4096, helpers);
        reload.finish(again);
        EXPECT_TRUE(sameStores(got, want));
        // The newest stored bar of each contract, and its new ones; contract 3 from bar 150 on; the
        // new contract whole.
        EXPECT_EQ(reload.parsedBars(), size_t(18 + 10 * 2 + (300 - 150) + 40));
        for (const auto &[code, periods] : got.BarStore)
            for (const auto &[period, s] : periods)
                EXPECT_GT(s.Time.capacity(), s.size()) << code << ": room for the next live bar";
    }
}

// What the live feed writes while a reload is parsed ends as a whole swap at the store would leave
// it: a bar it appended after the file's newest stays (no reload sets a series back), the running
// bar it rewrote is the file's again.
TEST(BlockLoader, AReloadTakesWhatTheLiveFeedWroteWhileItWasParsedAsAWholeSwapWould)
{
    const std::string first = marketText(6, 200), again = marketText(6, 201);
    TMainData want;
    referenceLoad(want, again, "min1");
    TMainData got;
    TBulkBlockLoader(got, BulkParser::Bars, "min1").finish(first);
    TBulkBlockLoader reload(got, BulkParser::Bars, "min1", 1, 2);
    if (reload.helperThreads() == 0)
        GTEST_SKIP() << "no helper thread to parse ahead of the store";
    reload.textUpTo(again);
    reload.waitForHelpers();
    {
        TScopedLock lock(0);
        TKSeries &appended = PeriodSeriesAt(got.BarStore, "rb1001", "min1");
        appended.appendFrom(appended, appended.size() - 1);
        appended.Time.back() = "2406041500";
        appended.setRawTime(appended.size() - 1, "2406041500");
        got.BarSeriesChanged(appended);
        PeriodSeriesAt(want.BarStore, "rb1001", "min1").appendFrom(appended, appended.size() - 1);
        TKSeries &running = PeriodSeriesAt(got.BarStore, "rb1002", "min1");
        running.Close.back() += 3;
        got.BarSeriesChanged(running);
    }
    reload.finish(again);
    EXPECT_TRUE(sameStores(got, want));
    EXPECT_LT(reload.parsedBars(), size_t(6 * 3)) << "only the bars that differ were held";
}

// A series another load of the period stored while a reload was parsed (the slow refresh's reload
// and a supplement of the same kind at once) is left as that load stored it: every series ends
// whole from one of the two files, or as it stood, never a mix of them.
TEST(BlockLoader, AReloadLeavesWhatAnotherLoadStoredMeanwhileWhole)
{
    const std::string first = marketText(6, 200), again = marketText(6, 201);
    TMainData got;
    TBulkBlockLoader(got, BulkParser::Bars, "min1").finish(first);
    std::map<std::string, TKSeries> before;
    for (const auto &[code, periods] : got.BarStore)
        before[code] = periods.at("min1");
    TBulkBlockLoader reload(got, BulkParser::Bars, "min1", 1, 2);
    if (reload.helperThreads() == 0)
        GTEST_SKIP() << "no helper thread to parse ahead of the store";
    reload.textUpTo(again);
    reload.waitForHelpers();
    // rb1004 alone, at the same minutes with other prices: the bars the reload compared are no
    // longer in the store, though their times are.
    std::string other = marketText(1, 201, [](int, int, double close) { return close + 1; });
    other.replace(other.rfind("rb1000"), 6, "rb1004");
    TBulkBlockLoader(got, BulkParser::Bars, "min1").finish(other);
    reload.finish(again);
    TMainData want, otherStore;
    referenceLoad(want, again, "min1");
    referenceLoad(otherStore, other, "min1");
    for (const auto &[code, periods] : got.BarStore) {
        const TKSeries &s = periods.at("min1");
        EXPECT_TRUE(s == want.BarStore.at(code).at("min1") || s == before.at(code) ||
                    s == otherStore.BarStore.at("rb1004").at("min1"))
            << code << ": whole from one file, or as it stood";
    }
}

} // namespace
