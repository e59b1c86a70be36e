/*
 * Checks how contract-code text becomes a table and how a downloaded copy of it reaches the disk.
 * The CodeTable tests hand text straight to ParseCodeTable and look into the resulting maps and
 * lists. The CodeTableFiles tests go the whole way: a lambda stands for the network,
 * DownloadCodeTable or SaveCodeTableReply filters the reply and writes CodeTableFile, and
 * LoadCodeTable reads it back. Those paths and userdata/error.log are relative, so each such test
 * runs with a temporary folder as its working folder, and that folder is shared process state.
 */
#include "common/Codetable.h"
#include "common/Commfun.h"

#include "platform/Gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {
// The path starts from VT_SOURCE_DIR, so the fixture is found whatever the working folder is at
// that moment.
std::string fixture(const char *name)
{
    return ReadTextFile(std::string(VT_SOURCE_DIR) + "/tests/common/fixtures/" + name);
}

// n well-formed lines of one product each.
std::string replyOfLines(int n, const char *weight = "1")
{
    std::string t;
    for (int i = 0; i < n; ++i)
        t += "sc,p" + std::to_string(i) + "2409,name,py,10,0,0.1,1500," + weight + "\r\n";
    return t;
}

// Gives each test an empty working folder of its own, so that the relative paths in the code under
// test never touch real data and no test sees the files of another.
class CodeTableFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Taken before the switch, since TearDown has to go back to it.
        oldCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        // WriteFileMapped makes no folders, so the tests that plant a saved table with it need
        // this one to exist.
        QDir().mkpath("userdata/base");
    }
    // Leaves the folder before dir is destroyed with the fixture object; some platforms refuse to
    // delete a folder that is still the current one.
    void TearDown() override { QDir::setCurrent(oldCwd); }
    QTemporaryDir dir;
    QString oldCwd;
};
} // namespace

TEST(CodeTable, FixtureFile)
{
    // Starts at a value no count can have, so the 0 expected below proves that the parser wrote
    // it.
    int bad = -1;
    const TCodeTable t = ParseCodeTable(fixture("code2023.ini"), &bad);
    // The 8-field line and the blank line are passed over without being counted: bad is for lines
    // whose fields are there but whose numbers do not parse.
    EXPECT_EQ(bad, 0);
    // 9, 9 + 3 extra fields and a 3-decimal line are taken; the 8-field line and the blank are not.
    EXPECT_EQ(t.ContractCodeList,
              (TTextList{"rb2410", "rb2501", "CF405", "a2409", "i2409", "sc2409", "si2409", "au2412", "zz2409", "cu2409"}));
    EXPECT_EQ(t.ContractCount, 10);
    EXPECT_EQ(t.ContractCodeByNumber, t.ContractCodeList);
    // The code carries a one-digit year, so "405" is widened to "2405", and the display name is
    // built from the widened month. A four-digit month such as "2410" stays as it is.
    EXPECT_EQ(LookupText(t.MonthByCode, "CF405"), "2405");
    EXPECT_EQ(LookupText(t.DisplayNameByCode, "CF405"), vt::gbk("棉花2405"));
    EXPECT_EQ(LookupText(t.MonthByCode, "rb2410"), "2410");
    EXPECT_EQ(LookupText(t.NameByCode, "rb2410"), vt::gbk("螺纹"));
    EXPECT_EQ(LookupText(t.PinyinByCode, "rb2410"), "lw");
    EXPECT_EQ(LookupText(t.SessionKeyByCode, "sc2409"), "0230");
    EXPECT_EQ(LookupText(t.ExchangeNameByCode, "sc2409"), vt::gbk("上能源"));
    EXPECT_EQ(LookupText(t.ExchangeNameByCode, "si2409"), vt::gbk("广期所"));
    EXPECT_EQ(LookupText(t.ExchangeNameByCode, "zz2409"), "");
    // LookupText gives "" both for a missing key and for an empty value, so count is needed here:
    // an unknown exchange still gets an entry, while the price format of the same contract below
    // gets none.
    EXPECT_TRUE(t.ExchangeNameByCode.count("zz2409"));
    EXPECT_EQ(LookupText(t.PriceFormatByCode, "rb2410"), "0");
    EXPECT_EQ(LookupText(t.PriceFormatByCode, "i2409"), "0.0");
    EXPECT_EQ(LookupText(t.PriceFormatByCode, "au2412"), "0.00");
    EXPECT_FALSE(t.PriceFormatByCode.count("zz2409"));
    EXPECT_DOUBLE_EQ(LookupNumber(t.MultiplierByCode, "i2409"), 100);
    EXPECT_DOUBLE_EQ(LookupNumber(t.MarginRatioByCode, "i2409"), 0.11);
    EXPECT_DOUBLE_EQ(LookupNumber(t.IndexWeightByCode, "au2412"), 0.002);
    // Products: one-letter products keep the first year digit; the later line of a product wins.
    EXPECT_EQ(LookupText(t.MainCodeByProduct, "a2"), "a2409");
    EXPECT_EQ(LookupText(t.MainCodeByProduct, "rb"), "rb2501");
    EXPECT_DOUBLE_EQ(LookupNumber(t.IndexWeightByProduct, "rb"), 1.6);
    EXPECT_EQ(LookupText(t.MainCodeByProduct, "CF"), "CF405");
    // Upper-case letters sort before lower-case ones in byte order, so CF405 comes first although
    // it is third in the file.
    EXPECT_EQ(t.ContractCodeSet.begin()->first, "CF405"); // walked in key order
}

TEST(CodeTable, SameCodeTwiceAndMalformedNumbers)
{
    const std::string text = "sc,rb2410,A,a,10,0,0.1,2300,1\n"
                             "sc,rb2410,B,b,20,2,0.2,2300,2\n"
                             "sc,hc2410,C,c,x10,0,0.1,2300,1\n" // bad multiplier: skipped whole
                             "sc,ag2412,D,d,15,0,0.1,2300,\n";  // empty weight: skipped
    int bad = 0;
    const TCodeTable t = ParseCodeTable(text, &bad);
    // The two are "x10" and the empty weight. Both lines have all nine fields, which is why they
    // count as malformed.
    EXPECT_EQ(bad, 2);
    // The list and ContractCount keep one entry per accepted line, duplicates included, while the
    // maps keep one per code with the later line's values. The list size is therefore not the
    // number of distinct codes.
    EXPECT_EQ(t.ContractCodeList, (TTextList{"rb2410", "rb2410"}));
    EXPECT_EQ(t.ContractCount, 2);
    EXPECT_EQ(LookupText(t.NameByCode, "rb2410"), "B");
    EXPECT_DOUBLE_EQ(LookupNumber(t.MultiplierByCode, "rb2410"), 20);
    // Asked with count because an empty name would look the same through LookupText. A rejected
    // line must leave no key behind in the maps.
    EXPECT_FALSE(t.NameByCode.count("hc2410"));
    EXPECT_FALSE(t.NameByCode.count("ag2412"));
}

TEST(CodeTable, ByNumberHoldsEveryContract)
{
    const TCodeTable t = ParseCodeTable(replyOfLines(150));
    ASSERT_EQ(t.ContractCodeByNumber.size(), 150u);
    // Numbers start at 0, so the 150th line, "p149" followed by "2409", sits at index 149.
    EXPECT_EQ(t.ContractCodeByNumber[149], "p1492409");
}

TEST(CodeTable, LookupsNeverInsert)
{
    const TCodeTable t = ParseCodeTable(replyOfLines(2));
    EXPECT_EQ(LookupText(t.NameByCode, "nope"), "");
    EXPECT_EQ(LookupNumber(t.IndexWeightByCode, "nope", -1), -1);
    // Still the two parsed lines. A lookup that inserted would make "nope" pass later count checks
    // as a known contract.
    EXPECT_EQ(t.NameByCode.size(), 2u);
}

TEST(CodeTable, ThreeDigitMonthAndOtherDigits)
{
    const TCodeTable t = ParseCodeTable("zc,CF405,n,p,1,0,0.1,1,1\nzc,X12,n,p,1,0,0.1,1,1\n");
    EXPECT_EQ(LookupText(t.MonthByCode, "CF405"), "2405");
    // Two digits are not widened; they come back as they stand in the code.
    EXPECT_EQ(LookupText(t.MonthByCode, "X12"), "12");
}

TEST_F(CodeTableFiles, DownloadWritesOnlyRepliesOfMoreThan30Lines)
{
    // The weight 7 makes the old copy differ from any reply below, so an unwanted write would show
    // in the comparison.
    const std::string old = replyOfLines(40, "7");
    WriteFileMapped(CodeTableFile, old);
    // The limit is strict: 30 lines are refused and leave the file alone, 31 are saved.
    EXPECT_FALSE(DownloadCodeTable([] { return replyOfLines(30); }));
    EXPECT_EQ(ReadTextFile(CodeTableFile), old);
    const std::string fresh = replyOfLines(31);
    EXPECT_TRUE(DownloadCodeTable([&] { return fresh; }));
    EXPECT_EQ(ReadTextFile(CodeTableFile), fresh);
}

// The first start in a folder of its own: no userdata/ yet. The download makes the folders it is
// saved in, and the table loads from there.
TEST_F(CodeTableFiles, AFirstDownloadMakesItsFolders)
{
    // Undoes the mkpath of SetUp to get back to a bare folder.
    ASSERT_TRUE(QDir("userdata").removeRecursively());
    const std::string fresh = replyOfLines(31);
    EXPECT_TRUE(DownloadCodeTable([&] { return fresh; }));
    EXPECT_EQ(ReadTextFile(CodeTableFile), fresh);
    TCodeTable t;
    EXPECT_EQ(LoadCodeTable(t), 31);
}

// A symbolic link planted where the downloaded table is saved (to a file outside the data
// folder): the download takes the link's place and never writes through it. A settings file
// linked elsewhere is still written where its link points.
TEST_F(CodeTableFiles, ADownloadReplacesALinkAtItsPlaceInsteadOfWritingThroughIt)
{
    // A second temporary folder, so that the link leads out of the working folder.
    QTemporaryDir outside;
    const std::string victim = outside.filePath("victim.txt").toStdString();
    const std::string theirs = "not a code table\n";
    {
        QFile f(QString::fromStdString(victim));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(theirs.data(), qint64(theirs.size()));
    }
    const QString table = QString::fromUtf8(CodeTableFile.data(), qsizetype(CodeTableFile.size()));
    ASSERT_TRUE(QFile::link(QString::fromStdString(victim), table));
    const std::string fresh = replyOfLines(31);
    EXPECT_TRUE(DownloadCodeTable([&] { return fresh; }));
    EXPECT_EQ(ReadTextFile(victim), theirs) << "the file the link pointed at is left as it was";
    EXPECT_FALSE(QFileInfo(table).isSymLink()) << "the link is replaced by the file";
    EXPECT_EQ(ReadTextFile(CodeTableFile), fresh);
    // The replaced link is not passed over in silence: the log names both the table's path and the
    // target.
    const std::string log = ReadTextFile("userdata/error.log");
    EXPECT_NE(log.find(std::string(CodeTableFile) + ": a symbolic link to " + victim), std::string::npos) << log;

    // A dangling link likewise.
    QFile::remove(table);
    ASSERT_TRUE(QFile::link(outside.filePath("absent.txt"), table));
    EXPECT_TRUE(DownloadCodeTable([&] { return fresh; }));
    // Writing through a dangling link would create its target, so the missing file shows that the
    // link was not followed.
    EXPECT_FALSE(QFile::exists(outside.filePath("absent.txt")));
    EXPECT_EQ(ReadTextFile(CodeTableFile), fresh);

    // Settings keep following links.
    const std::string settings = outside.filePath("settings.ini").toStdString();
    {
        QFile f(QString::fromStdString(settings));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(QString::fromStdString(settings), "userdata/linked.ini"));
    // WriteFileMapped goes through the link, unlike the download: the link survives and the text
    // lands in its target.
    WriteFileMapped("userdata/linked.ini", "[a]\r\nb=1\r\n");
    EXPECT_TRUE(QFileInfo("userdata/linked.ini").isSymLink());
    EXPECT_EQ(ReadTextFile(settings), "[a]\r\nb=1\r\n");
}

TEST_F(CodeTableFiles, FailedOrDamagedDownloadKeepsSavedCopy)
{
    const std::string old = replyOfLines(40, "7");
    WriteFileMapped(CodeTableFile, old);
    // The return type is spelled out because a body that only throws would be deduced as void. The
    // exception must end as a plain false and not reach the caller.
    EXPECT_FALSE(DownloadCodeTable([]() -> std::string { throw std::runtime_error("connection refused"); }));
    EXPECT_FALSE(DownloadCodeTable([] { return std::string(); }));
    // Enough lines, but each one fails on its weight, so none count towards the limit.
    EXPECT_FALSE(DownloadCodeTable([] { return replyOfLines(40, "x"); })); // weights not numbers
    EXPECT_EQ(ReadTextFile(CodeTableFile), old);
}

// A reply past the ceiling on contracts is refused whole, with a log line, and the saved table
// kept; the ceiling itself and anything under it are saved as before.
TEST_F(CodeTableFiles, RepliesPastTheCeilingAreRefusedAndTheSavedTableKept)
{
    const std::string old = replyOfLines(40, "7");
    const struct {
        const char *name;
        int lines, ceiling;
        bool saved;
    } rows[] = {
        {"under the ceiling", 99, 100, true},
        {"exactly the ceiling", 100, 100, true},
        {"one past the ceiling", 101, 100, false},
        {"far past the default ceiling", kDefaultMaxContracts * 5, kDefaultMaxContracts, false},
    };
    for (const auto &r : rows) {
        // Each row starts from the old copy again, because a row that saves has replaced it.
        WriteFileMapped(CodeTableFile, old);
        // Without this a refusal logged by an earlier row could be found again and satisfy a later
        // one.
        QFile::remove("userdata/error.log");
        const std::string reply = replyOfLines(r.lines);
        EXPECT_EQ(SaveCodeTableReply(reply, CodeTableFile, r.ceiling), r.saved) << r.name;
        EXPECT_EQ(ReadTextFile(CodeTableFile), r.saved ? reply : old) << r.name;
        const std::string log = ReadTextFile("userdata/error.log");
        // Compares two booleans: the refusal line must be there exactly when the reply was not
        // saved.
        EXPECT_EQ(log.find("code table refused: more than " + std::to_string(r.ceiling) + " contracts") != std::string::npos, !r.saved)
            << r.name << ": " << log;
    }
    int taken = 0;
    EXPECT_EQ(CodeTableCopyText(replyOfLines(101), &taken, 100), "");
    // A refusal for the ceiling is told from a reply with no good lines by -1 in the count, since
    // the returned text is empty here as well.
    EXPECT_EQ(taken, -1);
}

// A saved copy past the ceiling (written by hand, or before the ceiling) gives its first contracts.
TEST_F(CodeTableFiles, ASavedCopyPastTheCeilingLoadsItsFirstContracts)
{
    WriteFileMapped(CodeTableFile, replyOfLines(150));
    TCodeTable t;
    // Of p0 to p149 the first 100 are kept, so the last is p99, p100 has no entry, and the log
    // reports the other 50. Loading cuts at the ceiling where saving refuses the whole reply.
    EXPECT_EQ(LoadCodeTable(t, CodeTableFile, 100), 100);
    EXPECT_EQ(t.ContractCodeList.back(), "p992409");
    EXPECT_EQ(LookupText(t.NameByCode, "p1002409"), "");
    EXPECT_NE(ReadTextFile("userdata/error.log").find(std::string(CodeTableFile) + ": 50 contracts past the ceiling of 100 skipped"),
              std::string::npos);
    // A malformed line is counted in a line that names the file it was found in.
    QFile::remove("userdata/error.log");
    WriteFileMapped(CodeTableFile, replyOfLines(40) + "sc,rb2410,n,p,ten,0,0.1,1,1\r\n");
    EXPECT_EQ(LoadCodeTable(t), 40);
    EXPECT_NE(ReadTextFile("userdata/error.log").find(std::string(CodeTableFile) + ": 1 malformed lines skipped"), std::string::npos)
        << ReadTextFile("userdata/error.log");
    // The 100 passed to the load above held for that call alone.
    EXPECT_EQ(CodeTableCeiling(), kDefaultMaxContracts);
}

TEST_F(CodeTableFiles, CopyHoldsOnlyTheLinesThatParsed)
{
    const std::string good = replyOfLines(31);
    // Moves from the middle to just past the next line end, so the bad lines go in between two
    // whole lines and split neither.
    const size_t half = good.find("\r\n", good.size() / 2) + 2;
    // The length 35 is needed for the line with a zero byte: built from the bare literal, the
    // string would end at that byte.
    const std::string reply = "sc,fake2409,n,p,10,0,0.1,1500,notanumber\r\n" + good.substr(0, half) +
                              std::string("sc,nul2409,n\0me,p,10,0,0.1,1500,1\r\n", 35) + "short,line\r\n\r\n" +
                              "<html>\r\n" + good.substr(half);
    ASSERT_TRUE(DownloadCodeTable([&] { return reply; }));
    // Equal byte for byte: the good lines keep their order and CR LF, and nothing of the five
    // inserted lines remains.
    EXPECT_EQ(ReadTextFile(CodeTableFile), good);
    TCodeTable t;
    EXPECT_EQ(LoadCodeTable(t), 31);

    // 30 good lines among many bad ones are too few to replace the copy.
    std::string mostlyBad = replyOfLines(30);
    for (int i = 0; i < 40; ++i)
        mostlyBad += "garbage line " + std::to_string(i) + "\r\n";
    // The reply has 70 lines, but the limit is applied to the 30 that parsed.
    EXPECT_FALSE(DownloadCodeTable([&] { return mostlyBad; }));
    EXPECT_EQ(ReadTextFile(CodeTableFile), good);
}

TEST_F(CodeTableFiles, LoadReadsWhereDownloadWroteAndReloadDoesNotDuplicate)
{
    ASSERT_TRUE(DownloadCodeTable([] { return replyOfLines(35); }));
    TCodeTable t;
    EXPECT_EQ(LoadCodeTable(t), 35);
    EXPECT_EQ(LoadCodeTable(t), 35);
    // Loading twice into one table starts afresh each time; appending would give 70.
    EXPECT_EQ(t.ContractCodeList.size(), 35u);
    EXPECT_EQ(t.ContractCodeByNumber.size(), 35u);
}

TEST_F(CodeTableFiles, MissingFileGivesEmptyTable)
{
    TCodeTable t;
    // A stale count is planted to show that a load which finds no file still clears the table.
    t.ContractCount = 5;
    EXPECT_EQ(LoadCodeTable(t, "userdata/base/none.ini"), 0);
    EXPECT_EQ(t.ContractCount, 0);
    EXPECT_TRUE(t.ContractCodeList.empty());
}

TEST(CodeTable, Url)
{
    EXPECT_EQ(CodeTableUrl("files.example"), "http://files.example/userdata/base/code2023.ini");
}
