// The indicator-group file: a write, an erase or a move either leaves the file byte for byte or
// does exactly its change, every other section keeping its keys and values.
#include "tests/fuzz/Fuzz.h"

#include "common/Commfun.h"
#include "common/Groupfile.h"
#include "platform/IniFile.h"
#include "tests/support/Files.h"

#include <algorithm>

namespace {

using Entries = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

// Sections (with keys) and their entries, sorted by name; the one named skip left out.
Entries contents(const QString &path, std::string_view skip = {})
{
    const vt::IniFile ini(path);
    Entries all;
    for (const std::string &s : ini.sections())
        if (!(skip.data() && vt::iniNameEquals(s, skip)) && ini.hasSection(s))
            all.emplace_back(s, ini.entries(s));
    std::sort(all.begin(), all.end());
    return all;
}

// One line of the input, as a dialog gives it: no line breaks.
std::string_view oneLine(vtfuzz::Input &in)
{
    std::string_view s = in.piece("\n");
    return s.substr(0, s.find('\r'));
}

} // namespace

namespace {
// What a written value reads back as: itself, cut to the longest value the reader keeps.
std::string writtenBack(std::string_view value)
{
    return vt::iniCleanValue("\"" + std::string(value) + "\"");
}
} // namespace

VT_FUZZ_TARGET(groupfile)
{
    vtfuzz::setUpProcess();
    static const QString path = vtfuzz::settingsFolder() + "zhibiao.ini";
    vtfuzz::Input in(data, size);
    const uint8_t op = in.byte();
    const std::string_view wanted = oneLine(in);
    TGroupEntry entry;
    entry.nameStr = oneLine(in);
    entry.chartCount = int(op & 7);
    for (std::string &pane : entry.panes)
        pane = oneLine(in);
    const std::string_view text = in.rest();
    FUZZ_CHECK(vttest::writeFile(path, text));

    const std::vector<std::string> sections = GroupSections(path);
    FUZZ_CHECK(sections == vt::IniFile(path).sections());
    // an existing section (spelled in any case) or a name of the input
    std::string section(wanted);
    if (!sections.empty() && (op & 8))
        section = sections[op % sections.size()];
    const std::string found = FindGroupSection(path, section);
    FUZZ_CHECK(found.empty() || vt::iniNameEquals(found, section));

    const Entries before = contents(path);
    const Entries others = contents(path, section);
    TGroupEdit r = TGroupEdit::Done;
    switch ((op >> 4) & 3) {
    case 0:
    case 1: {
        const TGroupWrite mode = (op & 0x40)   ? TGroupWrite::Update
                                 : (op & 0x80) ? TGroupWrite::Create
                                               : TGroupWrite::Any;
        r = WriteGroupEntry(path, section, entry, mode);
        FUZZ_CHECK((r == TGroupEdit::BadName) == !IsGroupSectionName(section));
        if (r == TGroupEdit::Done) {
            const vt::IniFile ini(path);
            FUZZ_CHECK(ini.value(section, "NameStr") == writtenBack(entry.nameStr));
            FUZZ_CHECK(ini.value(section, "chartCount") == std::to_string(entry.chartCount));
            for (size_t i = 0; i < entry.panes.size(); ++i)
                FUZZ_CHECK(ini.value(section, "Indicators" + std::to_string(i)) == writtenBack(entry.panes[i]));
            FUZZ_CHECK(contents(path, section) == others);
        }
        break;
    }
    case 2:
        r = EraseGroup(path, section);
        if (r == TGroupEdit::Done) {
            FUZZ_CHECK(FindGroupSection(path, section).empty());
            FUZZ_CHECK(contents(path) == others);
        }
        break;
    default:
        r = MoveGroup(path, section, int(op & 3) - 2);
        if (r == TGroupEdit::Done)
            FUZZ_CHECK(contents(path) == before);
        break;
    }
    if (r != TGroupEdit::Done)
        FUZZ_CHECK(ReadTextFile(path.toStdString()) == text);
    return 0;
}
