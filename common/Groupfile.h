#pragma once
// Writing the indicator-group files ("cfg//zhibiao.ini", "cfg//zhibiao_bk.ini"). Every change is
// one load, one change in memory and one atomic save of the whole file: a save that fails leaves
// the old file as it was, and a file that exists but cannot be read is never overwritten.
#include <QString>

#include <array>
#include <string>
#include <string_view>
#include <vector>

// One group section as the writers write it, in this key order: "NameStr", "chartCount",
// "Indicators0" .. "Indicators5" (an empty text for an empty pane).
struct TGroupEntry {
    std::string nameStr; // GBK
    int chartCount = 1;
    std::array<std::string, 6> panes;
};

enum class TGroupEdit {
    Done,
    NoFile,     // the file is not on disk (nothing is created)
    Unreadable, // the file is there but could not be read (nothing is written)
    NoSection,  // no section of that name
    Exists,     // a section of that name is already there (create)
    BadName,    // a section name that would break the file: empty, or holding "[", "]", "=", a line break
    SaveFailed, // the save was refused (read-only file or folder); the old file stands
};

enum class TGroupWrite {
    Create, // the section must be new; it goes to the end of the file
    Update, // the section must exist; it keeps its place
    Any,    // either
};

// A section name the file can hold and give back unchanged.
bool IsGroupSectionName(std::string_view name);
// Sections of the file in file order (a missing file has none).
std::vector<std::string> GroupSections(const QString &path);
// The section name as the file spells it when name matches one case-blind; "" when none does.
std::string FindGroupSection(const QString &path, std::string_view name);

// Writes the eight keys of the section; other keys and sections are left byte for byte.
// Create and Any may create the file; Update needs it.
TGroupEdit WriteGroupEntry(const QString &path, std::string_view section, const TGroupEntry &entry, TGroupWrite mode);
// Erases the section with all its keys.
TGroupEdit EraseGroup(const QString &path, std::string_view section);
// Moves the section offset places along the file (1: down, -1: up), wrapping at either end.
TGroupEdit MoveGroup(const QString &path, std::string_view section, int offset);
