#include "common/Commfun.h"
#include "common/Indicators.h"
#include "common/Watchlist.h"

#include "platform/AppPaths.h"
#include "platform/Gbk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(Indicators, NameToTypeRows)
{
    const struct {
        const char *name;
        int type;
    } rows[] = {{"itBDFX", 9},  {"itBOLL", 10}, {"itEXHY", 17}, {"itKMA", 0},  {"itkma", 18},
                {"itKMA ", 18}, {"", 18},       {"未知", 18},   {"itZJ_S", 15}};
    for (const auto &r : rows)
        EXPECT_EQ(IndicatorNameToType(r.name), r.type) << '"' << r.name << '"';
}

TEST(Indicators, TypeToNameAndBack)
{
    EXPECT_EQ(IndicatorTypeToName(9), "itBDFX");
    EXPECT_EQ(IndicatorTypeToName(18), "");
    EXPECT_EQ(IndicatorTypeToName(19), "");
    EXPECT_EQ(IndicatorTypeToName(-1), "");
    for (int t = 0; t <= 17; ++t)
        EXPECT_EQ(IndicatorNameToType(IndicatorTypeToName(t)), t) << t;
}

TEST(Indicators, DisplayNamesParamsAndHelp)
{
    EXPECT_EQ(IndicatorDisplayName(itNone), vt::gbk("未知"));
    EXPECT_EQ(IndicatorDisplayName(itMACD), vt::gbk("变色龙"));
    EXPECT_EQ(IndicatorDisplayName(42), "");
    EXPECT_EQ(IndicatorDefaultParams(itSSCC), "");
    EXPECT_EQ(IndicatorDefaultParams(itKMA), "5,10,20,30,60,120");
    EXPECT_EQ(IndicatorDisplayNames().size(), 19u);
    EXPECT_EQ(HelpArticleId("itDKX"), "2309031825001");
    EXPECT_EQ(HelpArticleId("ZJQJT"), "2309032051001");
    EXPECT_EQ(HelpArticleId("itKMA"), "");
    EXPECT_EQ(HelpArticleMap().size(), 5u);
}

class WatchLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        vt::setSettingsFolder(dir.path() + "/cfg/");
    }
    void TearDown() override { vt::setSettingsFolder({}); }
    std::string stored(const char *list) { return ReadIniString("zx", list, "code"); }
    QTemporaryDir dir;
};

TEST_F(WatchLists, AddCreatesFileAndKeepsOneEntryPerProduct)
{
    EXPECT_EQ(WatchListName(1), "zx_01");
    EXPECT_TRUE(ReadWatchList("zx_01").empty());
    EXPECT_TRUE(AddToWatchList("zx_01", "rb2410"));
    EXPECT_TRUE(QFile::exists(dir.path() + "/cfg/zx.ini"));
    EXPECT_EQ(stored("zx_01"), "rb");
    EXPECT_FALSE(AddToWatchList("zx_01", "rb2501")); // same product
    EXPECT_TRUE(AddToWatchList("zx_01", "CF405"));
    EXPECT_TRUE(AddToWatchList("zx_02", "rb2410")); // lists are independent
    EXPECT_EQ(stored("zx_01"), "rb,CF");
    EXPECT_EQ(ReadWatchList("zx_01"), (TTextList{"rb", "CF"}));
    EXPECT_EQ(stored("zx_02"), "rb");
}

TEST_F(WatchLists, StoredBlanksAndDoubledCommas)
{
    WriteIniString("zx", "zx_03", "code", "rb,, hc ,,");
    EXPECT_TRUE(AddToWatchList("zx_03", "i2409"));
    EXPECT_EQ(stored("zx_03"), "rb, hc ,i2");
}

// Found by the watch-list fuzz target: a quoted code that begins with a control byte was written
// back unquoted, and the reader took the byte for a blank and the code was lost.
TEST_F(WatchLists, AnAddKeepsAQuotedCodeUnderAnUnclosedSection)
{
    QDir().mkpath(dir.path() + "/cfg");
    QFile file(dir.path() + "/cfg/zx.ini");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[zx_03\ncode=\"\x01\"");
    file.close();
    const TTextList before = ReadWatchList("zx_03");
    EXPECT_TRUE(AddToWatchList("zx_03", "bn"));
    TTextList expected = before;
    expected.push_back("bn");
    EXPECT_EQ(ReadWatchList("zx_03"), expected);
    EXPECT_EQ(ReadWatchList("zx_03"), (TTextList{"\x01", "bn"}));
}

TEST_F(WatchLists, FailedReadWritesNothing)
{
    // The settings file exists but cannot be read: the stored lists must survive.
    QDir().mkpath(dir.path() + "/cfg/zx.ini");
    EXPECT_FALSE(AddToWatchList("zx_01", "rb2410"));
    EXPECT_TRUE(QFileInfo(dir.path() + "/cfg/zx.ini").isDir());
}

TEST_F(WatchLists, RemoveKeepsKeysTheCodeTableDoesNotKnow)
{
    // "zz" and "q9" are no products of any code table; deleting "rb" must keep them, in order.
    WriteIniString("zx", "zx_02", "code", "zz,rb,q9,rb,CF");
    EXPECT_TRUE(RemoveFromWatchList("zx_02", "rb"));
    EXPECT_EQ(stored("zx_02"), "zz,q9,CF");
    EXPECT_FALSE(RemoveFromWatchList("zx_02", "rb")); // gone already: nothing written
    EXPECT_FALSE(RemoveFromWatchList("zx_02", ""));   // an empty key names no entry
    EXPECT_EQ(stored("zx_02"), "zz,q9,CF");
    EXPECT_TRUE(RemoveFromWatchList("zx_02", "zz")); // an unknown key can be deleted by itself
    EXPECT_EQ(stored("zx_02"), "q9,CF");
}

TEST_F(WatchLists, RemoveAfterFailedReadWritesNothing)
{
    QDir().mkpath(dir.path() + "/cfg/zx.ini");
    EXPECT_FALSE(RemoveFromWatchList("zx_01", "rb"));
    EXPECT_TRUE(QFileInfo(dir.path() + "/cfg/zx.ini").isDir());
}

// Written from outside (a second copy of the program, an edit by hand), the file moves the count
// as the program's own writes do; an unchanged file leaves it.
TEST_F(WatchLists, AnEditFromOutsideMovesTheGeneration)
{
    const int start = WatchListGeneration();
    EXPECT_EQ(WatchListGeneration(), start) << "no file, no change";
    EXPECT_TRUE(AddToWatchList("zx_01", "rb2410"));
    const int added = WatchListGeneration();
    EXPECT_NE(added, start);
    EXPECT_EQ(WatchListGeneration(), added);
    struct Edit {
        const char *name;
        const char *text;
    } edits[] = {
        {"another list", "[zx_01]\r\ncode=rb,CF\r\n"},
        {"the same size", "[zx_01]\r\ncode=rb,SR\r\n"},
        {"no lists", ""},
    };
    int seen = added;
    for (const Edit &e : edits) {
        QFile f(dir.path() + "/cfg/zx.ini.new");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(e.text);
        f.close();
        QFile::remove(dir.path() + "/cfg/zx.ini");
        ASSERT_TRUE(QFile::rename(dir.path() + "/cfg/zx.ini.new", dir.path() + "/cfg/zx.ini"));
        const int now = WatchListGeneration();
        EXPECT_NE(now, seen) << e.name;
        EXPECT_EQ(WatchListGeneration(), now) << e.name;
        seen = now;
    }
    EXPECT_TRUE(ReadWatchList("zx_01").empty());
    QFile::remove(dir.path() + "/cfg/zx.ini");
    EXPECT_NE(WatchListGeneration(), seen) << "the file removed";
}

// A watch-list file grown to 6 MB is read only as far as the five lists can reach, in one read.
TEST_F(WatchLists, AHugeFileIsReadOnlyAsFarAsTheListsReach)
{
    std::string text;
    for (int n = 1; n <= 5; ++n)
        text += "[" + WatchListName(n) + "]\r\ncode=rb,CF,a" + std::to_string(n) + "\r\n";
    for (int k = 0; text.size() < (size_t(6) << 20); ++k)
        text += "[other_" + std::to_string(k) + "]\r\ncode=" + std::string(200, 'x') + "\r\n";
    QDir().mkpath(dir.path() + "/cfg");
    WriteFileMapped((dir.path() + "/cfg/zx.ini").toStdString(), text);
    vt::IniScan scan;
    const std::array<TTextList, 5> lists = ReadWatchLists(&scan);
    EXPECT_TRUE(scan.cut);
    EXPECT_LE(scan.bytes, kWatchListReadLimit + 1) << "of " << text.size();
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(lists[size_t(n - 1)], (TTextList{"rb", "CF", "a" + std::to_string(n)})) << n;
    EXPECT_EQ(ReadWatchList("zx_04"), (TTextList{"rb", "CF", "a4"}));
}
