/*
 * Checks the shared helpers for text, lists, numbers, inflating, ini values, whole files and the
 * error log. Most tests are pure calls compared with literals, many of them rows of a table, with
 * text held as GBK bytes where Chinese is involved. The CommfunFiles tests touch the disk: their
 * fixture points both the working folder and the settings folder into a temporary one. Helpers
 * that return nothing are judged by the files they leave and by userdata/error.log.
 */
#include "common/Commfun.h"

#include "platform/AppPaths.h"
#include "platform/ErrorLog.h"
#include "platform/Gbk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <zlib.h>

namespace {
// One case for both split functions. The name also becomes part of the test's name through
// rowName, so two rows must not have names that differ only in punctuation.
struct SplitRow {
    const char *name;
    std::string text;
    const char *separator;
    std::vector<std::string> expected;
};

// Line breaks split as well as the separator does, but a trailing "," leaves an empty last item
// while a trailing line break leaves none. The GBK literals are broken in two because a hex escape
// takes in every hex digit after it: "\x5Fb" would be read as one escape.
const SplitRow splitRows[] = {
    {"empty text", "", ",", {}},
    {"empty separator", "a,b", "", {"a,b"}},
    {"empty text empty separator", "", "", {}},
    {"plain", "a,b,c", ",", {"a", "b", "c"}},
    {"trailing separator", "a,b,", ",", {"a", "b", ""}},
    {"single separator", ",", ",", {"", ""}},
    {"leading separator", ",a", ",", {"", "a"}},
    {"adjacent separators", "a,,b", ",", {"a", "", "b"}},
    {"three colons", "a:::b", "::", {"a", ":b"}},
    {"line break inside", "a,b\nc,d", ",", {"a", "b", "c", "d"}},
    {"CRLF inside", "a\r\nb", ",", {"a", "b"}},
    {"lone CR", "a\rb", ",", {"a", "b"}},
    {"trailing line break", "a,b\n", ",", {"a", "b"}},
    {"blank lines count", "a\n\nb", ",", {"a", "", "b"}},
    {"not trimmed", " a , b ", ",", {" a ", " b "}},
    {"request separator", "KCODE_MIN__rb2410__240701", "__", {"KCODE_MIN", "rb2410", "240701"}},
    {"panorama note", "x{[()]}y", "{[()]}", {"x", "y"}},
    // GBK: the trail byte of 亏 (0xBF 0xF7)... and of 乇 (0x81 0x5F) must not be taken for "_".
    {"gbk trail byte is no separator",
     std::string("a_\x81\x5F"
                 "b_c"),
     "_",
     {"a",
      std::string("\x81\x5F"
                  "b"),
      "c"}},
};

// GoogleTest takes only letters, digits and underscores in a parameter name, so "CRLF inside"
// becomes "CRLF_inside". The cast is needed because isalnum is undefined for negative char values.
std::string rowName(const ::testing::TestParamInfo<SplitRow> &info)
{
    std::string n = info.param.name;
    for (char &c : n)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return n;
}

class Split : public ::testing::TestWithParam<SplitRow> {};
} // namespace

TEST_P(Split, ToListAndWide)
{
    const auto &r = GetParam();
    EXPECT_EQ(SplitToList(r.text, r.separator), r.expected) << r.name;
    const QStringList wide = SplitText(r.text, r.separator);
    // Stops here when the sizes differ, since the loop below indexes wide by the expected size.
    ASSERT_EQ(size_t(wide.size()), r.expected.size()) << r.name;
    for (size_t i = 0; i < r.expected.size(); ++i)
        EXPECT_EQ(wide[qsizetype(i)], vt::gbkToUtf16(r.expected[i])) << r.name << " item " << i;
}
INSTANTIATE_TEST_SUITE_P(Rows, Split, ::testing::ValuesIn(splitRows), rowName);

TEST(Commfun, SplitCommaList)
{
    // Unlike SplitToList, this drops empty items, so ",,," gives an empty list. Blanks around an
    // item are kept.
    EXPECT_EQ(SplitCommaList(",a,, b ,c,"), (TTextList{"a", " b ", "c"}));
    EXPECT_EQ(SplitCommaList(""), TTextList{});
    EXPECT_EQ(SplitCommaList(",,,"), TTextList{});
}

TEST(Commfun, ParseLists)
{
    EXPECT_EQ(ParseIntList("5, 10, 20"), (std::vector<int>{5, 10, 20}));
    EXPECT_EQ(ParseIntList("5,10,20"), (std::vector<int>{5, 10, 20}));
    // Fractions are cut towards zero (5.9 to 5, -2.5 to -2), and items that are no number are left
    // out, not turned into 0. The result can be shorter than the text, so positions need not
    // match.
    EXPECT_EQ(ParseIntList("5.9,-2.5,x,,7"), (std::vector<int>{5, -2, 7}));
    EXPECT_EQ(ParseDoubleList("1.5,abc,,2e2, 3 "), (std::vector<double>{1.5, 200, 3}));
}

TEST(Commfun, Numbers)
{
    // Text that is no number gives 0, the same as a real zero. Where the difference matters,
    // IsNumberText or TextToIntDef with a default tells them apart.
    EXPECT_EQ(TextToDouble("word"), 0);
    EXPECT_EQ(TextToDouble("  12.5  "), 12.5);
    EXPECT_EQ(TextToDouble(""), 0);
    EXPECT_TRUE(IsNumberText("-3e-2"));
    EXPECT_FALSE(IsNumberText(""));
    EXPECT_FALSE(IsNumberText("1,5"));
    EXPECT_EQ(TextToIntDef("x", 7), 7);
    EXPECT_EQ(TextToIntDef(" 42", 7), 42);
}

TEST(Commfun, JoinLists)
{
    std::string t;
    // Empty items are skipped, but the comma depends on the place in the list: "b" is not the last
    // item, so it gets its comma and the result ends in one. With the empty item in the middle,
    // "b" is last and gets none.
    EXPECT_EQ(JoinCommaList({"a", "b", ""}, t), "a,b,");
    t.clear();
    EXPECT_EQ(JoinCommaList({"a", "", "b"}, t), "a,b");
    t = "x";
    // The text is added to what t already holds, which is why t is cleared between the other
    // calls.
    EXPECT_EQ(JoinCommaList({}, t), "x");
    t.clear();
    EXPECT_EQ(JoinIntList({5, -10, 20}, t), "5,-10,20");
}

TEST(Commfun, ListMembership)
{
    const TTextList list{"rb", "CF", "rb", ""};
    EXPECT_TRUE(ListContains("CF", list));
    EXPECT_FALSE(ListContains("cf", list));
    EXPECT_TRUE(FindInList(list, ""));
    EXPECT_TRUE(ContainsCode("rb", list));
    // Removes each match, not just the first.
    EXPECT_EQ(RemoveFromList(list, "rb"), (TTextList{"CF", ""}));
    TTextList target{"old"};
    // The old content of the target is replaced, not added to.
    EXPECT_EQ(CopyListWithout(target, list, "CF"), (TTextList{"rb", "rb", ""}));
    TTextList self{"a", "b", "a"};
    // Source and target are the same list here. Clearing the target before reading the source
    // would lose everything.
    EXPECT_EQ(CopyListWithout(self, self, "a"), TTextList{"b"});
}

namespace {
struct BeforeAfterRow {
    const char *text, *sep, *before, *after;
};
// The first separator decides, so "a__b__c" gives "a" and "b__c". A missing or empty separator
// gives "" on both sides, so an empty result from one function does not show whether the separator
// was there.
const BeforeAfterRow beforeAfterRows[] = {
    {"rb2410__min1", "__", "rb2410", "min1"},
    {"__min1", "__", "", "min1"},
    {"rb2410__", "__", "rb2410", ""},
    {"a__b__c", "__", "a", "b__c"},
    {"abc", "__", "", ""},
    {"abc", "", "", ""},
    {"", "__", "", ""},
};
} // namespace

TEST(Commfun, TextBeforeAfter)
{
    for (const auto &r : beforeAfterRows) {
        EXPECT_EQ(TextBefore(r.text, r.sep), r.before) << r.text << " / " << r.sep;
        EXPECT_EQ(TextAfter(r.text, r.sep), r.after) << r.text << " / " << r.sep;
    }
}

TEST(Commfun, SmallTextHelpers)
{
    EXPECT_EQ(DigitsOfText("CF405"), "405");
    EXPECT_EQ(DigitsOfText("abc"), "");
    EXPECT_EQ(CharToText('E'), "E");
    std::string t = "a";
    EXPECT_EQ(AppendText(t, "bc"), "abc");
    EXPECT_EQ(BoolToText01(true), "1");
    EXPECT_EQ(BoolToText01(false), "0");
    EXPECT_TRUE(IsIndexCode("dp"));
    EXPECT_TRUE(IsIndexCode("block_3"));
    // "block" counts anywhere in the code, and the case has to match.
    EXPECT_TRUE(IsIndexCode("xblockx"));
    EXPECT_FALSE(IsIndexCode("DP"));
    EXPECT_FALSE(IsIndexCode("BLOCK_3"));
    EXPECT_FALSE(IsIndexCode("rb2410"));
}

TEST(Commfun, TruncateName6OnGbk)
{
    const struct {
        const char *utf8;
        const char *expectedUtf8;
    } rows[] = {
        {"螺纹钢", "螺纹钢"},   // 6 bytes stay
        {"聚氯乙烯", "聚氯乙"}, // 8 bytes become 6
        {"P聚乙烯丙", "P聚乙"}, // 1 + 8 bytes: the 6th byte is a lead byte, so 5
        {"ab", "ab"},           {"abcdefgh", "abcdef"}, {"abcde螺", "abcde"}, // 7 bytes, 6th is a lead byte
    };
    for (const auto &r : rows)
        EXPECT_EQ(TruncateName6(vt::gbk(r.utf8)), vt::gbk(r.expectedUtf8)) << r.utf8;
    // A trail byte in the lead-byte range is not taken for a lead byte: 螺 = C2 DD, DD is a trail.
    EXPECT_EQ(TruncateName6(vt::gbk("a螺b螺c")), vt::gbk("a螺b螺"));
}

// The code is taken from the second line of the cell with its blanks removed, inner ones included.
// A cell of one line has no code.
TEST(Commfun, CellTextToCode)
{
    EXPECT_EQ(CellTextToCode(vt::gbk("螺纹")), "");
    EXPECT_EQ(CellTextToCode(vt::gbk("螺纹\r\n rb 2410 \r\n")), "rb2410");
    EXPECT_EQ(CellTextToCode("name\ncode\nmore"), "code");
    EXPECT_EQ(CellTextToCode(""), "");
}

namespace {
// Packs text in the container that windowBits selects: 15 for zlib, 16 more for gzip, negative for
// raw deflate without header or checksum.
std::string deflateWith(const std::string &text, int windowBits)
{
    // Zeroed so that zlib sees null allocator hooks and uses its own.
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // Room for the worst case plus a margin, so that a single deflate call with Z_FINISH can
    // complete.
    std::string out(deflateBound(&zs, uLong(text.size())) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    zs.avail_in = uInt(text.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    // Cuts the buffer to the bytes really written; the unused zeros would otherwise count as data
    // after the end.
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}
} // namespace

TEST(Commfun, InflateToText)
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "rb2410,2401" + std::to_string(i) + ",3500,3510,3490,3505\r\n";
    // The explicit length keeps both zero bytes, which shows that the result is not treated as a C
    // string.
    text += std::string("\0zero\0", 6) + vt::gbk("螺纹");
    const struct {
        const char *name;
        int windowBits;
    } kinds[] = {{"zlib", 15}, {"gzip", 15 + 16}, {"raw deflate", -15}};
    // For all three containers bytes after the end of the stream are ignored, while a stream cut
    // in half gives "" and not the part that could be unpacked.
    for (const auto &k : kinds) {
        const std::string packed = deflateWith(text, k.windowBits);
        EXPECT_EQ(InflateToText(packed), text) << k.name;
        EXPECT_EQ(InflateToText(packed + "trailing junk"), text) << k.name << " with bytes after the end";
        EXPECT_EQ(InflateToText(packed.substr(0, packed.size() / 2)), "") << k.name << " truncated";
    }
    EXPECT_EQ(InflateToText(std::string_view()), "");
    EXPECT_EQ(InflateToText(std::string_view("plain text that is not compressed")), "");
    EXPECT_EQ(InflateToText(QByteArray::fromStdString(deflateWith("abc", 15))), "abc");
}

// Sets up two separate places in one temporary folder: the log and plain files go by the working
// folder, ini files by the settings folder. Both are process-wide, so TearDown puts them back for
// the tests that follow.
class CommfunFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // prog/cfg is not created here; WriteIniString makes it when it first writes.
        vt::setSettingsFolder(dir.path() + "/prog/cfg/");
        oldCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
    }
    void TearDown() override
    {
        QDir::setCurrent(oldCwd);
        vt::setSettingsFolder({});
    }
    // Relative path, so it reads the right log only while the fixture's working folder is current.
    std::string logText() { return ReadTextFile("userdata/error.log"); }
    QTemporaryDir dir;
    QString oldCwd;
};

// A working folder with no userdata/ (a first start anywhere): the first line makes the folder,
// and the log holds exactly the lines written.
TEST_F(CommfunFiles, ErrorLogMakesItsFolderOnTheFirstLine)
{
    ASSERT_FALSE(QFileInfo::exists("userdata"));
    WriteErrorLog("");
    WriteErrorLog(vt::gbk("<kline - draw series> 错误 01"));
    const std::string log = logText();
    const auto lines = SplitToList(log, "\r\n");
    ASSERT_EQ(lines.size(), 3u) << log; // two lines and the empty item after the last CR LF
    // An empty message still makes a line, so lines[0] is the bare prefix. The '-' at index 5
    // leaves four places after the bracket, enough for a year.
    EXPECT_EQ(lines[0].front(), '(');
    EXPECT_EQ(lines[0].substr(lines[0].size() - 3), "): ");
    EXPECT_EQ(lines[0][5], '-');
    EXPECT_NE(lines[1].find(vt::gbk("<kline - draw series> 错误 01")), std::string::npos);
}

TEST_F(CommfunFiles, ErrorLogFromManyThreadsLosesNoLine)
{
    QDir().mkdir("userdata");
    const int threads = 8, perThread = 200;
    std::vector<std::thread> pool;
    // t is captured by value because the loop goes on changing it while the threads run; perThread
    // is a compile-time constant and needs no capture.
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([t] {
            for (int i = 0; i < perThread; ++i)
                WriteErrorLog("<t" + std::to_string(t) + "> line " + std::to_string(i) + std::string(100, 'x'));
        });
    // Every writer has to be done before the log is read and its lines counted.
    for (auto &th : pool)
        th.join();
    // These are views into log, so log must stay alive and unchanged while they are used.
    std::vector<std::string_view> lines;
    const std::string log = logText();
    SplitLines(log, lines);
    // 8 threads with 200 lines each make 1600. A lost line changes the count, and one broken into
    // by another thread loses its tail of 100 x.
    ASSERT_EQ(lines.size(), size_t(threads * perThread));
    for (auto l : lines)
        ASSERT_EQ(l.substr(l.size() - 100), std::string(100, 'x')) << "torn line: " << l;
}

TEST_F(CommfunFiles, IniStringsThroughSettingsFolder)
{
    EXPECT_EQ(ReadIniString("config2", "update", "showlog"), "");
    WriteIniString("config2", "update", "showlog", "0");
    EXPECT_TRUE(QFile::exists(dir.path() + "/prog/cfg/config2.ini"));
    // Section and key are found whatever their case.
    EXPECT_EQ(ReadIniString("config2", "UPDATE", "ShowLog"), "0");
    WriteIniString("config2", "update", "blank", "   word   ");
    EXPECT_EQ(ReadIniString("config2", "update", "blank"), "word");
    WriteIniString("config2", "update", "onlyblanks", "   ");
    EXPECT_EQ(ReadIniString("config2", "update", "onlyblanks"), "");
    WriteIniString("config2", "update", "long", std::string(3000, 'y'));
    // A value comes back with at most 2047 bytes; the rest of the 3000 is dropped without an
    // error.
    EXPECT_EQ(ReadIniString("config2", "update", "long"), std::string(2047, 'y'));
    EXPECT_EQ(ReadIniString("config2", "nosection", "showlog"), "");
    EXPECT_EQ(ReadIniString("nofile", "update", "showlog"), "");
}

TEST_F(CommfunFiles, IniWriteFailureIsLogged)
{
    QDir().mkdir("userdata");
    QFile blocker(dir.path() + "/prog");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    // The call returns normally although nothing can be saved, so the log is the only sign of the
    // failure.
    WriteIniString("config", "a", "k", "v");
    EXPECT_NE(logText().find("<commfun set_ini - catch error>"), std::string::npos);
}

TEST_F(CommfunFiles, ReadAndWriteWholeFiles)
{
    EXPECT_EQ(ReadTextFile("missing.txt"), "");
    WriteFileMapped("", "x"); // nothing happens
    QDir().mkpath("userdata/base");
    const std::string withZeros("a\0b\0c", 5);
    WriteFileMapped("userdata/base/f.bin", withZeros);
    // Doubled slashes and backslashes in a path reach the same file.
    EXPECT_EQ(ReadTextFile("userdata//base//f.bin"), withZeros);
    EXPECT_EQ(ReadTextFile("userdata\\base\\f.bin"), withZeros);
    // Empty content empties the file, whereas an empty path does nothing. Reading gives "" for an
    // empty file and for a missing one, hence the separate check that it exists.
    WriteFileMapped("userdata/base/f.bin", "");
    EXPECT_TRUE(QFile::exists("userdata/base/f.bin"));
    EXPECT_EQ(QFileInfo("userdata/base/f.bin").size(), 0);
    EXPECT_EQ(ReadTextFile("userdata/base/f.bin"), "");
    // Parent folders are not created, so callers have to make them first, as the mkpath above
    // does.
    WriteFileMapped("nofolder/x.txt", "abc"); // silently skipped
    EXPECT_FALSE(QFile::exists("nofolder/x.txt"));
}

TEST(Commfun, VersionInfoUnknownKeyIsEmpty)
{
    // An unknown key gives an empty string; in Qt a null QString and an empty one compare equal,
    // so either passes.
    EXPECT_EQ(GetVersionInfoString("NoSuchKey"), QString());
}
