// The pages file and the grid geometry of the panorama.
#include "common/Commfun.h"
#include "panorama/Qjtpage.h"
#include "platform/AppPaths.h"
#include "platform/ErrorLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class PagesFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        vt::setSettingsFolder(dir.path() + QStringLiteral("/cfg/"));
    }
    QByteArray fileBytes() const
    {
        QFile f(dir.path() + QStringLiteral("/cfg/page_qjt.ini"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

TEST(QjtLayout, StoredTextsGiveAValidLayout)
{
    struct Case {
        const char *rows, *cols;
        int wantRows, wantCols;
    } cases[] = {
        {"4", "7", 4, 7},     {"2", "2", 2, 2},   {"6", "2", 6, 2},   {"", "", 4, 7},      // missing: full grid
        {"x", "3", 4, 3},     {"3", "abc", 3, 7}, {"0", "5", 1, 5},   {"-2", "0", 1, 1},   // never below 1
        {"4.9", "2.2", 4, 2}, {"9", "9", 3, 9},   {"1", "40", 1, 28}, {"28", "28", 1, 28}, // at most 28 cells
    };
    for (const Case &c : cases) {
        const qjt::TQjtLayout l = qjt::LayoutFromTexts(c.rows, c.cols);
        EXPECT_EQ(l.rows, c.wantRows) << c.rows << "x" << c.cols;
        EXPECT_EQ(l.cols, c.wantCols) << c.rows << "x" << c.cols;
        EXPECT_GE(l.cells(), 1);
        EXPECT_LE(l.cells(), qjt::kMaxCells);
    }
}

TEST(QjtLayout, CellRectanglesShareTheRemainder)
{
    const std::vector<QRect> r = qjt::CellRects(1017, 529, {4, 7});
    ASSERT_EQ(r.size(), 28u);
    const int lefts[] = {0, 145, 290, 435, 580, 725, 870};
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(r[size_t(c)].left(), lefts[c]) << c;
    const int tops[] = {0, 132, 264, 396};
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(r[size_t(row * 7)].top(), tops[row]) << row;
    EXPECT_EQ(r[0].width(), 144);
    EXPECT_EQ(r[0].height(), 131);
    EXPECT_EQ(r[6].width(), 147);
    EXPECT_EQ(r[21].height(), 133);
    EXPECT_TRUE(qjt::CellRects(5, 5, {4, 7}).empty()) << "no room: no cells, no zero-size division";
}

TEST(QjtLayout, TabHeights)
{
    const std::pair<int, int> cases[] = {{529, 60}, {600, 64}, {700, 75}, {900, 98}, {0, 60}};
    for (auto [strip, want] : cases)
        EXPECT_EQ(qjt::TabHeight(strip), want) << strip;
}

// The eight tabs with their frames, for names of given lengths along the tab (pixels).
TEST(QjtLayout, TabHeightsKeepEveryNameWholeAndInView)
{
    const std::vector<int> demo = {48, 48, 60, 48, 36, 48, 36, 36}; // 主力品种 .. 有色贵金属 .. 大商所
    const std::vector<int> seven = {48, 84, 48, 48, 36, 48, 36, 36};
    const std::vector<int> alike = {48, 48, 48, 48, 36, 48, 36, 36};
    const struct {
        const char *what;
        int strip;
        std::vector<int> names, want;
    } cases[] = {
        {"short names on a tall strip: the designed height", 900, alike, std::vector<int>(8, 100)},
        {"short names on the design's strip", 529, alike, std::vector<int>(8, 62)},
        {"a seven-character name on a tall strip: the designed height holds it", 900, seven, std::vector<int>(8, 100)},
        {"a five-character name at the smallest window: the others come down to stay in view",
         489,
         demo,
         {60, 60, 68, 60, 60, 60, 60, 60}},
        {"a seven-character name at the smallest window", 489, seven, {56, 92, 56, 56, 56, 56, 56, 56}},
        {"a strip too short for the names: all alike, scrolled", 300, demo, std::vector<int>(8, 68)},
        {"no tabs", 489, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int> got = qjt::TabHeights(c.strip, c.names);
        EXPECT_EQ(got, c.want);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_GE(got[i], c.names[i] + 8) << "tab " << i << " holds its name";
    }
}

// The K-line drill-down on the screens traders use: its own size where it fits, else shrunk with
// its proportions, never flattened to a strip.
TEST(QjtLayout, DrillDownSizes)
{
    const QSize design(1100, 700);
    const struct {
        QSize room, want;
    } cases[] = {{{1600, 870}, {1100, 700}}, {{1920, 1040}, {1100, 700}}, {{1366, 768}, {1085, 691}},
                 {{1366, 728}, {1029, 655}}, {{800, 600}, {720, 458}},    {{0, 0}, {1100, 700}}};
    for (const auto &c : cases)
        EXPECT_EQ(qjt::DrillDownSize(design, c.room), c.want) << c.room.width() << "x" << c.room.height();
}

TEST(QjtPage, ProductKeys)
{
    const TTextMap mainCodes = {{"a2", "a2509"}, {"rb", "rb2510"}, {"CF", "CF509"}};
    const std::pair<const char *, const char *> stored[] = {{"a2509", "a"}, {"rb2510", "rb"}, {"CF509", "CF"}, {"", ""}};
    for (auto [code, key] : stored) {
        EXPECT_EQ(qjt::StoredProductKey(code), key) << code;
        if (*code) {
            EXPECT_EQ(qjt::ResolveProductKey(key, mainCodes), code) << key;
        }
    }
    EXPECT_EQ(qjt::ResolveProductKey("", mainCodes), "");
    EXPECT_EQ(qjt::ResolveProductKey("zz", mainCodes), "");
    EXPECT_EQ(mainCodes.size(), 3u) << "look-ups never insert";
}

TEST(QjtPage, NotesAlwaysHold28Entries)
{
    EXPECT_EQ(qjt::SplitNotes("").size(), 28u);
    const std::vector<std::string> some = qjt::SplitNotes("a{[()]}b");
    ASSERT_EQ(some.size(), 28u);
    EXPECT_EQ(some[1], "b");
    EXPECT_EQ(some[27], "");
    std::vector<std::string> third(3);
    third[2] = "\xA1\xF8"; // a GBK note on cell 3
    const std::string bz = qjt::JoinNotes(third);
    std::string want = "{[()]}{[()]}\xA1\xF8";
    for (int i = 0; i < 25; ++i)
        want += "{[()]}";
    EXPECT_EQ(bz, want) << "27 separators, the note in third place";
    EXPECT_EQ(qjt::SplitNotes(bz), [&] {
        std::vector<std::string> v(28);
        v[2] = "\xA1\xF8";
        return v;
    }());
    EXPECT_FALSE(qjt::NoteAllowed("x{[()]}y"));
    EXPECT_TRUE(qjt::NoteAllowed("震荡"));
}

// A damaged file's last note may end in half a double-byte character: written back with notes
// after it, that half would swallow the separator's first byte and every later note would move a
// cell.
TEST(QjtPage, NoteEndingInHalfACharacterKeepsTheCellsInPlace)
{
    const std::string bz = "n0{[()]}n1\xA1\xF8{[()]}n2\x90";
    const std::vector<std::string> notes = qjt::SplitNotes(bz);
    EXPECT_EQ(notes[0], "n0");
    EXPECT_EQ(notes[1], "n1\xA1\xF8") << "a whole character stays";
    EXPECT_EQ(notes[2], "n2") << "the stray half goes";
    EXPECT_EQ(notes[3], "");
    EXPECT_EQ(qjt::SplitNotes(qjt::JoinNotes(notes)), notes);
}

// A note ending in half a character right before a separator (a file written that way, or a note
// so held in memory): the separator is found byte by byte, the stray half goes, every later note
// keeps its cell, on reading and on writing alike.
TEST_F(PagesFile, HalfACharacterBeforeASeparatorKeepsTheCellsInPlace)
{
    const struct {
        const char *name;
        std::string bz;
        std::string first; // the first note as read
    } rows[] = {
        {"lead byte before a separator", "n0\x90{[()]}n1{[()]}n2", "n0"},
        {"lead byte after a whole character", "n0\xA1\xF8\x81{[()]}n1{[()]}n2", "n0\xA1\xF8"},
        {"lead bytes before two separators", "n0\xFE{[()]}n1\x81{[()]}n2", "n0"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        const std::vector<std::string> notes = qjt::SplitNotes(r.bz);
        ASSERT_EQ(notes.size(), 28u);
        EXPECT_EQ(notes[0], r.first) << "the stray half goes";
        EXPECT_EQ(notes[1], "n1");
        EXPECT_EQ(notes[2], "n2");
        EXPECT_EQ(notes[3], "");

        // read from a file already written that way, saved and read again
        ASSERT_TRUE(QDir().mkpath(dir.path() + "/cfg"));
        WriteFileMapped((dir.path() + "/cfg/page_qjt.ini").toStdString(),
                        "[page_qjt_001]\r\nnumRows=2\r\nbz=" + r.bz + "\r\n");
        EXPECT_EQ(qjt::ReadPageNotes("page_qjt_001"), notes);
        const qjt::TQjtPage page = qjt::ReadPage("page_qjt_001", {});
        EXPECT_EQ(page.notes, notes);
        ASSERT_TRUE(qjt::WritePage("page_qjt_001", {nullptr, &page.notes, nullptr, nullptr}));
        EXPECT_EQ(qjt::ReadPageNotes("page_qjt_001"), notes);
    }
    // a note held with a stray half (not from this file) is written without it
    std::vector<std::string> held(28);
    held[0] = "n0\x90";
    held[1] = "n1";
    const std::string bz = qjt::JoinNotes(held);
    EXPECT_EQ(bz.substr(0, 16), "n0{[()]}n1{[()]}");
    EXPECT_EQ(qjt::SplitNotes(bz)[1], "n1");
}

TEST_F(PagesFile, RoundTripInOneSave)
{
    const TTextMap mainCodes = {{"a2", "a2509"}, {"rb", "rb2510"}};
    std::vector<std::string> codes(28);
    codes[0] = "rb2510";
    codes[5] = "a2509";
    std::vector<std::string> notes(28);
    notes[5] = "up";
    const qjt::TQjtLayout layout{3, 5};
    const std::string name = "AB";
    ASSERT_TRUE(qjt::WritePage("page_qjt_002", {&codes, &notes, &layout, &name}));
    EXPECT_EQ(ReadIniString("page_qjt", "page_qjt_002", "code5"), "a");
    const qjt::TQjtPage p = qjt::ReadPage("page_qjt_002", mainCodes);
    EXPECT_EQ(p.codes, codes);
    EXPECT_EQ(p.notes, notes);
    EXPECT_EQ(p.layout, layout);
    EXPECT_EQ(p.name, "AB");

    // A write of some keys leaves the others and the other pages alone.
    const QByteArray before = fileBytes();
    std::vector<std::string> other = codes;
    other[1] = "rb2510";
    ASSERT_TRUE(qjt::WritePage("page_qjt_002", {&other, nullptr, nullptr, nullptr}));
    const qjt::TQjtPage q = qjt::ReadPage("page_qjt_002", mainCodes);
    EXPECT_EQ(q.codes[1], "rb2510");
    EXPECT_EQ(q.notes, notes);
    EXPECT_EQ(q.name, "AB");
    EXPECT_NE(fileBytes(), before);

    const qjt::TQjtPage empty = qjt::ReadPage("page_qjt_003", mainCodes);
    EXPECT_EQ(empty.layout, (qjt::TQjtLayout{4, 7})) << "a page never saved shows the full grid";
    EXPECT_EQ(empty.codes.size(), 28u);
    EXPECT_EQ(empty.notes.size(), 28u);
}

// A huge pages file (507 pages of 40 x 40 cells, about 9 MB) is read only as far as the eight pages
// the panorama shows can reach, in one read; those pages read as written, and the log says once
// that the rest was left.
TEST_F(PagesFile, AHugeFileIsReadOnlyAsFarAsTheShownPagesReach)
{
    const std::string logPath = (dir.path() + QStringLiteral("/error.log")).toStdString();
    vt::setErrorLogPath(logPath);
    std::string text;
    for (int n = 1; n <= 507; ++n) {
        text += "[" + qjt::PageSection(n) + "]\r\npageName=P" + std::to_string(n) + "\r\nnumRows=40\r\nnumCols=40\r\n";
        for (int c = 0; c < 1600; ++c)
            text += "code" + std::to_string(c) + (c % 2 ? "=rb\r\n" : "=a\r\n");
        text += "bz=note" + std::to_string(n) + "\r\n";
    }
    ASSERT_GT(text.size(), size_t(8) << 20);
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/cfg"));
    WriteFileMapped((dir.path() + "/cfg/page_qjt.ini").toStdString(), text);

    const TTextMap mainCodes = {{"a2", "a2601"}, {"rb", "rb2510"}};
    const qjt::TQjtPages read = qjt::ReadPages(mainCodes);
    EXPECT_TRUE(read.scan.cut);
    EXPECT_LE(read.scan.bytes, qjt::kPagesReadLimit + 1) << "bytes read of a " << text.size() << "-byte file";
    for (int n = 0; n < qjt::kPages; ++n) {
        const qjt::TQjtPage &p = read.pages[size_t(n)];
        SCOPED_TRACE(p.section);
        EXPECT_EQ(p.section, qjt::PageSection(n + 1));
        EXPECT_EQ(p.name, "P" + std::to_string(n + 1));
        EXPECT_EQ(p.layout, (qjt::TQjtLayout{1, 28}));
        ASSERT_EQ(p.codes.size(), 28u);
        EXPECT_EQ(p.codes[0], "a2601");
        EXPECT_EQ(p.codes[27], "rb2510");
        EXPECT_EQ(p.notes[0], "note" + std::to_string(n + 1));
    }
    EXPECT_EQ(qjt::ReadPage("page_qjt_008", mainCodes).name, "P8");
    QFile log(QString::fromStdString(logPath));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("page_qjt.ini")) << lines[0].toStdString();
    vt::setErrorLogPath({});

    // A file as this program writes it is read whole.
    const std::vector<std::string> codes(28, "rb2510");
    const std::string name = "AB";
    QFile::remove(dir.path() + "/cfg/page_qjt.ini");
    ASSERT_TRUE(qjt::WritePage("page_qjt_003", {&codes, nullptr, nullptr, &name}));
    const qjt::TQjtPages small = qjt::ReadPages(mainCodes);
    EXPECT_FALSE(small.scan.cut);
    EXPECT_EQ(small.scan.bytes, size_t(fileBytes().size()));
    EXPECT_EQ(small.pages[2].name, "AB");
    EXPECT_EQ(small.pages[2].codes, codes);
}

} // namespace
