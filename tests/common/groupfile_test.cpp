// The indicator-group file writer: every edit keeps the rest of the file byte for byte, refuses
// names the file cannot hold, never creates a file it should find, and keeps the old file when
// the save fails.
#include "common/Commfun.h"
#include "common/Groupfile.h"
#include "tests/support/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// The sample has what an edit could damage: a comment before the first section, CRLF line ends,
// and in ZJFX_1 a key, Extra, that does not belong to the writer and has spaces and quotes of its
// own.
const char kFile[] = "; groups of the K-line window\r\n"
                     "[ZJFX_1]\r\n"
                     "NameStr=Trend\r\n"
                     "chartCount=3\r\n"
                     "Indicators0=itKMA::5,10,20::MA\r\n"
                     "Indicators1=itVOL::5::\r\n"
                     "Indicators2=itMACD::12,26,9::\r\n"
                     "Extra = \"kept as written\"\r\n"
                     "[ZJFX_2]\r\n"
                     "NameStr=Money\r\n"
                     "chartCount=2\r\n"
                     "Indicators0=itKMA::5::\r\n"
                     "Indicators1=itZJ::::\r\n"
                     "[ZJFX_3]\r\n"
                     "NameStr=Long-short\r\n"
                     "chartCount=1\r\n"
                     "Indicators0=itDKX::18::\r\n";

// The lines of one section block, as the file holds them.
std::string block(const std::string &text, const std::string &section)
{
    // Looks for the exact spelling, unlike the functions under test, which ignore case. A section
    // that is not there gives an empty text.
    const size_t start = text.find("[" + section + "]");
    if (start == std::string::npos)
        return {};
    // A block runs up to the next line that opens with "[". The 2 added keeps the CRLF before that
    // line in this block, so blocks laid end to end give the file again.
    const size_t next = text.find("\r\n[", start + 1);
    const size_t end = next == std::string::npos ? text.size() : next + 2;
    return text.substr(start, end - start);
}

// Writes a new copy of the sample for each test, so edits never carry over from one test to
// another.
class GroupFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("zhibiao.ini");
        ASSERT_TRUE(vttest::writeFile(path, kFile));
    }
    QTemporaryDir dir;
    QString path;
};

// Places not named in panes keep their default. The count is stored as given and not taken from
// the list, and the list must not be longer than e.panes.
TGroupEntry entry(const char *name, int count, std::initializer_list<const char *> panes)
{
    TGroupEntry e;
    e.nameStr = name;
    e.chartCount = count;
    size_t i = 0;
    for (const char *p : panes)
        e.panes[i++] = p;
    return e;
}

} // namespace

TEST_F(GroupFile, AnUpdateRewritesItsEightKeysAndLeavesEveryOtherByte)
{
    const std::string before = vttest::readFile(path);
    // The lower-case name must find [ZJFX_1] without changing how the header is spelled.
    ASSERT_EQ(WriteGroupEntry(path, "zjfx_1", entry("New", 2, {"itKMA::5::均线", "itBDFX::::"}), TGroupWrite::Update),
              TGroupEdit::Done);
    const std::string after = vttest::readFile(path);
    EXPECT_EQ(block(after, "ZJFX_2"), block(before, "ZJFX_2"));
    EXPECT_EQ(block(after, "ZJFX_3"), block(before, "ZJFX_3"));
    EXPECT_TRUE(after.starts_with("; groups of the K-line window\r\n[ZJFX_1]\r\n"))
        << "the section keeps its place and spelling";
    const std::string first = block(after, "ZJFX_1");
    // Keys already in the file are rewritten where they stand. Indicators2 is emptied and not
    // removed, since the entry has two panes, and Indicators3 to 5, which the section lacked,
    // follow after Extra.
    EXPECT_NE(first.find(
                  "NameStr=New\r\nchartCount=2\r\nIndicators0=itKMA::5::均线\r\nIndicators1=itBDFX::::\r\n"
                  "Indicators2=\r\nExtra = \"kept as written\"\r\nIndicators3=\r\nIndicators4=\r\nIndicators5=\r\n"),
              std::string::npos)
        << first;
}

TEST_F(GroupFile, CreateAppendsAndRefusesANameThatIsThere)
{
    const std::string before = vttest::readFile(path);
    EXPECT_EQ(WriteGroupEntry(path, "Zjfx_2", entry("x", 1, {}), TGroupWrite::Create), TGroupEdit::Exists)
        << "names compare case-blind";
    EXPECT_EQ(vttest::readFile(path), before);
    // The opposite case: Update must not add a section it cannot find. Both refusals leave the
    // file as it was.
    EXPECT_EQ(WriteGroupEntry(path, "ZJFX_9", entry("x", 1, {}), TGroupWrite::Update), TGroupEdit::NoSection);
    EXPECT_EQ(vttest::readFile(path), before);
    ASSERT_EQ(WriteGroupEntry(path, "ZJFX_4", entry("Four", 1, {"itKMA::5::"}), TGroupWrite::Create), TGroupEdit::Done);
    const std::string after = vttest::readFile(path);
    EXPECT_TRUE(after.starts_with(before)) << "everything before stays as it was";
    EXPECT_EQ(GroupSections(path), (std::vector<std::string>{"ZJFX_1", "ZJFX_2", "ZJFX_3", "ZJFX_4"}));
}

TEST_F(GroupFile, NamesThatWouldBreakTheFileAreRefused)
{
    const std::string before = vttest::readFile(path);
    // A bracket, an equals sign or a line break would change how the header line reads, and an
    // outer space would be lost on reading. Any is used as the mode so that neither a present nor
    // an absent section can be the cause of the refusal.
    for (const char *bad : {"", " ", "a]b", "[x", "a=b", "a\nb", "a\r", " lead", "trail "}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(IsGroupSectionName(bad));
        EXPECT_EQ(WriteGroupEntry(path, bad, entry("x", 1, {}), TGroupWrite::Any), TGroupEdit::BadName);
    }
    EXPECT_EQ(vttest::readFile(path), before);
    for (const char *good : {"ZJFX_5", "趋势组", "a b"})
        EXPECT_TRUE(IsGroupSectionName(good)) << good;
}

// The file's reader drops every byte up to the space around a name, control bytes too: a name
// edged by one would be written and then never found again.
TEST_F(GroupFile, ControlBytesAroundANameAreRefused)
{
    const std::string before = vttest::readFile(path);
    // The name with the zero byte needs its length, 2, or it would become the empty name, which is
    // refused for another reason.
    for (const std::string &bad : {std::string("\x01"), std::string("\0G", 2), std::string("G\x1f"), std::string("\tG")}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(IsGroupSectionName(bad));
        EXPECT_EQ(WriteGroupEntry(path, bad, entry("x", 1, {}), TGroupWrite::Create), TGroupEdit::BadName);
    }
    EXPECT_EQ(vttest::readFile(path), before);
    EXPECT_TRUE(IsGroupSectionName("G\x01G")) << "inside a name a control byte is kept";
}

TEST_F(GroupFile, EraseTakesOneSectionWhole)
{
    const std::string before = vttest::readFile(path);
    ASSERT_EQ(EraseGroup(path, "zjfx_2"), TGroupEdit::Done);
    const std::string after = vttest::readFile(path);
    // The expected text is the old one with just that block cut out, so a change to any other byte
    // shows as well.
    EXPECT_EQ(after, std::string(before).erase(before.find("[ZJFX_2]"), block(before, "ZJFX_2").size()));
    EXPECT_EQ(EraseGroup(path, "ZJFX_2"), TGroupEdit::NoSection);
    EXPECT_EQ(vttest::readFile(path), after);
}

TEST_F(GroupFile, MovesWrapAndKeepEverySectionsBytes)
{
    const std::string before = vttest::readFile(path);
    struct Row {
        const char *label;
        const char *section;
        int offset;
        std::vector<std::string> order;
    };
    // The rows build on each other, each starting from the order the one before left: 1 2 3, then
    // 3 1 2, 1 3 2, 3 2 1 and 2 3 1. A row put in, taken out or moved changes what the later ones
    // must expect.
    const Row rows[] = {
        {"last down becomes first", "ZJFX_3", 1, {"ZJFX_3", "ZJFX_1", "ZJFX_2"}},
        {"first down becomes second", "zjfx_3", 1, {"ZJFX_1", "ZJFX_3", "ZJFX_2"}},
        {"first up becomes last", "ZJFX_1", -1, {"ZJFX_3", "ZJFX_2", "ZJFX_1"}},
        {"middle up", "ZJFX_2", -1, {"ZJFX_2", "ZJFX_3", "ZJFX_1"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        ASSERT_EQ(MoveGroup(path, row.section, row.offset), TGroupEdit::Done);
        EXPECT_EQ(GroupSections(path), row.order);
        const std::string after = vttest::readFile(path);
        // The equal size catches bytes gained or lost between sections, which the trimmed
        // comparison of the blocks below would let through.
        EXPECT_EQ(after.size(), before.size());
        for (const char *s : {"ZJFX_1", "ZJFX_2", "ZJFX_3"})
            EXPECT_EQ(QByteArray::fromStdString(block(after, s)).trimmed(), QByteArray::fromStdString(block(before, s)).trimmed())
                << s;
        EXPECT_TRUE(after.starts_with("; groups of the K-line window\r\n"))
            << "the lines before the first section stay first";
    }
}

TEST_F(GroupFile, NoFileIsCreatedByADeleteOrAMoveAndALeftOverTempStaysUntouched)
{
    // This path is never written, so each edit must answer NoFile and still leave nothing behind.
    const QString missing = dir.filePath("zhibiao_bk.ini");
    EXPECT_EQ(MoveGroup(missing, "A", 1), TGroupEdit::NoFile);
    EXPECT_EQ(EraseGroup(missing, "A"), TGroupEdit::NoFile);
    EXPECT_EQ(WriteGroupEntry(missing, "AB", entry("x", 1, {}), TGroupWrite::Update), TGroupEdit::NoFile);
    EXPECT_FALSE(QFileInfo::exists(missing));

    // A file with the obvious temporary name is already there. The move must neither read it as
    // its own nor write over it.
    ASSERT_TRUE(vttest::writeFile(path + ".temp", "[Old]\r\nleft=over\r\n"));
    ASSERT_EQ(MoveGroup(path, "ZJFX_1", 1), TGroupEdit::Done);
    EXPECT_EQ(vttest::readFile(path + ".temp"), "[Old]\r\nleft=over\r\n");
    EXPECT_EQ(GroupSections(path), (std::vector<std::string>{"ZJFX_2", "ZJFX_1", "ZJFX_3"}));
}

TEST_F(GroupFile, AFileThatCannotBeReadIsNeverOverwritten)
{
    const QString folder = dir.filePath("cfgdir.ini");
    // A folder under the file's name exists but cannot be read as a file. The answer must be
    // Unreadable and not NoFile, since taking it for a missing file would invite writing a new one
    // in its place.
    ASSERT_TRUE(QDir().mkpath(folder)); // there, but no file to read
    EXPECT_EQ(WriteGroupEntry(folder, "AB", entry("x", 1, {}), TGroupWrite::Any), TGroupEdit::Unreadable);
    EXPECT_EQ(MoveGroup(folder, "AB", 1), TGroupEdit::Unreadable);
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

namespace {
// A file-size limit of 64 bytes while it lives: every longer write stops short, as on a full
// disk (a read-only folder would not stop root, who runs CI).
struct ShortWrites {
    // Going over the limit raises SIGXFSZ, which ends the process by default. It is ignored before
    // the limit drops, so that the write returns an error instead.
    ShortWrites()
    {
        getrlimit(RLIMIT_FSIZE, &old);
        handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // Lowers the soft limit alone; the hard one stays, so the destructor may raise the soft
        // limit again without special rights.
        small.rlim_cur = 64;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    // Undone in reverse: the limit goes back up before the signal gets its old handler, so no
    // write in between can end the process.
    ~ShortWrites()
    {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, handler);
    }
    struct rlimit old {};
    void (*handler)(int) = nullptr;
};
} // namespace

TEST_F(GroupFile, AFailedSaveKeepsTheOldFile)
{
    const std::string before = vttest::readFile(path);
    // The results are kept and checked after the block, because the limit holds for the whole
    // process and could also cut a failure message written to a log file.
    TGroupEdit update, move, erase;
    {
        ShortWrites limit;
        update = WriteGroupEntry(path, "ZJFX_2", entry("Changed", 1, {"itKMA::5::"}), TGroupWrite::Update);
        move = MoveGroup(path, "ZJFX_3", 1);
        // Even with its first section gone the file is well over 64 bytes, so this save fails like
        // the other two.
        erase = EraseGroup(path, "ZJFX_1");
    }
    EXPECT_EQ(update, TGroupEdit::SaveFailed);
    EXPECT_EQ(move, TGroupEdit::SaveFailed);
    EXPECT_EQ(erase, TGroupEdit::SaveFailed);
    EXPECT_EQ(vttest::readFile(path), before) << "a cut file never replaces the whole one";

    {
        // The same check for the general writer: 200 bytes against a limit of 64.
        ShortWrites limit;
        WriteFileMapped(path.toStdString(), std::string(200, 'x'));
    }
    EXPECT_EQ(vttest::readFile(path), before) << "the whole-file writer keeps the old file as well";
}
