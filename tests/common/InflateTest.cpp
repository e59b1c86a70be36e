#include "common/Inflate.h"
#include "platform/WorkerThread.h"
#include "tests/support/Bomb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

namespace {

TEST(Inflate, ZipBombAndGarbage)
{
    std::string bomb = vt::deflateText(std::string(size_t(8) << 20, '\0'), 9);
    EXPECT_FALSE(vt::inflateCapped(bomb, size_t(1) << 20));
    EXPECT_FALSE(vt::inflateCappedZlib(bomb, size_t(1) << 20));
    EXPECT_EQ(vt::inflateCapped(bomb)->size(), size_t(8) << 20);
    EXPECT_FALSE(vt::inflateCapped("not compressed at all"));
    EXPECT_FALSE(vt::inflateCapped(bomb.substr(0, bomb.size() / 2)));
    EXPECT_FALSE(vt::inflateCappedZlib(bomb.substr(0, bomb.size() / 2)));
    EXPECT_FALSE(vt::inflateCapped(""));
}

// A body out of proportion to its size is refused below the cap; real text and small bodies pass.
TEST(Inflate, RatioAndAbsoluteCap)
{
    vt::InflateLimits limits;
    limits.cap = size_t(8) << 20;
    limits.maxRatio = 100;
    limits.ratioFloor = size_t(64) << 10;
    std::string market;
    for (int i = 0; market.size() < (size_t(2) << 20); ++i)
        market += "2407010901," + std::to_string(3500 + i % 97) + ".0," + std::to_string(3510 + i % 89) + ".0," +
                  std::to_string(1000 + (i * 7919) % 5000) + ",0,0\r\n";
    struct Case {
        const char *name;
        std::string text;
        bool passes;
    } cases[] = {
        {"market-like text", market, true},
        {"small body beyond the ratio, within the floor", std::string(60000, 'x'), true},
        {"1000x bomb", std::string(size_t(4) << 20, 'x'), false},
        {"over the absolute cap",
         [] {
             std::string t;
             for (uint32_t i = 0; t.size() < (size_t(9) << 20); ++i)
                 t += std::to_string(i * 2654435761u) + ",";
             return t;
         }(),
         false},
    };
    for (const Case &c : cases) {
        const std::string z = vt::deflateText(c.text, 9);
        auto out = vt::inflateBounded(z, limits);
        EXPECT_EQ(out.has_value(), c.passes) << c.name << ": ratio " << c.text.size() / z.size();
        if (out) {
            EXPECT_EQ(*out, c.text) << c.name;
        }
    }
    EXPECT_EQ(vt::inflateBudget(size_t(1) << 62, limits), limits.cap) << "no overflow";
}

// The raw form (no zlib wrapper) from both inflaters: the text, bytes after the end ignored,
// a truncated stream and a stream beyond the cap refused.
TEST(Inflate, RawDeflate)
{
    const std::string text(100000, 'x');
    const std::string zlib = vt::deflateText(text, 6);
    const std::string raw = zlib.substr(2, zlib.size() - 6); // without header and Adler-32
    for (auto inflate : {&vt::inflateCapped, &vt::inflateCappedZlib}) {
        EXPECT_EQ(inflate(raw, vt::kDefaultInflateCap, vt::DeflateWrapper::Raw).value_or(""), text);
        EXPECT_EQ(inflate(raw + "junk", vt::kDefaultInflateCap, vt::DeflateWrapper::Raw).value_or(""), text);
        EXPECT_FALSE(inflate(raw.substr(0, raw.size() / 2), vt::kDefaultInflateCap, vt::DeflateWrapper::Raw));
        EXPECT_FALSE(inflate(raw, 1000, vt::DeflateWrapper::Raw));
    }
}

} // namespace

namespace {

std::string marketText(size_t bytes)
{
    std::string t;
    for (uint32_t i = 0; t.size() < bytes; ++i)
        t += "2407010901," + std::to_string(3500 + i % 97) + ".0," + std::to_string(i * 2654435761u % 100000) + "\r\n";
    return t;
}

// The kept-buffer inflater: whole or piece by piece the same text; every report a longer prefix of
// it; a body that does not inflate whole reported as nothing (whatever pieces came before).
TEST(Inflate, TextInflaterPieces)
{
    const std::string text = marketText(size_t(1) << 20);
    const std::string zlib = vt::deflateText(text, 6);
    const std::string raw = zlib.substr(2, zlib.size() - 6);
    vt::TextInflater inflater;
    struct Case {
        const char *name;
        std::string body;
        vt::DeflateWrapper wrapper;
        size_t cap;
        bool inflates;
    } cases[] = {
        {"zlib", zlib, vt::DeflateWrapper::Zlib, vt::kDefaultInflateCap, true},
        {"raw", raw, vt::DeflateWrapper::Raw, vt::kDefaultInflateCap, true},
        {"bytes after the end", zlib + "junk", vt::DeflateWrapper::Zlib, vt::kDefaultInflateCap, true},
        {"cap exactly the text", zlib, vt::DeflateWrapper::Zlib, text.size(), true},
        {"cap one byte short", zlib, vt::DeflateWrapper::Zlib, text.size() - 1, false},
        {"truncated", zlib.substr(0, zlib.size() / 2), vt::DeflateWrapper::Zlib, vt::kDefaultInflateCap, false},
        {"truncated before the checksum", zlib.substr(0, zlib.size() - 2), vt::DeflateWrapper::Zlib,
         vt::kDefaultInflateCap, false},
        {"checksum wrong", zlib.substr(0, zlib.size() - 1) + char(zlib.back() ^ 1), vt::DeflateWrapper::Zlib,
         vt::kDefaultInflateCap, false},
        {"not compressed", text.substr(0, 5000), vt::DeflateWrapper::Zlib, vt::kDefaultInflateCap, false},
    };
    for (const Case &c : cases) {
        // the last piece size ends a piece exactly where the text ends
        for (size_t piece : {size_t(0), size_t(16384), size_t(65536) + 7, text.size()}) {
            std::string seen;
            size_t reports = 0;
            vt::TextInflater::Progress progress;
            if (piece)
                progress = [&](std::string_view soFar) {
                    ASSERT_GT(soFar.size(), seen.size()) << c.name;
                    ASSERT_EQ(soFar.substr(0, seen.size()), seen) << c.name << ": an earlier part changed";
                    seen.assign(soFar);
                    ++reports;
                };
            auto out = inflater.inflate(c.body, c.cap, c.wrapper, progress, piece);
            ASSERT_EQ(out.has_value(), c.inflates) << c.name << " piece " << piece;
            // The same body arriving in slices of other sizes (a download) gives the same text.
            for (size_t slice : {size_t(1) << 10, size_t(65536) + 3, c.body.size()}) {
                if (slice == 1024 && piece != 16384)
                    continue; // small slices once: they are slow under the sanitizers
                ASSERT_TRUE(inflater.begin(c.cap, c.wrapper, {}, piece ? piece : size_t(1) << 20));
                bool fed = true;
                for (size_t at = 0; fed && at < c.body.size(); at += slice)
                    fed = inflater.feed(std::string_view(c.body).substr(at, slice));
                const auto streamed = inflater.end();
                ASSERT_EQ(streamed.has_value(), c.inflates) << c.name << " streamed in slices of " << slice;
                if (streamed) {
                    EXPECT_TRUE(*streamed == text) << c.name << " streamed in slices of " << slice;
                }
                EXPECT_EQ(vt::inflateReserved(), 0u) << c.name << ": the stream's budget given back";
            }
            if (!out)
                continue;
            EXPECT_TRUE(*out == text) << c.name << " piece " << piece;
            if (piece) {
                EXPECT_TRUE(seen == text) << c.name << ": the last report is the whole text";
                EXPECT_GE(reports, 1u);
            }
        }
    }
    EXPECT_FALSE(inflater.inflate("", vt::kDefaultInflateCap));
    // the kept buffer serves a smaller text and then a larger one
    const std::string small = "2407010901,1,2,3\r\n";
    EXPECT_EQ(inflater.inflate(vt::deflateText(small), 1 << 20).value_or(""), small);
    const std::string large = marketText(size_t(2) << 20);
    EXPECT_TRUE(inflater.inflate(vt::deflateText(large), vt::kDefaultInflateCap).value_or("") == large);
}

// A bomb is refused by its proportion while it inflates, not once its text has filled the cap:
// given whole, once its text passes a hundred times the whole body (for these 66 KB, within the
// first megabytes, whatever the cap), and a reader following the text sees no more; streamed, once
// it passes a hundred times the bytes given so far. Market text of a sound ratio passes.
TEST(Inflate, ABombIsRefusedByItsProportionWhileItInflates)
{
    const vt::InflateLimits limits; // 1 GiB cap, 100 times, 1 MiB floor
    const auto proportion = vt::InflateProportion::of(limits);
    const std::string bomb = vt::deflateText(std::string(size_t(64) << 20, '\0'), 9); // about 1,000 times
    const std::string market = marketText(size_t(8) << 20);
    const std::string marketBody = vt::deflateText(market, 9);
    vt::TextInflater inflater;

    EXPECT_FALSE(inflater.inflate(bomb, limits.cap, vt::DeflateWrapper::Zlib, {}, size_t(1) << 20, proportion));
    EXPECT_TRUE(inflater.refusedForSize());
    EXPECT_TRUE(inflater.refusedForProportion());
    EXPECT_LT(inflater.keptBytes(), size_t(8) << 20) << "the text ended within its first megabytes";

    size_t seen = 0;
    EXPECT_FALSE(inflater.inflate(
        bomb, limits.cap, vt::DeflateWrapper::Zlib, [&](std::string_view soFar) { seen = soFar.size(); },
        size_t(256) << 10, proportion));
    EXPECT_TRUE(inflater.refusedForProportion());
    EXPECT_LE(seen, 100 * bomb.size()) << "a reader following the text saw no more";

    // Streamed, the proportion counts the bytes read so far.
    ASSERT_TRUE(inflater.begin(limits.cap, vt::DeflateWrapper::Zlib, {}, size_t(1) << 20, proportion));
    bool fed = true;
    size_t pieces = 0;
    for (size_t at = 0; fed && at < bomb.size(); at += 4096, ++pieces)
        fed = inflater.feed(std::string_view(bomb).substr(at, 4096));
    EXPECT_FALSE(inflater.end());
    EXPECT_TRUE(inflater.refusedForProportion());
    EXPECT_LT(pieces, bomb.size() / 4096) << "the rest of the body need not be fed";

    EXPECT_FALSE(vt::inflateBounded(bomb, limits));
    EXPECT_TRUE(
        inflater.inflate(marketBody, limits.cap, vt::DeflateWrapper::Zlib, {}, size_t(1) << 20, proportion).value_or("") ==
        market);
    EXPECT_FALSE(inflater.refusedForSize());
    EXPECT_TRUE(vt::inflateBounded(marketBody, limits).value_or("") == market);
    // A reply within the floor passes whatever its ratio.
    EXPECT_EQ(vt::inflateBounded(vt::deflateText(std::string(60000, 'x'), 9), limits).value_or("").size(), 60000u);
    inflater.release();
}

// A text's buffer is what the text needs, not its cap: a small reply inflated under the default
// cap of a gigabyte takes a small buffer (a cap-sized one, reserved and given back for each of
// many small replies, is what a fresh process and the sanitizers pay for), and a text larger than
// the body suggested grows its buffer and comes out whole.
TEST(Inflate, TheBufferIsWhatTheTextNeeds)
{
    vt::TextInflater inflater;
    const std::string small = marketText(size_t(20) << 10);
    EXPECT_TRUE(inflater.inflate(vt::deflateText(small), vt::kDefaultInflateCap).value_or("") == small);
    EXPECT_LE(inflater.keptBytes(), size_t(1) << 20);
    // 40 MB of text from some 100 KB (about 400 times: beyond the first guess many times over)
    const std::string runs = [] {
        std::string t;
        for (int i = 0; t.size() < (size_t(40) << 20); ++i)
            t += std::string(size_t(4096), char('a' + i % 26));
        return t;
    }();
    EXPECT_TRUE(inflater.inflate(vt::deflateText(runs, 9), vt::kDefaultInflateCap).value_or("") == runs);
    EXPECT_GE(inflater.keptBytes(), runs.size());
    EXPECT_LT(inflater.keptBytes(), size_t(256) << 20);
    // and the kept buffer serves a small text again
    EXPECT_TRUE(inflater.inflate(vt::deflateText(small), vt::kDefaultInflateCap).value_or("") == small);
    inflater.release();
}

// The copy-out inflations give the thread's buffer back once the text is copied: a long-lived
// thread that inflated one reply holds no buffer afterwards. The kept-buffer inflater keeps its
// buffer until asked, and inflates as before after giving it back.
TEST(Inflate, CopyOutGivesTheThreadsBufferBack)
{
    const std::string text = marketText(size_t(1) << 20);
    const std::string body = vt::deflateText(text);
    vt::TextInflater &own = vt::threadTextInflater();
    struct Case {
        const char *name;
        std::function<bool()> inflate;
    } cases[] = {
        {"inflateCapped", [&] { return vt::inflateCapped(body).value_or("") == text; }},
        {"inflateBounded", [&] { return vt::inflateBounded(body).value_or("") == text; }},
        {"inflateLines", [&] { return vt::inflateLines(body, {}, 4096).value_or("") == text; }},
        {"inflateCapped, damaged", [&] { return !vt::inflateCapped(body.substr(0, body.size() / 2)); }},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(own.inflate(body, vt::kDefaultInflateCap)) << c.name;
        ASSERT_GT(own.keptBytes(), text.size()) << c.name << ": the thread's loads keep their buffer";
        EXPECT_TRUE(c.inflate()) << c.name;
        EXPECT_EQ(own.keptBytes(), 0u) << c.name << ": the buffer is given back";
    }
    ASSERT_TRUE(own.inflate(body, vt::kDefaultInflateCap));
    own.release();
    EXPECT_EQ(own.keptBytes(), 0u);
    EXPECT_TRUE(own.inflate(body, vt::kDefaultInflateCap).value_or("") == text) << "a new buffer after release";
    own.release();
}

} // namespace

namespace {

// Replies inflating at the same time share one budget: the second waits for the first, a stopped
// worker stops waiting, and a cap beyond the whole budget is refused at once.
TEST(Inflate, RepliesInflatingAtOnceShareOneBudget)
{
    const size_t total = size_t(8) << 20;
    vt::setInflateTotal(total);
    const std::string body = vt::deflateText(std::string(size_t(1) << 20, 'a'));

    EXPECT_FALSE(vt::inflateCapped(body, total + 1)) << "a cap beyond the whole budget";
    EXPECT_TRUE(vt::inflateCapped(body, total)) << "the whole budget, alone";

    // The first holds three quarters while its reader is inside the progress report.
    std::atomic<bool> holding{false}, release{false};
    std::thread first([&] {
        vt::TextInflater inflater;
        inflater.inflate(body, total / 4 * 3, vt::DeflateWrapper::Zlib, [&](std::string_view) {
            holding = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    });
    while (!holding)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(vt::inflateReserved(), total / 4 * 3);

    // A half does not fit beside it: a worker waiting for room ends when it is stopped.
    std::atomic<int> stoppedResult{-1};
    TWorkerThread waiter([&](TWorkerThread &) { stoppedResult = vt::inflateCapped(body, total / 2) ? 1 : 0; });
    waiter.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(stoppedResult, -1) << "waits while the first holds its share";
    waiter.TerminateAndWait();
    EXPECT_EQ(stoppedResult, 0) << "a stopped worker gives up its wait";

    // Another waits and goes on once the first is done.
    std::atomic<int> laterResult{-1};
    std::thread later([&] { laterResult = vt::inflateCapped(body, total / 2) ? 1 : 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(laterResult, -1);
    release = true;
    first.join();
    later.join();
    EXPECT_EQ(laterResult, 1);
    EXPECT_EQ(vt::inflateReserved(), 0u);
    EXPECT_LE(vt::inflateBudget(size_t(1) << 30, vt::InflateLimits{size_t(4096) << 20}), total)
        << "a larger cap per reply stays within the total";
    vt::setInflateTotal(vt::kDefaultInflateTotal);
}

// A text read by lines loses only its overlong lines: the garbage line is not in proportion, the
// good lines are kept; a bomb of one endless line still ends at the budget and its allowance.
// Lines end in CR LF, LF or CR alone: a file of CR-ended lines is no single overlong line.
TEST(Inflate, OverlongLinesAreDroppedAndTheRestKept)
{
    vt::InflateLimits limits;
    limits.ratioFloor = size_t(64) << 10;
    limits.overlongAllowance = size_t(4) << 20;
    std::string good;
    for (int i = 0; i < 2000; ++i)
        good += "rb" + std::to_string(2400 + i % 12) + "," + std::to_string(3500 + i) + ",3499\r\n";
    // the same lines with another line break
    const auto byBreak = [&](const std::string &lineBreak) {
        std::string t = good;
        for (size_t at = t.find("\r\n"); at != std::string::npos; at = t.find("\r\n", at + lineBreak.size()))
            t.replace(at, 2, lineBreak);
        return t;
    };
    const struct {
        const char *name;
        std::string text;
        bool kept;
        size_t dropped;
        size_t keptBytes;
    } rows[] = {
        {"clean file", good, true, 0, good.size()},
        {"lines ended by CR alone", byBreak("\r"), true, 0, byBreak("\r").size()},
        {"lines ended by LF alone", byBreak("\n"), true, 0, byBreak("\n").size()},
        {"a 1 MB line between CR-ended ones", byBreak("\r") + std::string(size_t(1) << 20, 'Z') + "\r" + byBreak("\r"),
         true, 1, 2 * byBreak("\r").size()},
        {"one 1 MB line in the middle", good + std::string(size_t(1) << 20, 'Z') + "\n" + good, true, 1, 2 * good.size()},
        {"a 1 MB line without an end", good + std::string(size_t(1) << 20, 'Z'), true, 1, good.size()},
        {"one endless line (a bomb)", std::string(size_t(32) << 20, 'Z'), false, 0, 0},
        {"a bomb of short lines",
         [] {
             std::string s;
             while (s.size() < (size_t(3) << 20))
                 s += "aaaaaaaaaaaaaaa\n";
             return s;
         }(),
         false, 0, 0},
    };
    for (const auto &r : rows) {
        const std::string body = vt::deflateText(r.text, 9);
        size_t dropped = 0;
        const auto text = vt::inflateLines(body, limits, 1024, &dropped);
        ASSERT_EQ(bool(text), r.kept) << r.name;
        if (!text)
            continue;
        EXPECT_EQ(dropped, r.dropped) << r.name;
        EXPECT_EQ(text->size(), r.keptBytes) << r.name;
        EXPECT_EQ(text->find('Z'), std::string::npos) << r.name;
    }
}

// A bomb read by lines (a tick file a hostile server sends) is refused by its proportion while it
// inflates, as a bulk file is, not once its text has reached the budget and its allowance for
// overlong lines: one endless line, short lines of a tick file's shape, or zeros alike.
TEST(Inflate, ABombReadByLinesIsRefusedByItsProportionWhileItInflates)
{
    const vt::InflateLimits limits; // 1 GiB cap, 100 times, 1 MiB floor, 8 MiB for overlong lines
    const struct {
        const char *name;
        std::string pattern;
    } rows[] = {
        {"one endless line", "Z"},
        {"short lines of a tick file's shape", "rb2405,3650,3600\n"},
        {"zeros", std::string(1, '\0')},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        const std::string bomb = vttest::bombBody(r.pattern, size_t(4) << 20); // 4 GiB of text and more
        size_t dropped = 0;
        vt::InflateRefusal refusal = vt::InflateRefusal::None;
        EXPECT_FALSE(vt::inflateLines(bomb, limits, 1024, &dropped, &refusal));
        EXPECT_TRUE(vt::threadTextInflater().refusedForProportion()) << "refused while it inflates";
        EXPECT_EQ(refusal, vt::InflateRefusal::Proportion);
    }
    // A sound file with a garbage line of a megabyte is still read, and a damaged body is no bomb.
    std::string good;
    for (int i = 0; i < 2000; ++i)
        good += "rb" + std::to_string(2400 + i % 12) + "," + std::to_string(3500 + i) + ",3499\n";
    const std::string garbled = good + std::string(size_t(1) << 20, 'Z') + "\n" + good;
    size_t dropped = 0;
    vt::InflateRefusal refusal = vt::InflateRefusal::Cap;
    EXPECT_EQ(vt::inflateLines(vt::deflateText(garbled, 9), limits, 1024, &dropped, &refusal).value_or(""), good + good);
    EXPECT_EQ(dropped, 1u);
    EXPECT_EQ(refusal, vt::InflateRefusal::None);
    const std::string body = vt::deflateText(good);
    EXPECT_FALSE(vt::inflateLines(body.substr(0, body.size() / 2), limits, 1024, &dropped, &refusal));
    EXPECT_EQ(refusal, vt::InflateRefusal::None) << "cut short: damaged, not refused for its size";
}

// A raw deflate stream of one last dynamic block, written bit by bit: the lengths of the
// literal/length code, the distance code and the code-length code as given (each length written
// as it stands), then the symbols (literals, 256 to end).
std::string dynamicBlock(const std::vector<int> &literal, const std::vector<int> &distance,
                         const std::vector<int> &codeLength, const std::vector<int> &symbols)
{
    std::string out;
    int used = 8;
    const auto put = [&](unsigned v, int n) { // lowest bit first
        for (int i = 0; i < n; ++i) {
            if (used == 8) {
                out += '\0';
                used = 0;
            }
            out.back() = char(uint8_t(out.back()) | (((v >> i) & 1) << used++));
        }
    };
    const auto codes = [](const std::vector<int> &lengths) { // canonical codewords
        std::vector<std::pair<unsigned, int>> c(lengths.size());
        int count[16] = {};
        for (int l : lengths)
            ++count[l];
        count[0] = 0;
        unsigned next[16] = {}, code = 0;
        for (int l = 1; l < 16; ++l)
            next[l] = code = (code + unsigned(count[l - 1])) << 1;
        for (size_t s = 0; s < lengths.size(); ++s)
            if (lengths[s])
                c[s] = {next[lengths[s]]++, lengths[s]};
        return c;
    };
    const auto putCode = [&](std::pair<unsigned, int> c) { // highest bit first
        for (int i = c.second - 1; i >= 0; --i)
            put((c.first >> i) & 1, 1);
    };
    put(1, 1); // the last block
    put(2, 2); // dynamic
    put(unsigned(literal.size() - 257), 5);
    put(unsigned(distance.size() - 1), 5);
    put(15, 4); // all nineteen code-length lengths
    static constexpr int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    for (int s : kOrder)
        put(unsigned(codeLength[size_t(s)]), 3);
    const auto lengthCodes = codes(codeLength);
    for (const std::vector<int> *lengths : {&literal, &distance})
        for (int l : *lengths)
            putCode(lengthCodes[size_t(l)]);
    const auto literalCodes = codes(literal);
    for (int s : symbols)
        putCode(literalCodes[size_t(s)]);
    return out;
}

// One answer for one stream, zlib's, whichever inflater runs: a Huffman code that leaves codewords
// unused (which the fast inflater took where the stream did not use them) is damaged unless it is
// one codeword of one bit or no distance code at all; a zlib header asking for a window beyond
// 32 KB is damaged; a body given whole within its budget is taken, whatever the ratio of its
// first bytes.
TEST(Inflate, OneAnswerWhicheverInflaterRuns)
{
    // A and 256 of one bit each; the code-length code complete (13 lengths of 4 bits, 6 of 5)
    const auto literals = [](std::initializer_list<std::pair<int, int>> lengths) {
        std::vector<int> l(257);
        for (auto [symbol, length] : lengths)
            l[size_t(symbol)] = length;
        return l;
    };
    const std::vector<int> sound = literals({{'A', 1}, {256, 1}}), lengthCode = [] {
        std::vector<int> c(19, 4);
        std::fill(c.begin() + 13, c.end(), 5);
        return c;
    }();
    std::vector<int> lengthCodeUnused = lengthCode;
    lengthCodeUnused[18] = 0; // a 5-bit codeword left unused
    const std::string text = marketText(size_t(64) << 10);
    const std::string zlibBody = vt::deflateText(text, 6);
    std::string wideWindow = zlibBody;
    wideWindow[0] = char(0x88); // a 64 KB window
    wideWindow[1] = char(31 - ((0x88 << 8) % 31));
    // 200,000 bytes from a few hundred, then 2,500 stored: within a hundred times the whole body
    const std::string frontLoaded = [] {
        std::string noise(2500, '\0');
        for (size_t i = 0; i < noise.size(); ++i)
            noise[i] = char(i * 2654435761u >> 13);
        std::string run(200000, 'x'), out(65536, '\0');
        z_stream zs{};
        deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
        zs.next_out = reinterpret_cast<Bytef *>(out.data());
        zs.avail_out = uInt(out.size());
        zs.next_in = reinterpret_cast<Bytef *>(run.data());
        zs.avail_in = uInt(run.size());
        deflate(&zs, Z_NO_FLUSH);
        deflateParams(&zs, 0, Z_DEFAULT_STRATEGY); // the noise stored
        zs.next_in = reinterpret_cast<Bytef *>(noise.data());
        zs.avail_in = uInt(noise.size());
        deflate(&zs, Z_FINISH);
        out.resize(zs.total_out);
        deflateEnd(&zs);
        return out;
    }();
    vt::InflateLimits ratio100;
    ratio100.maxRatio = 100;
    ratio100.ratioFloor = 1024;
    const struct {
        const char *name;
        std::string body;
        vt::DeflateWrapper wrapper;
        vt::InflateLimits limits;
        bool taken;
    } rows[] = {
        // clang-format off
        {"a literal code of three two-bit codewords", dynamicBlock(literals({{'A', 2}, {'B', 2}, {256, 2}}), {1, 1}, lengthCode, {'A', 256}),
         vt::DeflateWrapper::Raw, {}, false},
        {"a literal code of one two-bit codeword", dynamicBlock(literals({{256, 2}}), {1, 1}, lengthCode, {256}),
         vt::DeflateWrapper::Raw, {}, false},
        {"a distance code of three two-bit codewords", dynamicBlock(sound, {2, 2, 2}, lengthCode, {'A', 256}),
         vt::DeflateWrapper::Raw, {}, false},
        {"a code-length code with a codeword unused", dynamicBlock(sound, {1, 1}, lengthCodeUnused, {'A', 256}),
         vt::DeflateWrapper::Raw, {}, false},
        {"a literal code of one one-bit codeword", dynamicBlock(literals({{256, 1}}), {1, 1}, lengthCode, {256}),
         vt::DeflateWrapper::Raw, {}, true},
        {"a distance code of one one-bit codeword", dynamicBlock(sound, {1, 0}, lengthCode, {'A', 256}),
         vt::DeflateWrapper::Raw, {}, true},
        {"no distance code", dynamicBlock(sound, {0}, lengthCode, {'A', 256}), vt::DeflateWrapper::Raw, {}, true},
        {"a window of 64 KB", wideWindow, vt::DeflateWrapper::Zlib, {}, false},
        {"a window of 32 KB", zlibBody, vt::DeflateWrapper::Zlib, {}, true},
        {"a front-loaded body within its budget", frontLoaded, vt::DeflateWrapper::Raw, ratio100, true},
        {"the same body cut short", frontLoaded.substr(0, frontLoaded.size() - 300), vt::DeflateWrapper::Raw, ratio100,
         false},
    };
    // clang-format on
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        const auto byZlib = vt::inflateCappedZlib(r.body, vt::inflateBudget(r.body.size(), r.limits), r.wrapper);
        ASSERT_EQ(byZlib.has_value(), r.taken) << "zlib's answer";
        const auto text = vt::inflateBounded(r.body, r.limits, r.wrapper);
        EXPECT_EQ(text.has_value(), r.taken);
        if (text && byZlib) {
            EXPECT_TRUE(*text == *byZlib);
        }
        // the same answer for the body arriving a few bytes at a time
        vt::TextInflater inflater;
        for (size_t slice : {size_t(1), size_t(3), size_t(7)}) {
            ASSERT_TRUE(inflater.begin(vt::inflateBudget(r.body.size(), r.limits), r.wrapper));
            for (size_t at = 0; at < r.body.size() && inflater.feed(std::string_view(r.body).substr(at, slice)); at += slice) {
            }
            const auto streamed = inflater.end();
            EXPECT_EQ(streamed.has_value(), r.taken) << "in slices of " << slice;
            if (streamed && byZlib) {
                EXPECT_TRUE(*streamed == *byZlib) << "in slices of " << slice;
            }
        }
    }
}

} // namespace
