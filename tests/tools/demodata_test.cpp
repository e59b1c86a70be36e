// The demo data: the same bytes for the same seed, and every line of it passes the line tests.
#include "tests/support/Files.h"
#include "data/Bulkparsers.h"
#include "data/Datavalidator.h"
#include "data/Inflate.h"
#include "common/Codetable.h"
#include "common/Commfun.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "tools/demodata/Demobars.h"
#include "tools/demodata/Demodata.h"

#include <QDate>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using vttest::readFile;

// A file's pages in the page cache not yet on disk (Linux cachestat, 6.5 and later).
struct PageCacheState {
    // These are counts of pages, not bytes. A page under write-back is not on disk yet either, so
    // a file counts as stored when both are zero.
    uint64_t dirty = 0, writeback = 0;
};

// An empty result means the system gave no answer, which callers must keep apart from a count of
// zero. The descriptor stays the caller's to close.
std::optional<PageCacheState> pageCacheState(int fd)
{
#if defined(__linux__) && defined(__x86_64__)
    // The system call is made by its number, so the build needs no header that knows cachestat;
    // the guard above keeps the number to the platform it is used on.
    constexpr long kCachestat = 451;
    struct {
        uint64_t off, len; // len 0: to the file's end
    } range{0, 0};
    // The kernel fills this by position, so the order and the 64-bit width of the fields must stay
    // as they are, even for those not read here.
    struct {
        uint64_t cache, dirty, writeback, evicted, recentlyEvicted;
    } stat{};
    // The last argument is the flags word, which must be zero. A kernel without the call fails
    // here too and ends in the empty result.
    if (::syscall(kCachestat, fd, &range, &stat, 0) != 0)
        return std::nullopt;
    return PageCacheState{stat.dirty, stat.writeback};
#else
    (void)fd;
    return std::nullopt;
#endif
}

// The tests below count on the cap of 40: the summary's contracts, the lines of both tick files
// and the code table's lines are each compared with it.
demo::Options small()
{
    demo::Options opt;
    opt.maxContracts = 40;
    opt.lastDay = demo::daysFromCivil(2024, 6, 28); // runs are reproducible whatever the clock says
    opt.days = 2;
    opt.historyDays = 30;
    return opt;
}

TEST(DemoData, SameSeedSameBytes)
{
    QTemporaryDir a, b, c;
    std::string error;
    demo::Options opt = small();
    ASSERT_TRUE(demo::writeDemoData(a.path().toStdString(), opt, nullptr, &error)) << error;
    ASSERT_TRUE(demo::writeDemoData(b.path().toStdString(), opt, nullptr, &error)) << error;
    // Only the seed differs for the third root, so a difference in its tick file can come from
    // nothing else.
    opt.seed = 2;
    ASSERT_TRUE(demo::writeDemoData(c.path().toStdString(), opt, nullptr, &error)) << error;
    size_t files = 0;
    for (const auto &entry : fs::recursive_directory_iterator(a.path().toStdString())) {
        if (!entry.is_regular_file())
            continue;
        // The path relative to the first root finds the same file's counterpart under the second.
        fs::path rel = fs::relative(entry.path(), a.path().toStdString());
        EXPECT_EQ(readFile(entry.path()), readFile(fs::path(b.path().toStdString()) / rel)) << rel;
        ++files;
    }
    // Without a lower bound the loop would also pass on a nearly empty tree, having compared next
    // to nothing.
    EXPECT_GT(files, 200u);
    EXPECT_NE(readFile(a.path().toStdString() + "/userdata/bc/bctick.cps"),
              readFile(c.path().toStdString() + "/userdata/bc/bctick.cps"));
}

TEST(DemoData, EveryLinePassesItsTest)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    std::string error;
    demo::Summary summary;
    ASSERT_TRUE(demo::writeDemoData(root, small(), &summary, &error)) << error;
    EXPECT_EQ(summary.contracts, 40);
    EXPECT_LE(summary.tick2Compressed, 8192u);

    // Each row pairs a bulk file's stem with the test for its lines: "min3" is read from
    // min3_all.cps. The minute and day bars share one line format and so one test.
    struct Kind {
        const char *file;
        bool (*validator)(std::string_view);
    } kinds[] = {{"min1", ValidateBarLine},      {"min3", ValidateBarLine}, {"min5", ValidateBarLine},
                 {"min15", ValidateBarLine},     {"day", ValidateBarLine},  {"osr", ValidateOsrLine},
                 {"fullsx", ValidateFullsxLine}, {"cc10", ValidateCc10Line}};
    for (const Kind &k : kinds) {
        auto text = vtdata::inflateCapped(readFile(root + "/userdata/bc/" + k.file + "_all.cps"));
        ASSERT_TRUE(text) << k.file;
        size_t blocks = 0, lines = 0;
        vtdata::cutBlocks(*text, [&](const std::string &code, const vtdata::LineList &block) {
            ++blocks;
            for (std::string_view line : block) {
                ++lines;
                EXPECT_TRUE(k.validator(line)) << k.file << " " << code << ": " << line;
            }
        });
        EXPECT_GT(blocks, 0u) << k.file;
        // More lines than blocks means at least one contract or product has several rows, so the
        // line tests ran on more than single entries.
        EXPECT_GT(lines, blocks) << k.file;
    }
    for (const char *file : {"bctick.cps", "bctick2.cps"}) {
        auto text = vtdata::inflateCapped(readFile(root + "/userdata/bc/" + file));
        ASSERT_TRUE(text);
        // The two tick files have different line formats, and the file's name picks the test.
        bool second = std::string(file) == "bctick2.cps";
        size_t n = 0;
        vtdata::forEachLine(*text, [&](std::string_view line) {
            ++n;
            EXPECT_TRUE(second ? ValidateTick2Line(line) : ValidateTickLine(line)) << line;
        });
        EXPECT_EQ(n, 40u);
    }
    // the tick list, the snapshot, the position statistics and the code table of one contract
    std::string table = readFile(root + "/userdata/base/code2023.ini");
    // Takes the second field of the table's first line: the text after the first comma, cut at the
    // next one, so "a,b,c" gives "b". The per-contract files below are opened by this code.
    std::string code = table.substr(table.find(',') + 1);
    code = code.substr(0, code.find(','));
    vtdata::forEachLine(readFile(root + "/userdata/tick/" + code + ".txt"),
                        [&](std::string_view line) { EXPECT_TRUE(ValidateTickListLine(line)) << line; });
    std::string fb = readFile(root + "/userdata/fb/" + code + ".txt");
    // This must stop the test when the marker is missing: npos + 2 wraps round to 1, and the next
    // line would test the text from its second character.
    ASSERT_NE(fb.find("__"), std::string::npos);
    EXPECT_TRUE(ValidateSnapshotLine(fb.substr(fb.find("__") + 2))) << fb;
    vtdata::forEachLine(readFile(root + "/userdata/bc/cc10_tj.min"),
                        [&](std::string_view line) { EXPECT_TRUE(ValidatePositionStatLine(line)) << line; });
    size_t tableLines = 0;
    vtdata::forEachLine(table, [&](std::string_view line) {
        vtdata::Fields f;
        vtdata::splitFields(line, ',', f);
        EXPECT_EQ(f.count, 9) << line;
        ++tableLines;
    });
    EXPECT_EQ(tableLines, 40u);
    // trading days are weekdays; the day session's bars carry the trading day's date
    vtdata::forEachLine(readFile(root + "/userdata/day/" + code + ".min"), [&](std::string_view line) {
        // Qt reads a two-digit year as 19xx, so "240628" becomes 1924 and the hundred years bring
        // it to 2024. The weekday depends on it: 28 June is a Saturday in 1924 and a Friday in
        // 2024.
        QDate date = QDate::fromString(QString::fromLatin1(line.substr(0, 6).data(), 6), "yyMMdd").addYears(100);
        EXPECT_LE(date.dayOfWeek(), 5) << line;
        EXPECT_EQ(line.substr(6, 4), "1500");
    });
    vtdata::forEachLine(readFile(root + "/userdata/min1/" + code + ".min"), [&](std::string_view line) {
        QDate date = QDate::fromString(QString::fromLatin1(line.substr(0, 6).data(), 6), "yyMMdd").addYears(100);
        // Times are four digits with leading zeros, so comparing them as text orders them as
        // times. Bars outside the day session are not held to weekdays.
        if (line.substr(6, 4) >= "0900" && line.substr(6, 4) <= "1500") {
            EXPECT_LE(date.dayOfWeek(), 5) << line;
        }
    });
    EXPECT_TRUE(fs::exists(root + "/cfg/block.ini"));
    EXPECT_TRUE(fs::exists(root + "/userdata/ylzc.min"));
    EXPECT_TRUE(fs::exists(root + "/userdata/osr/new_k.cps"));
    EXPECT_TRUE(fs::exists(root + "/userdata/bc/bcnew_all.cps"));
}

// Runs the demo generator into `root` for a market of `contracts` contracts, `days` live days and
// `history` days before them; fails the test when it does not end well.
void generateMarket(const QString &root, int contracts, int days, int history)
{
    // The assertions below return from this function only, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    QProcess gen;
    gen.start(VT_DEMODATA_EXE, {"--out", root, "--contracts", QString::number(contracts), "--days",
                                QString::number(days), "--history", QString::number(history), "--end", "2024-06-28"});
    ASSERT_TRUE(gen.waitForFinished(60000));
    ASSERT_EQ(gen.exitCode(), 0) << gen.readAllStandardError().toStdString();
}

TEST(ToolPrograms, GenerateAndServe)
{
    QTemporaryDir dir;
    const QString root = dir.path() + "/root";
    ASSERT_NO_FATAL_FAILURE(generateMarket(root, 10, 1, 10));

    QProcess server;
    server.start(VT_DATASERVER_EXE, {"--root", root, "--http-port", "0", "--tcp-port", "0", "--udp-port", "0"});
    // The first output shows that the server is up; terminating it earlier could hit a process
    // still starting.
    ASSERT_TRUE(server.waitForReadyRead(20000));
    const QString banner = QString::fromLocal8Bit(server.readLine());
    EXPECT_TRUE(banner.contains(" http ")) << banner.toStdString();
    EXPECT_TRUE(banner.contains(" udp ")) << banner.toStdString();
    server.terminate();
    EXPECT_TRUE(server.waitForFinished(10000));

    // One command line has an option without its value, the other a month 13; both must end with
    // exit code 2, where a good run gives 0.
    for (const QStringList &args : {QStringList{"--days"}, QStringList{"--out", root, "--end", "2024-13-01"}}) {
        QProcess bad;
        bad.start(VT_DEMODATA_EXE, args);
        ASSERT_TRUE(bad.waitForFinished(10000));
        EXPECT_EQ(bad.exitCode(), 2) << args.join(' ').toStdString();
    }
}

// The generator's files are on disk when it ends, not dirty in the page cache: the terminal a
// tour starts right after would sign in while the system writes them back.
TEST(ToolPrograms, GeneratedFilesAreOnDiskWhenTheGeneratorEnds)
{
    QTemporaryDir dir;
    const QString root = dir.path() + "/root";
    ASSERT_NO_FATAL_FAILURE(generateMarket(root, 40, 2, 30));
    for (const char *file : {"userdata/bc/min1_all.cps", "userdata/bc/day_all.cps", "userdb.sqlite"}) {
        SCOPED_TRACE(file);
        const int fd = ::open((root + "/" + file).toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // The query needs the open descriptor, and closing it right after keeps it from leaking
        // when the skip or a failure leaves the test.
        const std::optional<PageCacheState> state = pageCacheState(fd);
        ::close(fd);
        // The skip returns from the whole test, so the remaining files are not tried either.
        if (!state)
            GTEST_SKIP() << "the system does not tell a file's dirty pages (cachestat)";
        // Pages already dropped from the cache do not disturb this, since only clean pages can be
        // dropped.
        EXPECT_EQ(state->dirty + state->writeback, 0u)
            << state->dirty << " dirty, " << state->writeback << " under write-back";
    }
}

TEST(DemoData, CalendarEndsOnTheTradingDayBeforeToday)
{
    const int64_t today = demo::localToday();
    const int64_t last = demo::defaultLastDay();
    EXPECT_LT(last, today);
    // The widest gap is on a Monday, when the last trading day is the Friday three days before; on
    // a Sunday it is two.
    EXPECT_GE(last, today - 3); // over a weekend at most
    EXPECT_TRUE(demo::weekday(last));
    const int64_t saturday = demo::daysFromCivil(2024, 6, 29);
    // Asked for two days up to Saturday 29 June, the calendar gives Thursday and Friday, oldest
    // first: an end day without trading is passed over, not counted.
    EXPECT_EQ(demo::tradingDays(2, saturday), (std::vector<int64_t>{saturday - 2, saturday - 1}));
}

// The panorama's pages of a fresh install: eight named pages whose every key names a contract
// of the demo's code table, each on a grid that holds it; a page the user named stays as it was.
TEST(DemoData, SettingsHoldEightPanoramaPagesOfListedProducts)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/root", cfg = root + "/cfg";
    demo::Options opt = small();
    opt.maxContracts = 0; // every product, as the terminal's own run writes them
    opt.days = 1;
    opt.historyDays = 1;
    std::string error;
    ASSERT_TRUE(demo::writeDemoData(root, opt, nullptr, &error)) << error;
    TCodeTable table;
    ASSERT_GT(LoadCodeTable(table, root + "/userdata/base/code2023.ini"), 0);

    // The user's own second page, written before the settings.
    vt::IniFile own(QString::fromStdString(cfg + "/page_qjt.ini"));
    // The ini file holds names as GBK bytes, so the text is converted here and again for the
    // comparison below.
    own.setValue("page_qjt_002", "pageName", vt::utf16ToGbk(QStringLiteral("我的")));
    own.setValue("page_qjt_002", "code0", "zz");
    ASSERT_TRUE(own.save());
    ASSERT_TRUE(demo::writeTerminalSettings(cfg, &error, opt)) << error;

    // A fresh object loads what is on disk, not the values still held by the one that wrote the
    // user's page.
    vt::IniFile pages(QString::fromStdString(cfg + "/page_qjt.ini"));
    ASSERT_TRUE(pages.load());
    EXPECT_EQ(pages.value("page_qjt_002", "pageName"), vt::utf16ToGbk(QStringLiteral("我的")));
    EXPECT_EQ(pages.value("page_qjt_002", "code0"), "zz");
    EXPECT_FALSE(pages.hasKey("page_qjt_002", "numRows")) << "the user's page gets no key of the demo's";

    const std::vector<demo::PanoramaPage> expected = demo::panoramaPages(opt);
    ASSERT_EQ(expected.size(), 8u);
    EXPECT_EQ(expected[0].keys.size(), 28u) << "the first page fills the whole 4 x 7 grid";
    for (int n = 1; n <= 8; ++n) {
        if (n == 2)
            continue;
        const std::string section = "page_qjt_00" + std::to_string(n);
        // Sections count from 1 and the vector from 0, so page_qjt_003 is compared with
        // expected[2].
        const demo::PanoramaPage &page = expected[size_t(n - 1)];
        const QString name = vt::gbkToUtf16(pages.value(section, "pageName"));
        EXPECT_EQ(name, QString::fromStdString(page.name)) << section;
        // The size counts UTF-16 units, so a Chinese character is one here, though it takes two
        // bytes in the file.
        EXPECT_TRUE(name.size() >= 2 && name.size() <= 7) << section << " is named as the rename rule allows";
        const int rows = std::stoi(pages.value(section, "numRows")), cols = std::stoi(pages.value(section, "numCols"));
        int keys = 0;
        for (int i = 0; i < 28; ++i) {
            const std::string key = pages.value(section, "code" + std::to_string(i));
            if (key.empty())
                continue;
            ++keys;
            // A gap fails here: with code0 and code2 filled but code1 empty, i is 2 while keys - 1
            // is 1.
            EXPECT_EQ(i, keys - 1) << section << ": keys fill the first cells";
            // The lookup takes two characters: a one-letter key gets a "2" added, so "m" becomes
            // "m2", while a two-letter key such as "cu" is cut back to itself.
            const std::string probe = (key + "2").substr(0, 2);
            EXPECT_FALSE(LookupText(table.MainCodeByProduct, probe).empty()) << section << " key " << key;
        }
        EXPECT_GT(keys, 3) << section;
        EXPECT_EQ(keys, int(page.keys.size())) << section;
        EXPECT_GE(rows * cols, keys) << section << " holds its products";
        EXPECT_LE(rows * cols, 28) << section;
        // Together with the check that the grid holds the keys, this fixes the row count: 15 keys
        // in 7 columns need 3 rows, as 21 cells hold them and 14 do not; a fourth row would fail.
        EXPECT_LT((rows - 1) * cols, keys) << section << ": no row stays empty";
    }

    // A first watch list of products the market has; a list the user filled is kept.
    vt::IniFile watch(QString::fromStdString(cfg + "/zx.ini"));
    ASSERT_TRUE(watch.load());
    const std::string listed = watch.value("zx_01", "code");
    ASSERT_FALSE(listed.empty());
    // Unlike the page keys, the watch list's keys are looked up as they stand, so they must
    // already have the form of the table's keys.
    for (const std::string &key : SplitCommaList(listed))
        EXPECT_FALSE(LookupText(table.MainCodeByProduct, key).empty()) << "watched " << key;
    watch.setValue("zx_01", "code", "zz");
    ASSERT_TRUE(watch.save());
    ASSERT_TRUE(demo::writeTerminalSettings(cfg, &error, opt)) << error;
    // The object still holds the "zz" set above, so it is loaded again to check what the second
    // run left on disk.
    ASSERT_TRUE(watch.load());
    EXPECT_EQ(watch.value("zx_01", "code"), "zz");
}

} // namespace
