/*
 * Reads, edits and saves INI text through IniFile, through the one-shot functions that take a
 * path, and through the section scanner. One table of small documents runs against both IniFile
 * and the scanner, so the two must agree on quotes, blanks, letter case and duplicates. Tests that
 * save work in a temporary folder and look at the result through a new IniFile or as raw bytes, so
 * that what is in memory cannot pass for what is on disk. The error log path outlives a test, so
 * the test that sets it clears it again.
 */
#include "tests/support/CaseName.h"
#include "platform/ErrorLog.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using vt::IniFile;

namespace {
// One lookup: the text of a whole document, the section and key asked for, and what must come
// back.
struct ReadRow {
    const char *name;
    const char *file;
    const char *section;
    const char *key;
    const char *expected;
    // Tells a key with a blank value from a missing one, since both give an empty text.
    bool found;
};

// Quotes come off after the blanks, and one pair at most: ""x"" becomes "x", while "x with no
// closing quote stays whole. A lookup ends at the next section header, so k under [b] is not found
// when [a] is asked for.
const ReadRow readRows[] = {
    {"plain", "[a]\nk=v\n", "a", "k", "v", true},
    {"section case", "[Main]\nk=v\n", "MAIN", "k", "v", true},
    {"key case", "[a]\nShowLog=1\n", "a", "showlog", "1", true},
    {"blanks around value", "[a]\nk =   word  \n", "a", "k", "word", true},
    {"double quotes removed", "[a]\nk=\"quoted value\"\n", "a", "k", "quoted value", true},
    {"single quotes removed", "[a]\nk='x'\n", "a", "k", "x", true},
    {"only one pair removed", "[a]\nk=\"\"x\"\"\n", "a", "k", "\"x\"", true},
    {"unbalanced quote kept", "[a]\nk=\"x\n", "a", "k", "\"x", true},
    {"blank value", "[a]\nk=   \n", "a", "k", "", true},
    {"missing key", "[a]\nk=v\n", "a", "z", "", false},
    {"missing section", "[a]\nk=v\n", "b", "k", "", false},
    {"key of next section not taken", "[a]\n[b]\nk=v\n", "a", "k", "", false},
    {"CRLF lines", "[a]\r\nk=v\r\nm=w\r\n", "a", "m", "w", true},
    {"first duplicate key wins", "[a]\nk=1\nk=2\n", "a", "k", "1", true},
    {"comment skipped", "[a]\n;k=1\nk=2\n", "a", "k", "2", true},
    {"equals in value", "[a]\nurl=http://h/x?a=b\n", "a", "url", "http://h/x?a=b", true},
    {"blanks around section name", "[ a ]\nk=v\n", "a", "k", "v", true},
    {"byte-order mark", "\xEF\xBB\xBF[a]\nk=v\n", "a", "k", "v", true},
    {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF[a]\nk=v\n", "a", "k", "v", true},
};

class IniRead : public ::testing::TestWithParam<ReadRow> {};
} // namespace

TEST_P(IniRead, Value)
{
    const ReadRow &r = GetParam();
    IniFile f;
    f.parse(r.file);
    // Starts as the opposite of the expected answer, so the check below passes only if value()
    // writes the flag both for a found key and for a missing one.
    bool found = !r.found;
    EXPECT_EQ(f.value(r.section, r.key, &found), r.expected) << r.name;
    EXPECT_EQ(found, r.found) << r.name;
}

INSTANTIATE_TEST_SUITE_P(Rows, IniRead, ::testing::ValuesIn(readRows), vttest::CaseName());

TEST(IniFile, LongValueCutTo2047Bytes)
{
    IniFile f;
    // 3000 bytes is well past the limit, so 953 of them are dropped on reading; the key itself is
    // still found.
    f.parse("[a]\nk=" + std::string(3000, 'x') + "\n");
    EXPECT_EQ(f.value("a", "k"), std::string(2047, 'x'));
}

TEST(IniFile, LongGbkValueNeverEndsInHalfCharacter)
{
    const std::string zhong = vt::gbk("中"); // two bytes
    std::string v = "x";
    for (int i = 0; i < 1500; ++i)
        v += zhong;
    IniFile f;
    f.parse("[a]\nk=" + v + "\n");
    const std::string got = f.value("a", "k");
    EXPECT_EQ(got.size(), 2047u); // "x" + 1023 characters
    // Each of these two-byte characters becomes one UTF-16 unit, so 1 + 1023 gives 1024. A half
    // character at the end would upset this count even where the byte count held.
    EXPECT_EQ(vt::gbkToUtf16(got).size(), 1024);
}

TEST(IniFile, SectionExistsOnlyWithKeysAndListsInFileOrder)
{
    IniFile f;
    // [ZETA] differs from [zeta] only in letter case, so it is the same section: its key j joins
    // the first one and the list of names keeps the first spelling. [empty] is listed although
    // hasSection() denies it, because that call asks for at least one key.
    f.parse("[zeta]\nk=1\n[empty]\n\n[alpha]\nk=2\n[ZETA]\nj=3\n");
    EXPECT_TRUE(f.hasSection("zeta"));
    EXPECT_FALSE(f.hasSection("empty"));
    EXPECT_EQ(f.sections(), (std::vector<std::string>{"zeta", "empty", "alpha"}));
    EXPECT_EQ(f.value("zeta", "j"), "3"); // a repeated section adds to the first
}

TEST(IniFile, WriteReplacesInPlaceAndAppends)
{
    IniFile f;
    f.parse("; head\n[a]\nK=1\nm=2\n[b]\nx=1\n");
    f.setValue("A", "k", "9"); // replaced in place, original key spelling kept
    f.setValue("a", "n", "3"); // appended after the last key of [a]
    f.setValue("c", "z", "4"); // new section at the end
    // The comment line and the untouched keys keep their places. Lines that were read with a bare
    // line feed are written with CRLF.
    EXPECT_EQ(f.toText(), "; head\r\n[a]\r\nK=9\r\nm=2\r\nn=3\r\n[b]\r\nx=1\r\n[c]\r\nz=4\r\n");
}

TEST(IniFile, AWrittenValueReadsBackAsItWas)
{
    // Blanks and control bytes at an end, or quotes around it, go between quotes on disk; any
    // other value is written as it stands.
    // clang-format off
    const struct { const char *value; const char *line; } rows[] = {
        {"rb,CF", "k=rb,CF"},       {" hc", "k=\" hc\""},          {"hc\t", "k=\"hc\t\""},
        {"\x01,bn", "k=\"\x01,bn\""}, {"\"a\"", "k=\"\"a\"\""},      {"'b'", "k=\"'b'\""},
        {"a\"", "k=a\""},           {"\"", "k=\""},              {"", "k="},
    };
    // clang-format on
    for (const auto &r : rows) {
        IniFile f;
        f.setValue("a", "k", r.value);
        // The text on disk is checked as well as the value, because reading strips one pair of
        // quotes. "a" is written as ""a"" so that the outer pair is lost and the value's own pair
        // stays. A lone quote, or one at the end only, forms no pair and needs no protection.
        EXPECT_EQ(f.toText(), std::string("[a]\r\n") + r.line + "\r\n") << r.value;
        IniFile back;
        back.parse(f.toText());
        EXPECT_EQ(back.value("a", "k"), r.value) << r.value;
    }
}

TEST(IniFile, KeyAddedToSectionWithoutKeys)
{
    IniFile f;
    f.parse("[a]\n[b]\nx=1\n");
    // The new key must go right under its own header. Placed at the end of the file it would
    // belong to [b].
    f.setValue("a", "k", "v");
    EXPECT_EQ(f.toText(), "[a]\r\nk=v\r\n[b]\r\nx=1\r\n");
    EXPECT_TRUE(f.hasSection("a"));
}

TEST(IniFile, SaveCreatesFolderAndKeepsGbkOnDisk)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/cfg/deeper/x.ini";
    IniFile f;
    // The path is only set here and the document starts empty; save() has to create both missing
    // folders, cfg and deeper.
    f.setPath(path);
    f.setText("name", "title", QString::fromUtf8("商品大盘"));
    ASSERT_TRUE(f.save());
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // Looks at the raw bytes first, since a wrong encoding used for both writing and reading would
    // cancel out in the read back through IniFile below.
    const QByteArray bytes = raw.readAll();
    EXPECT_TRUE(bytes.contains(QByteArray::fromStdString(vt::gbk("商品大盘"))));
    EXPECT_FALSE(bytes.contains("商品大盘")); // not UTF-8
    IniFile back(path);
    EXPECT_EQ(back.text("name", "title"), QString::fromUtf8("商品大盘"));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path() + "/cfg/deeper").entryList(QDir::Files), QStringList{"x.ini"});
}

// Marks at the file's start are no text: a save writes none back, so a file read, saved and read
// again means what it meant (a second mark used to be written back and stripped on the next read).
TEST(IniFile, ByteOrderMarksNeverChangeMeaningOnSave)
{
    QTemporaryDir dir;
    for (int marks : {1, 2, 3}) {
        // Builds one to three marks in front of the same two sections. If a mark were taken as
        // text, the first header would not be recognised and the keys of [a] would be lost.
        std::string text;
        for (int i = 0; i < marks; ++i)
            text += "\xEF\xBB\xBF";
        text += "[a]\r\nk=v\r\n[b]\r\nx=1\r\n";
        const QString path = dir.path() + "/marks" + QString::number(marks) + ".ini";
        QFile raw(path);
        ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
        raw.write(text.data(), qint64(text.size()));
        raw.close();
        IniFile first(path);
        EXPECT_EQ(first.sections(), (std::vector<std::string>{"a", "b"})) << marks;
        EXPECT_EQ(first.value("a", "k"), "v") << marks;
        // Changes the second section, so that the save has something new to write while [a] must
        // come through unchanged.
        first.setValue("b", "x", "2");
        ASSERT_TRUE(first.save());
        IniFile again(path);
        EXPECT_EQ(again.sections(), first.sections()) << marks;
        EXPECT_EQ(again.entries("a"), first.entries("a")) << marks;
        EXPECT_EQ(again.value("b", "x"), "2") << marks;
        // Compares the whole text too, which shows that a further read and save has nothing left
        // to strip.
        EXPECT_EQ(again.toText(), first.toText()) << marks;
    }
}

TEST(IniFile, OneShotReadWriteRoundTrip)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/cfg/zx.ini";
    // Neither the file nor its folder exists yet; the read gives an empty text and the first write
    // creates both.
    EXPECT_EQ(vt::iniRead(path, "zx_01", "code"), "");
    ASSERT_TRUE(vt::iniWrite(path, "zx_01", "code", "rb,CF"));
    ASSERT_TRUE(vt::iniWrite(path, "zx_01", "code", "rb,CF,ag"));
    EXPECT_EQ(vt::iniRead(path, "ZX_01", "CODE"), "rb,CF,ag");
    IniFile f(path);
    // Counts the keys because a lookup takes the first duplicate: a second write that appended
    // instead of replacing would leave two lines.
    EXPECT_EQ(f.keys("zx_01").size(), 1u);
}

TEST(IniFile, SeveralKeysInOneWriteKeepTheRestOfTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/cfg/info.ini";
    ASSERT_TRUE(vt::iniWrite(path, "other", "k", "v"));
    ASSERT_TRUE(vt::iniWrite(path, "LayoutInfo", "User", "old"));
    // Three cases in one call: User replaces an old value, PW is stored with an empty value, and
    // FXS is new.
    ASSERT_TRUE(vt::iniWriteValues(path, "LayoutInfo", {{"User", "new"}, {"PW", ""}, {"FXS", "1"}}));
    IniFile f(path);
    EXPECT_EQ(f.value("LayoutInfo", "User"), "new");
    // Asks for the key itself, as value() would give an empty text for a missing PW as well.
    EXPECT_TRUE(f.hasKey("LayoutInfo", "PW"));
    EXPECT_EQ(f.value("LayoutInfo", "FXS"), "1");
    EXPECT_EQ(f.value("other", "k"), "v");
    // A file that cannot be read is not replaced by the few keys.
    QDir(dir.path()).mkdir("blocked.ini");
    EXPECT_FALSE(vt::iniWriteValues(dir.path() + "/blocked.ini", "a", {{"k", "1"}}));
}

TEST(IniFile, TryReadTellsFailureFromMissing)
{
    QTemporaryDir dir;
    std::string out = "old";
    // A missing file counts as a successful read of nothing: the result is true and the old
    // content of out is cleared. False is kept for a file that is there but cannot be read.
    EXPECT_TRUE(vt::iniTryRead(dir.path() + "/none.ini", "a", "k", out));
    EXPECT_EQ(out, "");
    // A folder where the file should be cannot be read.
    QDir(dir.path()).mkdir("blocked.ini");
    EXPECT_FALSE(vt::iniTryRead(dir.path() + "/blocked.ini", "a", "k", out));
}

TEST(IniFile, EntriesAndRemoval)
{
    IniFile f;
    f.parse("[a]\nx=1\ny= \"2\" \n[b]\nz=3\n");
    // Entries come in file order with their values already stripped: the blanks around "2" go
    // first, then the quotes.
    const auto e = f.entries("a");
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[1], (std::pair<std::string, std::string>{"y", "2"}));
    f.removeKey("a", "x");
    EXPECT_FALSE(f.hasKey("a", "x"));
    f.removeSection("a");
    EXPECT_EQ(f.sections(), (std::vector<std::string>{"b"}));
    EXPECT_EQ(f.intValue("b", "z", -1), 3);
    // The last argument is returned for a key that does not exist.
    EXPECT_EQ(f.intValue("b", "q", -1), -1);
}

TEST(IniFile, WritesFromManyThreadsLoseNoKey)
{
    // Four threads write 25 keys each into one file, every thread to its own section. A write has
    // to keep the keys already in the file, so two writes that overlapped, both starting from the
    // same old content, would lose one of the keys.
    QTemporaryDir dir;
    const QString path = dir.path() + "/cfg/config2.ini";
    std::vector<std::thread> pool;
    for (int t = 0; t < 4; ++t)
        pool.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i)
                vt::iniWrite(path, "s" + std::to_string(t), "k" + std::to_string(i), std::to_string(i));
        });
    // The threads use path by reference, and the counts below are final only once they have all
    // ended. Destroying a thread that was not joined would also end the process.
    for (auto &th : pool)
        th.join();
    IniFile f(path);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(f.keys("s" + std::to_string(t)).size(), 25u) << "section s" << t;
}

// The section scanner reads a wanted section's keys as IniFile reads them, every row of the read
// table above among them, and stops at its byte limit on a line's end.
TEST(IniFile, ScannedSectionsReadAsTheDocumentDoes)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/scan.ini";
    for (const ReadRow &r : readRows) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(r.file);
        // Closing flushes the buffered bytes, so the scan that opens the path by itself sees the
        // whole row.
        f.close();
        std::string value;
        bool found = false;
        // The first callback picks sections: 0 or above wants the section and is handed on as its
        // number, -1 skips it. The limit of 1 << 20 bytes is far above the size of a row, so no
        // scan here may be cut.
        const vt::IniScan scan = vt::scanIniSections(
            path, 1 << 20, [&](std::string_view s) { return vt::iniNameEquals(s, r.section) ? 0 : -1; },
            [&](int, std::string_view key, std::string v) {
                // Takes the first match only, as value() does when a key is there twice.
                if (!found && vt::iniNameEquals(key, r.key)) {
                    found = true;
                    value = std::move(v);
                }
            });
        EXPECT_TRUE(scan.opened) << r.name;
        EXPECT_FALSE(scan.cut) << r.name;
        EXPECT_EQ(value, r.expected) << r.name;
        EXPECT_EQ(found, r.found) << r.name;
    }

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Six lines of five bytes each, 30 in all, with [a] opened twice around [b].
    f.write("[a]\r\nk=1\r\n[b]\r\nk=2\r\n[a]\r\nm=3\r\n");
    f.close();
    std::vector<std::string> seen;
    // Joins the section number, key and value into one text, so k=1 in section 0 is seen as 0k1
    // and the order of the calls can be compared too.
    auto collect = [&](int section, std::string_view key, std::string v) {
        seen.push_back(std::to_string(section) + std::string(key) + v);
    };
    auto sections = [](std::string_view s) { return s == "a" ? 0 : s == "b" ? 1 : -1; };
    vt::IniScan scan = vt::scanIniSections(path, 1 << 20, sections, collect);
    // The scanner reports keys as they stand in the file: the second [a] gets number 0 again, but
    // its key comes after the one of [b].
    EXPECT_EQ(seen, (std::vector<std::string>{"0k1", "1k2", "0m3"}));
    EXPECT_EQ(scan.bytes, 30u);
    // 18 bytes end inside "k=2": the read ends with the line before it.
    seen.clear();
    // The collector only appends, so seen had to be emptied first. The last whole line within 18
    // bytes is the header [b], which ends at byte 15, so no key of [b] is reported.
    scan = vt::scanIniSections(path, 18, sections, collect);
    EXPECT_TRUE(scan.cut);
    // The count is one above the limit, and is not the place where the last whole line ended.
    EXPECT_EQ(scan.bytes, 19u);
    EXPECT_EQ(seen, (std::vector<std::string>{"0k1"}));
    scan = vt::scanIniSections(dir.path() + "/none.ini", 20, sections, collect);
    EXPECT_FALSE(scan.opened);
}

// A settings file saved as UTF-16 reads as empty, and the error log says so once, naming the file
// and the first key asked of it.
TEST(IniFile, AFileInUtf16IsToldOnceInTheLog)
{
    QTemporaryDir dir;
    const QString logPath = dir.path() + "/error.log";
    // The log path is set before the first read, since the line is written while reading.
    vt::setErrorLogPath(logPath.toStdString());
    const QString path = dir.path() + "/config.ini";
    const QString text = QStringLiteral("[main_theme]\r\ntheme=dark\r\n");
    // Writes the same text with a byte-order mark and then without one, as the encoding must be
    // noticed either way. Both passes use one path, so the four reads together may add only one
    // line.
    for (const QByteArray &mark : {QByteArray("\xFF\xFE"), QByteArray()}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(mark);
        // size() counts 16-bit units, so the number of bytes is twice that.
        f.write(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        f.close();
        EXPECT_EQ(vt::iniRead(path, "main_theme", "theme"), "");
        std::string out;
        EXPECT_TRUE(vt::iniTryRead(path, "main_theme", "other", out));
    }
    // A missing file and a plain one must add nothing to the log; an extra line would fail the
    // count below.
    vt::iniRead(dir.path() + "/missing.ini", "a", "b");
    ASSERT_TRUE(vt::iniWrite(dir.path() + "/plain.ini", "a", "b", "c"));
    EXPECT_EQ(vt::iniRead(dir.path() + "/plain.ini", "a", "b"), "c");
    // Clears the path before the folder goes away, so later tests do not log into it.
    vt::setErrorLogPath({});
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Trimming drops the last line break, which would otherwise give an empty extra element and a
    // count of two.
    const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("config.ini")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("[main_theme] theme")) << lines[0].toStdString();
}
