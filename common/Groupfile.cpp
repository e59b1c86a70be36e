/*
 * Looks up, writes, erases and moves the sections of an indicator-group file. Each edit loads the
 * file into a local IniFile, tests that the request fits what is there, changes the document and
 * saves it through saveGroupFile. A failed test returns its own TGroupEdit value before the save,
 * so the disk is not touched. Nothing is cached between calls, so each lookup or edit reads the
 * file again.
 */
#include "common/Groupfile.h"

#include "platform/IniFile.h"

#include <QFileInfo>

namespace {

// The file as it stands; Done also for a missing file when that is allowed (empty document).
TGroupEdit loadGroupFile(vt::IniFile &ini, const QString &path, bool mayBeMissing)
{
    // Set even when the file is missing, because saveGroupFile later saves the same object and
    // needs to know where.
    ini.setPath(path);
    if (!QFileInfo::exists(path))
        return mayBeMissing ? TGroupEdit::Done : TGroupEdit::NoFile;
    return ini.load() ? TGroupEdit::Done : TGroupEdit::Unreadable;
}

TGroupEdit saveGroupFile(const vt::IniFile &ini)
{
    return ini.save() ? TGroupEdit::Done : TGroupEdit::SaveFailed;
}

} // namespace

bool IsGroupSectionName(std::string_view name)
{
    if (name.find_first_of("[]=\r\n") != std::string_view::npos)
        return false;
    // Blanks around a name are lost on reading, and the reader counts every byte up to the space
    // as one (control bytes too); a name of blanks alone is none.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    // The cast to unsigned char matters for GBK text: its bytes above 127 can be negative as plain
    // char and would count as blanks. "MA 1" passes, while " MA" and a name ending in a tab are
    // refused.
    return !name.empty() && !blank(name.front()) && !blank(name.back());
}

std::vector<std::string> GroupSections(const QString &path)
{
    return vt::IniFile(path).sections();
}

// The first match in file order is returned. Empty also stands for a missing file, as that has no
// sections.
std::string FindGroupSection(const QString &path, std::string_view name)
{
    for (const std::string &s : GroupSections(path))
        if (vt::iniNameEquals(s, name))
            return s;
    return {};
}

TGroupEdit WriteGroupEntry(const QString &path, std::string_view section, const TGroupEntry &entry, TGroupWrite mode)
{
    if (!IsGroupSectionName(section))
        return TGroupEdit::BadName;
    vt::IniFile ini;
    // Create and Any start from an empty document when there is no file; Update gets NoFile.
    if (TGroupEdit r = loadGroupFile(ini, path, mode != TGroupWrite::Update); r != TGroupEdit::Done)
        return r;
    bool present = false;
    // Names are compared as in FindGroupSection, so with "MA" in the file, Create refuses "ma" as
    // existing.
    for (const std::string &s : ini.sections())
        present = present || vt::iniNameEquals(s, section);
    if (mode == TGroupWrite::Create && present)
        return TGroupEdit::Exists;
    if (mode == TGroupWrite::Update && !present)
        return TGroupEdit::NoSection;
    ini.setValue(section, "NameStr", entry.nameStr);
    ini.setValue(section, "chartCount", std::to_string(entry.chartCount));
    // All six panes are written, empty ones too, so an update leaves no text behind from a pane
    // that has since been cleared.
    for (size_t i = 0; i < entry.panes.size(); ++i)
        ini.setValue(section, "Indicators" + std::to_string(i), entry.panes[i]);
    return saveGroupFile(ini);
}

TGroupEdit EraseGroup(const QString &path, std::string_view section)
{
    vt::IniFile ini;
    if (TGroupEdit r = loadGroupFile(ini, path, false); r != TGroupEdit::Done)
        return r;
    bool present = false;
    for (const std::string &s : ini.sections())
        present = present || vt::iniNameEquals(s, section);
    // Checked before removing, so an unknown name is reported and the file is not rewritten for
    // nothing.
    if (!present)
        return TGroupEdit::NoSection;
    ini.removeSection(section);
    return saveGroupFile(ini);
}

TGroupEdit MoveGroup(const QString &path, std::string_view section, int offset)
{
    vt::IniFile ini;
    if (TGroupEdit r = loadGroupFile(ini, path, false); r != TGroupEdit::Done)
        return r;
    if (!ini.moveSection(section, offset))
        return TGroupEdit::NoSection;
    return saveGroupFile(ini);
}
