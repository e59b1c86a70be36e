#pragma once
// INI settings files with the semantics the terminal relies on (QSettings differs):
// - section and key names match without regard to ASCII case;
// - a value comes back without blanks around it and without one pair of enclosing quotes,
//   cut to 2,047 bytes;
// - a section exists only while it holds a key; sections are listed in file order;
// - a write replaces the value in place or appends the key (and section), creates the
//   folder, and saves atomically (temporary file, then rename);
// - text on disk is GBK; values are narrow GBK std::string, with QString conveniences.
#include <QString>

#include <initializer_list>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vt {

class IniFile {
public:
    static constexpr size_t MaxValueBytes = 2047;

    IniFile() = default;
    // Loads the file at path; a missing or unreadable file gives an empty document.
    explicit IniFile(const QString &path);

    // Re-reads the file; false when it does not exist or cannot be read (the document is then empty).
    bool load();
    // Writes the document: creates the folder, writes a temporary file and renames it over the old one.
    bool save() const;
    const QString &path() const { return path_; }
    void setPath(const QString &path) { path_ = path; }
    // Parses text (GBK bytes) as the document.
    void parse(std::string_view text);
    // Whether the text read was no narrow text at all (UTF-16, with its byte-order mark or its zero
    // bytes): its keys cannot be read, and every value reads as missing.
    bool wideText() const { return wide_; }
    std::string toText() const;

    bool hasSection(std::string_view section) const;
    bool hasKey(std::string_view section, std::string_view key) const;
    // The value, or "" when the section or key is missing; found tells which.
    std::string value(std::string_view section, std::string_view key, bool *found = nullptr) const;
    QString text(std::string_view section, std::string_view key, const QString &def = {}) const;
    int intValue(std::string_view section, std::string_view key, int def) const;

    void setValue(std::string_view section, std::string_view key, std::string_view value);
    void setText(std::string_view section, std::string_view key, const QString &value);
    void removeKey(std::string_view section, std::string_view key);
    void removeSection(std::string_view section);

    // Section names in file order, each once (as the platform lists them: also sections
    // without keys, which hasSection() does not count as present).
    std::vector<std::string> sections() const;
    // Keys of the section in file order, each once.
    std::vector<std::string> keys(std::string_view section) const;
    // Keys with their values, in file order.
    std::vector<std::pair<std::string, std::string>> entries(std::string_view section) const;
    // Moves the section (every block of that name, with its lines as they are) offset places
    // along the section order, wrapping around at either end; false when there is no such section.
    bool moveSection(std::string_view section, int offset);

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        std::string raw;
        Kind kind = Kind::Other;
        std::string name; // section or key name, trimmed
    };
    static Line classify(std::string raw);
    int findKeyLine(std::string_view section, std::string_view key) const;

    QString path_;
    std::vector<Line> lines_;
    bool wide_ = false;
};

// Case-insensitive ASCII comparison used for section and key names.
bool iniNameEquals(std::string_view a, std::string_view b);
// The value part of "key=value" as read: trimmed, one pair of quotes removed, cut to 2,047 bytes.
std::string iniCleanValue(std::string_view rawValue);

// What scanIniSections read of a file.
struct IniScan {
    bool opened = false; // the file exists and was read
    size_t bytes = 0;    // the bytes read from it
    bool cut = false;    // it is longer than the bytes allowed: the rest was not read
};

// Reads the keys of a few sections from the first maxBytes of an INI file without building its
// document, for files a view reads often or that may have grown huge. `sectionIndex` maps a
// section name to an index (< 0: not wanted); every key line of a wanted section goes to `onKey`
// with that index and the key's name and value as IniFile reads them, in file order (a key given
// twice comes twice: IniFile's reading is the first). Lines of other sections are passed over
// without a copy. A cut file ends at the last line complete within maxBytes.
IniScan scanIniSections(const QString &path, size_t maxBytes, const std::function<int(std::string_view section)> &sectionIndex,
                        const std::function<void(int index, std::string_view key, std::string value)> &onKey);

// One-shot read and write of a single key, serialised across threads of this process.
std::string iniRead(const QString &path, std::string_view section, std::string_view key);
// Like iniRead, but false when the file exists and cannot be read (a missing file, section or
// key is no failure: out becomes "" and the result is true).
bool iniTryRead(const QString &path, std::string_view section, std::string_view key, std::string &out);
bool iniWrite(const QString &path, std::string_view section, std::string_view key, std::string_view value);
// Several keys of one section in one read-modify-write (one save).
bool iniWriteValues(const QString &path, std::string_view section,
                    std::initializer_list<std::pair<std::string_view, std::string_view>> values);

} // namespace vt
