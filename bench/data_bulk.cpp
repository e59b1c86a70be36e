// Bulk bar files and the incremental bar file: inflate alone, cut + parse + store alone, and both.
// Bytes per second count the inflated text.
#include "data/Bulkload.h"
#include "data/Bulkblockloader.h"
#include "data/Inflate.h"
#include "common/Codetable.h"
#include "data/MainData.h"
#include "data/Newdata.h"
#include "data/Tickdata.h"
#include "bench/benchmain.h"
#include "bench/demo4x4.h"
#include "platform/ErrorLog.h"
#include "tests/support/Bomb.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstring>
#include <memory>
#include <zlib.h>
#if __has_include(<libdeflate.h>)
#include <libdeflate.h>
#define VT_BENCH_LIBDEFLATE 1
#endif
#if __has_include(<isa-l/igzip_lib.h>)
#include <isa-l/igzip_lib.h>
#define VT_BENCH_ISAL 1
#endif
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <unistd.h>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Corpus {
    std::string bulkText, bulkZ;
    std::string newText, newZ;
    std::string newMovedText; // newText with every bar's last field changed
    size_t bars = 0, newBars = 0;
};

void num(std::string &out, double v, int decimals)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    out.append(buf, r.ptr);
}

// A min1 bulk file shaped like the demo data: 300 contracts, 1200 bars each (about 27 MB).
const Corpus &corpus()
{
    static const Corpus c = [] {
        Corpus c;
        uint64_t s = 42;
        auto rnd = [&s] {
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
            return double(s >> 11) / 9007199254740992.0;
        };
        for (int k = 0; k < 300; ++k) {
            char code[16];
            std::snprintf(code, sizeof code, "rb%04d", 2401 + k);
            double price = 3000 + 100 * k;
            double money = 5000;
            std::string lastBar;
            for (int i = 0; i < 1200; ++i) {
                int minute = 901 + i % 59 + (i / 59 % 6) * 100;
                char time[16];
                std::snprintf(time, sizeof time, "24%02d%02d%04d", 6 + i / 600, 1 + i / 60 % 28, minute);
                double open = price;
                price = std::round(price * (1 + 0.001 * (rnd() - 0.5)));
                std::string line = time;
                line += ',';
                num(line, open, 0), line += ',';
                num(line, std::max(open, price) + 2, 0), line += ',';
                num(line, std::min(open, price) - 2, 0), line += ',';
                num(line, price, 0), line += ',';
                line += std::to_string(100 + int(900 * rnd())) + ',' + std::to_string(250000 + i) + ',';
                money *= 1 + 0.01 * (rnd() - 0.5);
                num(line, price + 0.5, 2), line += ',';
                num(line, money, 2), line += ',';
                num(line, -money * 0.7, 2), line += ',';
                num(line, money * 0.2, 2);
                c.bulkText += line + "\r\n";
                lastBar = line;
                ++c.bars;
            }
            c.bulkText += std::string("{{}}") + code + "\r\n";
            for (const char *period : {"min1", "min3", "min5", "min15"}) {
                c.newText += std::string(period) + "," + code + "__" + lastBar + "\n";
                c.newMovedText += std::string(period) + "," + code + "__" + lastBar + "1\n";
                ++c.newBars;
            }
        }
        c.bulkZ = vtdata::deflateText(c.bulkText, 6);
        c.newZ = vtdata::deflateText(c.newText, 6);
        return c;
    }();
    return c;
}

void report(benchmark::State &state, size_t textBytes, size_t bars)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(textBytes));
    state.counters["bars/s"] = benchmark::Counter(double(state.iterations()) * double(bars), benchmark::Counter::kIsRate);
}

// The loaders' inflate: the absolute cap and the ratio check of the default limits included,
// into the thread's kept text buffer (a repeated load reuses it).
void BM_BulkInflate(benchmark::State &state)
{
    const Corpus &c = corpus();
    const vt::InflateLimits limits;
    vt::TextInflater inflater;
    if (!inflater.inflate(c.bulkZ, vt::inflateBudget(c.bulkZ.size(), limits)))
        state.SkipWithError("the corpus is refused by the default inflate limits");
    for (auto _ : state)
        benchmark::DoNotOptimize(inflater.inflate(c.bulkZ, vt::inflateBudget(c.bulkZ.size(), limits)));
    report(state, c.bulkText.size(), c.bars);
    state.counters["ratio"] = double(c.bulkText.size()) / double(c.bulkZ.size());
}
BENCHMARK(BM_BulkInflate)->Unit(benchmark::kMillisecond);

// The whole-buffer inflate of the other replies (text copied out at its size).
void BM_BulkInflateCopy(benchmark::State &state)
{
    const Corpus &c = corpus();
    for (auto _ : state)
        benchmark::DoNotOptimize(vtdata::inflateBounded(c.bulkZ));
    report(state, c.bulkText.size(), c.bars);
}
BENCHMARK(BM_BulkInflateCopy)->Unit(benchmark::kMillisecond);

void BM_BulkInflateZlib(benchmark::State &state)
{
    const Corpus &c = corpus();
    for (auto _ : state)
        benchmark::DoNotOptimize(vtdata::inflateCappedZlib(c.bulkZ));
    report(state, c.bulkText.size(), c.bars);
}
BENCHMARK(BM_BulkInflateZlib)->Unit(benchmark::kMillisecond);

// ---- in-run anchors: the libraries called as their own documentation shows, into an output
// buffer of the known size allocated once, and a textbook CSV loop (strtod on every field) ----
#ifdef VT_BENCH_LIBDEFLATE
void BM_AnchorLibdeflate(benchmark::State &state)
{
    const Corpus &c = corpus();
    std::unique_ptr<char[]> out(new char[c.bulkText.size()]);
    libdeflate_decompressor *d = libdeflate_alloc_decompressor();
    for (auto _ : state) {
        size_t got = 0;
        if (libdeflate_zlib_decompress(d, c.bulkZ.data(), c.bulkZ.size(), out.get(), c.bulkText.size(), &got) !=
            LIBDEFLATE_SUCCESS)
            state.SkipWithError("libdeflate failed");
        benchmark::DoNotOptimize(out[got / 2]);
    }
    libdeflate_free_decompressor(d);
    report(state, c.bulkText.size(), c.bars);
}
BENCHMARK(BM_AnchorLibdeflate)->Unit(benchmark::kMillisecond);
#endif

#ifdef VT_BENCH_ISAL
void BM_AnchorIsal(benchmark::State &state)
{
    const Corpus &c = corpus();
    std::unique_ptr<char[]> out(new char[c.bulkText.size()]);
    auto st = std::make_unique<inflate_state>();
    for (auto _ : state) {
        isal_inflate_init(st.get());
        st->crc_flag = ISAL_ZLIB;
        st->next_in = reinterpret_cast<uint8_t *>(const_cast<char *>(c.bulkZ.data()));
        st->avail_in = uint32_t(c.bulkZ.size());
        st->next_out = reinterpret_cast<uint8_t *>(out.get());
        st->avail_out = uint32_t(c.bulkText.size());
        if (isal_inflate(st.get()) != ISAL_DECOMP_OK || st->block_state != ISAL_BLOCK_FINISH)
            state.SkipWithError("ISA-L failed");
        benchmark::DoNotOptimize(out[c.bulkText.size() / 2]);
    }
    report(state, c.bulkText.size(), c.bars);
}
BENCHMARK(BM_AnchorIsal)->Unit(benchmark::kMillisecond);
#endif

void BM_AnchorZlibUncompress(benchmark::State &state)
{
    const Corpus &c = corpus();
    std::unique_ptr<char[]> out(new char[c.bulkText.size()]);
    for (auto _ : state) {
        uLongf got = uLongf(c.bulkText.size());
        if (uncompress(reinterpret_cast<Bytef *>(out.get()), &got, reinterpret_cast<const Bytef *>(c.bulkZ.data()),
                       uLong(c.bulkZ.size())) != Z_OK)
            state.SkipWithError("zlib failed");
        benchmark::DoNotOptimize(out[got / 2]);
    }
    report(state, c.bulkText.size(), c.bars);
}
BENCHMARK(BM_AnchorZlibUncompress)->Unit(benchmark::kMillisecond);

void BM_AnchorStrtodFields(benchmark::State &state)
{
    const Corpus &c = corpus();
    for (auto _ : state) {
        double sum = 0;
        const char *p = c.bulkText.data(), *end = p + c.bulkText.size();
        while (p < end) {
            const char *eol = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
            if (!eol)
                eol = end;
            for (const char *f = p; f < eol;) {
                char *next = nullptr;
                sum += std::strtod(f, &next);
                if (next == f)
                    ++next;
                f = next + (next < eol && *next == ',');
            }
            p = eol + 1;
        }
        benchmark::DoNotOptimize(sum);
    }
    report(state, c.bulkText.size(), c.bars);
}
BENCHMARK(BM_AnchorStrtodFields)->Unit(benchmark::kMillisecond);

// A repeated load replaces the previous one in the same store, as the terminal's reloads do:
// freeing the replaced series is part of the work.
void BM_BulkParseStore(benchmark::State &state)
{
    const Corpus &c = corpus();
    TMainData d;
    for (auto _ : state) {
        LoadBulkText(d, c.bulkText, "min1");
        benchmark::DoNotOptimize(d.BarStore.size());
    }
    report(state, c.bulkText.size(), c.bars);
}
BENCHMARK(BM_BulkParseStore)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same on the caller's thread alone (no helper threads): what a load gets when the other
// loads of a sign-in hold every helper. Wall-clock time: the replaced series are freed on the
// disposing thread meanwhile.
void BM_BulkParseStoreOneThread(benchmark::State &state)
{
    const Corpus &c = corpus();
    TMainData d;
    for (auto _ : state) {
        vtdata::TBulkBlockLoader(d, vtdata::BulkParser::Bars, "min1", vtdata::TBulkBlockLoader::kPartBytes, 0).finish(c.bulkText);
        benchmark::DoNotOptimize(d.BarStore.size());
    }
    report(state, c.bulkText.size(), c.bars);
}
BENCHMARK(BM_BulkParseStoreOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BulkInflateParseStore(benchmark::State &state)
{
    const Corpus &c = corpus();
    TMainData d;
    for (auto _ : state) {
        LoadBulkBody(d, c.bulkZ, "min1", "inflate");
        benchmark::DoNotOptimize(d.BarStore.size());
    }
    report(state, c.bulkText.size(), c.bars);
}
BENCHMARK(BM_BulkInflateParseStore)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first load of a process: the compressed file as it came off the network (read untimed from
// the file the parent wrote), inflated, cut, parsed and stored on a cold heap.
constexpr const char *kCorpusFileVar = "VT_BENCH_BULK_FILE";
constexpr const char *kTextSizeVar = "VT_BENCH_BULK_TEXT_SIZE";

std::string readFile(const char *path)
{
    std::string out;
    if (FILE *f = std::fopen(path, "rb")) {
        char buf[1 << 16];
        for (size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;)
            out.append(buf, got);
        std::fclose(f);
    }
    return out;
}

// The corpus for the children, written once by the parent: its compressed bytes, then the text's
// size and bar count in a side file.
void writeCorpusFile()
{
    const Corpus &c = corpus();
    static std::string path = (std::filesystem::temp_directory_path() / ("vt-bench-bulk-" + std::to_string(getpid()))).string();
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(c.bulkZ.data(), 1, c.bulkZ.size(), f);
        std::fclose(f);
        setenv(kCorpusFileVar, path.c_str(), 1);
        setenv(kTextSizeVar, std::to_string(c.bulkText.size()).c_str(), 1);
        std::atexit([] { std::remove(path.c_str()); });
    }
}

vtbench::Timing firstInflateOf(const char *path);

// inflate alone (no parse) when parse is false.
vtbench::Timing firstLoad(bool inflate, bool parse = true)
{
    const char *path = std::getenv(kCorpusFileVar);
    if (inflate && !parse) // the sign-in's inflater, the thread's own (the stores play no part)
        return firstInflateOf(path);
    const std::string body = path ? readFile(path) : std::string();
    if (body.empty())
        std::exit(1);
    std::string text;
    if (!inflate)
        text = *vtdata::inflateBounded(body);
    std::optional<TMainData> d;
    return vtbench::timeOnce([&] {
        d.emplace();
        if (inflate) {
            LoadBulkBody(*d, body, "min1", "inflate"); // the loaders' path, as the terminal runs it
        } else {
            LoadBulkText(*d, text, "min1");
        }
        benchmark::DoNotOptimize(d->BarStore.size());
    });
}

#ifdef VT_BENCH_ISAL
// ISA-L alone on a stream in a fresh process, as its documentation calls it: one call into an
// output of the text's known size, allocated by the caller within the timing.
vtbench::Timing firstIsalOf(const char *path, size_t textSize)
{
    const std::string body = path ? readFile(path) : std::string();
    if (body.empty() || textSize == 0)
        std::exit(1);
    bool ok = false;
    vtbench::Timing t = vtbench::timeOnce([&] {
        std::unique_ptr<char[]> out(new char[textSize]);
        auto st = std::make_unique<inflate_state>();
        isal_inflate_init(st.get());
        st->crc_flag = ISAL_ZLIB;
        st->next_in = reinterpret_cast<uint8_t *>(const_cast<char *>(body.data()));
        st->avail_in = uint32_t(body.size());
        st->next_out = reinterpret_cast<uint8_t *>(out.get());
        st->avail_out = uint32_t(textSize);
        ok = isal_inflate(st.get()) == ISAL_DECOMP_OK && st->block_state == ISAL_BLOCK_FINISH;
        benchmark::DoNotOptimize(out[textSize / 2]);
    });
    if (!ok)
        std::exit(1);
    return t;
}

// The same on the bench's own corpus.
vtbench::Timing firstIsal()
{
    const char *size = std::getenv(kTextSizeVar);
    return firstIsalOf(std::getenv(kCorpusFileVar), size ? size_t(std::atoll(size)) : 0);
}
#endif

// The inflation inside the first load, as LoadBulkBody runs it: the thread's inflater writes the
// text piece by piece into its buffer while the loader cuts it into parts, its helpers parse them
// and fault in the buffer ahead; timed until the text is whole (the rest of the load untimed).
vtbench::Timing firstInflateFeedingParsersOf(const char *path, vtdata::BulkParser parser, const std::string &period)
{
    const std::string body = path ? readFile(path) : std::string();
    if (body.empty())
        std::exit(1);
    TMainData d;
    const size_t budget = vt::inflateBudget(body.size(), d.Inflate);
    vtdata::TBulkBlockLoader blocks(d, parser, period);
    std::optional<std::string_view> text;
    const vtbench::Timing t = vtbench::timeOnce([&] {
        text = vt::threadTextInflater().inflate(
            body, budget, vt::DeflateWrapper::Zlib, [&](std::string_view soFar) { blocks.textUpTo(soFar, budget); },
            vtdata::TBulkBlockLoader::kPartBytes);
    });
    if (!text)
        std::exit(1);
    blocks.finish(*text);
    return t;
}

vtbench::Timing firstInflateFeedingParsers()
{
    return firstInflateFeedingParsersOf(std::getenv(kCorpusFileVar), vtdata::BulkParser::Bars, "min1");
}

#ifdef VT_BENCH_ISAL
// ISA-L doing the same work: the text written in pieces of the loader's part size into an output
// of its known size (taken within the timing), each piece handed to a loader of the same file
// whose helpers parse it while the rest is inflated, with the same room; timed until the text is
// whole. A process that parses while it inflates shares its cores between the two: beside ISA-L
// alone (BM_AnchorIsal), the inflater's time would hold the parsers' share.
vtbench::Timing firstIsalFeedingParsersOf(const char *path, size_t textSize, vtdata::BulkParser parser,
                                          const std::string &period)
{
    const std::string body = path ? readFile(path) : std::string();
    if (body.empty() || textSize == 0)
        std::exit(1);
    TMainData d;
    const size_t budget = vt::inflateBudget(body.size(), d.Inflate);
    vtdata::TBulkBlockLoader blocks(d, parser, period);
    std::unique_ptr<char[]> out;
    bool ok = false;
    const vtbench::Timing t = vtbench::timeOnce([&] {
        out.reset(new char[textSize]);
        auto st = std::make_unique<inflate_state>();
        isal_inflate_init(st.get());
        st->crc_flag = ISAL_ZLIB;
        st->next_in = reinterpret_cast<uint8_t *>(const_cast<char *>(body.data()));
        st->avail_in = uint32_t(body.size());
        for (size_t produced = 0;;) {
            st->next_out = reinterpret_cast<uint8_t *>(out.get() + produced);
            st->avail_out = uint32_t(std::min(vtdata::TBulkBlockLoader::kPartBytes, textSize - produced));
            const uint32_t room = st->avail_out;
            if (isal_inflate(st.get()) != ISAL_DECOMP_OK)
                return;
            produced += room - st->avail_out;
            blocks.textUpTo(std::string_view(out.get(), produced), budget);
            if (st->block_state == ISAL_BLOCK_FINISH) {
                ok = produced == textSize;
                return;
            }
            if (room == st->avail_out)
                return; // no step forward
        }
    });
    if (!ok)
        std::exit(1);
    blocks.finish(std::string_view(out.get(), textSize));
    return t;
}

vtbench::Timing firstIsalFeedingParsers()
{
    const char *size = std::getenv(kTextSizeVar);
    return firstIsalFeedingParsersOf(std::getenv(kCorpusFileVar), size ? size_t(std::atoll(size)) : 0,
                                     vtdata::BulkParser::Bars, "min1");
}
#endif

// The loaders' inflater alone on a stream in a fresh process, as LoadBulkBody takes it.
vtbench::Timing firstInflateOf(const char *path)
{
    const std::string body = path ? readFile(path) : std::string();
    if (body.empty())
        std::exit(1);
    const vt::InflateLimits limits;
    std::optional<std::string_view> text;
    const vtbench::Timing t = vtbench::timeOnce(
        [&] { text = vt::threadTextInflater().inflate(body, vt::inflateBudget(body.size(), limits)); });
    if (!text)
        std::exit(1);
    return t;
}

// A zip bomb as a hostile data server would send it for a bulk file: 12 MB of compressed body
// whose text (one byte repeated) would run past 4 GiB (vttest::bombBody). Its trailer never
// comes: it is refused long before.
constexpr const char *kBombFileVar = "VT_BENCH_BOMB_FILE";
// The same made of short lines of a tick file's shape, each line sound: only its proportion to
// the body tells it from a tick file.
constexpr const char *kLinesBombFileVar = "VT_BENCH_LINES_BOMB_FILE";

void writeBombFile(const char *var, std::string_view pattern)
{
    static std::vector<std::string> paths;
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("vt-bench-bomb-" + std::to_string(paths.size()) + "-" + std::to_string(getpid())))
                                 .string();
    const std::string body = vttest::bombBody(pattern, size_t(12) << 20);
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(body.data(), 1, body.size(), f);
        std::fclose(f);
        setenv(var, path.c_str(), 1);
        if (paths.empty())
            std::atexit([] {
                for (const std::string &p : paths)
                    std::remove(p.c_str());
            });
        paths.push_back(path);
    }
}

// The bomb as the bulk loader meets it after a TCP download, under the default limits (the cap
// that lets a 16x market's files load): its time and, in peak_MiB, the memory it costs.
vtbench::Timing firstBomb()
{
    const char *path = std::getenv(kBombFileVar);
    const std::string body = path ? readFile(path) : std::string();
    if (body.empty())
        std::exit(1);
    TMainData d;
    bool loaded = true;
    const vtbench::Timing t = vtbench::timeOnce([&] { loaded = LoadBulkBody(d, body, "min1", "inflate"); });
    if (loaded)
        std::exit(1); // a bomb must be refused
    return t;
}

// A bomb served as a tick file, as the tick loader meets it after a TCP or HTTP fetch (the body
// within the 24 MB a tick file may have): its time and, in peak_MiB, the memory it costs.
vtbench::Timing firstTickBomb(const char *var)
{
    const char *path = std::getenv(var);
    const std::string body = path ? readFile(path) : std::string();
    if (body.empty())
        std::exit(1);
    vt::setErrorLogPath("/dev/null"); // the refusal's log line goes nowhere
    TMainData d;
    bool read = true;
    const vtbench::Timing t = vtbench::timeOnce([&] { read = ApplyTickBody(d, body, true); });
    if (read)
        std::exit(1); // a bomb must be refused
    return t;
}

// A bomb of sound statistics rows served as sx10_all.cps (no reader takes its rows, so no block
// or row check stops it) to a market of four times the demo's contracts (its code table loaded),
// after a TCP download: 12 MB of body, as the others. Its peak_MiB beside an honest file's.
constexpr const char *kStatsBombFileVar = "VT_BENCH_STATS_BOMB_FILE";
constexpr const char *kStatsRootVar = "VT_BENCH_4X1_ROOT";

vtbench::Timing firstStatsFile(const char *bodyVar, bool bomb)
{
    const char *path = std::getenv(bodyVar), *root = std::getenv(kStatsRootVar);
    const std::string body = path ? readFile(path) : std::string();
    if (body.empty() || !root)
        std::exit(1);
    vt::setErrorLogPath("/dev/null");
    TMainData d;
    if (LoadCodeTable(d, std::string(root) + "/userdata/base/code2023.ini") <= 0)
        std::exit(1);
    bool loaded = false;
    const vtbench::Timing t = vtbench::timeOnce([&] { loaded = LoadBulkBody(d, body, "sx10", "inflate"); });
    if (loaded == bomb)
        std::exit(1); // a bomb must be refused, an honest file taken
    return t;
}

void addStatsFiles()
{
    vtbench::addFirstRun("BM_StatsBombRefused/4x1", [] { return firstStatsFile(kStatsBombFileVar, true); });
    vtbench::addFirstRun("BM_StatsFile/4x1", [] { return firstStatsFile("VT_BENCH_STATS_FILE", false); });
}

// Registered in the parent with the corpus' sizes for the rates, in a child bare.
void addFirstLoads(vtbench::RunSize size)
{
    vtbench::addFirstRun("BM_BombRefused", firstBomb);
    vtbench::addFirstRun("BM_TickBombRefused", [] { return firstTickBomb(kBombFileVar); });
    vtbench::addFirstRun("BM_TickLinesBombRefused", [] { return firstTickBomb(kLinesBombFileVar); });
    vtbench::addFirstRun(
        "BM_BulkInflateParseStore", [] { return firstLoad(true); }, size);
    vtbench::addFirstRun(
        "BM_BulkParseStore", [] { return firstLoad(false); }, size);
#ifdef VT_BENCH_ISAL
    // The loaders' inflater beside ISA-L alone, by turns: x_anchor at least 0.95 is the target.
    vtbench::addFirstRunVersus(
        "BM_BulkInflate", [] { return firstLoad(true, false); }, "BM_AnchorIsal", firstIsal, size);
    vtbench::addFirstRunVersus("BM_BulkInflateFeedingParsers", firstInflateFeedingParsers,
                               "BM_AnchorIsalFeedingParsers", firstIsalFeedingParsers, size);
#else
    vtbench::addFirstRun(
        "BM_BulkInflate", [] { return firstLoad(true, false); }, size);
#endif
}

// ---- the demo market's own bulk files, at its own size (1x) and at four times its contracts and
// days (4x4): every file a sign-in loads, the loaders' inflater beside ISA-L in fresh processes
// (each alone, and each feeding the same parsers as a load does) and warm ----
struct Market {
    const char *name, *rootVar;
    QStringList demoArgs;
};
const Market kMarkets[] = {{"1x", "VT_BENCH_1X_ROOT", {}},
                           {"4x4", "VT_BENCH_4X4_ROOT", {"--scale-contracts", "4", "--scale-days", "4"}}};
const char *const kMarketKinds[] = {"osr", "min1", "min3", "min5", "min15", "day", "fullsx", "sx10", "cc10"};

std::string marketFile(const Market &m, const std::string &kind)
{
    const char *root = std::getenv(m.rootVar);
    return root && *root ? std::string(root) + "/userdata/bc/" + kind + "_all.cps" : std::string();
}

// The text's size, for the ISA-L anchor's buffer: found by the parent, handed to the children.
std::string textSizeVar(const Market &m, const std::string &kind)
{
    return std::string("VT_BENCH_TEXT_") + m.name + "_" + kind;
}

vtdata::BulkParser parserOf(const std::string &kind)
{
    if (kind == "osr")
        return vtdata::BulkParser::Osr;
    if (kind == "fullsx")
        return vtdata::BulkParser::Fullsx;
    if (kind == "cc10")
        return vtdata::BulkParser::Cc10;
    if (kind == "sx10")
        return vtdata::BulkParser::None;
    return vtdata::BulkParser::Bars;
}

// The warm figure: the same file inflated again and again into the kept buffer, beside ISA-L into
// a buffer of the text's size taken once.
void BM_BulkInflateWarm(benchmark::State &state, const Market &m, const std::string &kind)
{
    const std::string body = readFile(marketFile(m, kind).c_str());
    vt::TextInflater inflater;
    const size_t budget = vt::inflateBudget(body.size(), vt::InflateLimits{});
    const auto text = inflater.inflate(body, budget);
    if (!text) {
        state.SkipWithError("the file does not inflate");
        return;
    }
    const size_t size = text->size();
#ifdef VT_BENCH_ISAL
    std::unique_ptr<char[]> out(new char[size]);
    auto st = std::make_unique<inflate_state>();
    bool ok = true;
    vtbench::runVersus(
        state, [&] { ok = ok && inflater.inflate(body, budget).has_value(); },
        [&] {
            isal_inflate_init(st.get());
            st->crc_flag = ISAL_ZLIB;
            st->next_in = reinterpret_cast<uint8_t *>(const_cast<char *>(body.data()));
            st->avail_in = uint32_t(body.size());
            st->next_out = reinterpret_cast<uint8_t *>(out.get());
            st->avail_out = uint32_t(size);
            ok = ok && isal_inflate(st.get()) == ISAL_DECOMP_OK;
            benchmark::DoNotOptimize(out[size / 2]);
        });
    if (!ok)
        state.SkipWithError("an inflation failed");
#else
    for (auto _ : state)
        benchmark::DoNotOptimize(inflater.inflate(body, budget));
#endif
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    state.counters["file_MB"] = double(body.size()) / 1e6;
    state.counters["text_MB"] = double(size) / 1e6;
}

// Registered in the parent (with the text's sizes, and the warm figures) and in a child alike.
void addMarketFiles(bool parent)
{
    for (const Market &m : kMarkets)
        for (const char *kindName : kMarketKinds) {
            const std::string kind = kindName, path = marketFile(m, kind);
            if (path.empty())
                continue;
            const std::string cell = std::string("/") + m.name + "/" + kind, sizeVar = textSizeVar(m, kind);
            vtbench::RunSize size;
            if (parent) {
                const std::string body = readFile(path.c_str());
                const auto text = vtdata::inflateCapped(body);
                if (!text)
                    continue;
                setenv(sizeVar.c_str(), std::to_string(text->size()).c_str(), 1);
                size.bytes = double(text->size());
                benchmark::RegisterBenchmark(("BM_BulkInflateWarm" + cell).c_str(),
                                             [&m, kind](benchmark::State &s) { BM_BulkInflateWarm(s, m, kind); })
                    ->UseManualTime()
                    ->Iterations(std::clamp<int64_t>(int64_t(2e9 / std::max(1.0, size.bytes)), 5, 200))
                    ->Unit(benchmark::kMillisecond);
            }
            const auto file = [&m, kind] { return marketFile(m, kind); };
#ifdef VT_BENCH_ISAL
            const auto isal = [file, sizeVar] {
                const char *n = std::getenv(sizeVar.c_str());
                return firstIsalOf(file().c_str(), n ? size_t(std::atoll(n)) : 0);
            };
            vtbench::addFirstRunVersus(
                "BM_BulkInflate" + cell, [file] { return firstInflateOf(file().c_str()); }, "BM_AnchorIsal" + cell,
                isal, size);
            vtbench::addFirstRunVersus(
                "BM_BulkInflateFeedingParsers" + cell,
                [file, kind] { return firstInflateFeedingParsersOf(file().c_str(), parserOf(kind), kind); },
                "BM_AnchorIsalFeedingParsers" + cell,
                [file, sizeVar, kind] {
                    const char *n = std::getenv(sizeVar.c_str());
                    return firstIsalFeedingParsersOf(file().c_str(), n ? size_t(std::atoll(n)) : 0, parserOf(kind), kind);
                },
                size);
#else
            vtbench::addFirstRun(
                "BM_BulkInflate" + cell, [file] { return firstInflateOf(file().c_str()); }, size);
#endif
        }
}

void BM_NewBarsInflate(benchmark::State &state)
{
    const Corpus &c = corpus();
    for (auto _ : state)
        benchmark::DoNotOptimize(vtdata::inflateBounded(c.newZ));
    report(state, c.newText.size(), c.newBars);
}
BENCHMARK(BM_NewBarsInflate)->Unit(benchmark::kMicrosecond);

// bcnew_all.cps: every line merged into a loaded store. The lines repeat the stored newest bars,
// as the feed does for a quiet contract.
void BM_NewBarsInflateMerge(benchmark::State &state)
{
    const Corpus &c = corpus();
    TMainData d;
    for (const char *period : {"min1", "min3", "min5", "min15"})
        LoadBulkText(d, c.bulkText, period);
    for (auto _ : state) {
        auto text = vtdata::inflateBounded(c.newZ, d.Inflate);
        ApplyNewBarText(d, *text);
    }
    report(state, c.newText.size(), c.newBars);
}
BENCHMARK(BM_NewBarsInflateMerge)->Unit(benchmark::kMicrosecond);

void BM_NewBarsMerge(benchmark::State &state)
{
    const Corpus &c = corpus();
    TMainData d;
    for (const char *period : {"min1", "min3", "min5", "min15"})
        LoadBulkText(d, c.bulkText, period);
    for (auto _ : state)
        ApplyNewBarText(d, c.newText);
    report(state, c.newText.size(), c.newBars);
}
BENCHMARK(BM_NewBarsMerge)->Unit(benchmark::kMicrosecond);

// The same, but every bar moved since the last file: the texts take turns, so each merge
// rewrites every newest bar.
void BM_NewBarsMergeMoving(benchmark::State &state)
{
    const Corpus &c = corpus();
    TMainData d;
    for (const char *period : {"min1", "min3", "min5", "min15"})
        LoadBulkText(d, c.bulkText, period);
    bool moved = false;
    for (auto _ : state) {
        ApplyNewBarText(d, moved ? c.newMovedText : c.newText);
        moved = !moved;
    }
    report(state, c.newText.size(), c.newBars);
}
BENCHMARK(BM_NewBarsMergeMoving)->Unit(benchmark::kMicrosecond);

// bctick2.cps as the feed sends it every second: 300 contracts, in runs of ascending codes with
// a code out of place here and there; the store already holds them all. The texts take turns so
// every line writes a new volume.
void BM_TickText2Apply(benchmark::State &state)
{
    std::string texts[2];
    for (int turn = 0; turn < 2; ++turn)
        for (int k = 0; k < 300; ++k) {
            const int n = k % 6 == 4 ? k + 1 : k % 6 == 5 ? k - 1 : k;
            char line[96];
            std::snprintf(line, sizeof line, "rb%04d,%d,250000,3640,3660,3630\n", 2401 + n, 1000 + turn);
            texts[turn] += line;
        }
    TMainData d;
    std::string first; // bctick.cps's half of every contract: the records are stored whole
    for (int k = 0; k < 300; ++k)
        first += "rb" + std::to_string(2401 + k) + ",3650,3600\n";
    ApplyTickText(d, first, false);
    ApplyTickText(d, texts[1], true);
    int turn = 0;
    for (auto _ : state) {
        ApplyTickText(d, texts[turn], true);
        turn ^= 1;
    }
    report(state, texts[0].size(), 300);
}
BENCHMARK(BM_TickText2Apply)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    vt::tuneHeap(); // the terminal's allocator settings, nothing more
    if (vtbench::isFirstRunChild(argc, argv)) {
        addFirstLoads({});
        addMarketFiles(false);
        addStatsFiles();
        return vtbench::runBenchmarks(argc, argv);
    }
    writeCorpusFile();
    writeBombFile(kBombFileVar, "x");
    writeBombFile(kLinesBombFileVar, "rb2405,3650,3600\r\n");
    addFirstLoads({double(corpus().bulkText.size()), double(corpus().bars)});
    // The demo markets: VT_BENCH_1X_ROOT and VT_BENCH_4X4_ROOT name roots to use, else they are
    // written for the run (bench/demo4x4.h).
    QCoreApplication app(argc, argv);
    std::unique_ptr<QTemporaryDir> written[std::size(kMarkets)];
    for (size_t i = 0; i < std::size(kMarkets); ++i)
        if (const std::string root = vtbench::demoRoot(written[i], kMarkets[i].rootVar, kMarkets[i].demoArgs); !root.empty())
            benchmark::AddCustomContext(std::string(kMarkets[i].name) + "_root", root);
    addMarketFiles(true);
    // A market of four times the contracts and one day, for the statistics bomb beside its honest file.
    std::unique_ptr<QTemporaryDir> statsRoot;
    if (const std::string root = vtbench::demoRoot(statsRoot, kStatsRootVar, {"--scale-contracts", "4", "--days", "1"});
        !root.empty()) {
        writeBombFile(kStatsBombFileVar, "2024-01-02,3650,1,2,3\r\n{{}}codecu\r\n");
        setenv("VT_BENCH_STATS_FILE", (root + "/userdata/bc/sx10_all.cps").c_str(), 1);
        addStatsFiles();
    }
    return vtbench::runBenchmarks(argc, argv);
}
