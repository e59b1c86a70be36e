// INI documents: whatever the text, every value comes back trimmed, unquoted and within 2,047
// bytes, the document survives its own text and a save and load unchanged, and a write, a key's
// removal or a section's move touch nothing else.
#include "tests/fuzz/Fuzz.h"

#include "platform/IniFile.h"

#include <algorithm>

namespace {

using Entries = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

Entries everything(const vt::IniFile &ini)
{
    Entries all;
    for (const std::string &s : ini.sections())
        all.emplace_back(s, ini.entries(s));
    return all;
}

// Sections in any order, each with the same entries.
bool sameSet(Entries a, Entries b)
{
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

} // namespace

namespace {
// What a written value reads back as: itself, cut to the longest value the reader keeps.
std::string writtenBack(std::string_view value)
{
    return vt::iniCleanValue("\"" + std::string(value) + "\"");
}
} // namespace

VT_FUZZ_TARGET(ini)
{
    vtfuzz::setUpProcess();
    vtfuzz::Input in(data, size);
    const uint8_t op = in.byte();
    // a value is one line: the writers store no line breaks
    std::string_view newValue = in.piece("\n");
    newValue = newValue.substr(0, newValue.find('\r'));
    const std::string_view text = in.rest();

    vt::IniFile ini;
    ini.parse(text);
    const Entries before = everything(ini);
    for (const auto &[section, entries] : before) {
        FUZZ_CHECK(ini.hasSection(section) == !entries.empty());
        for (const auto &[key, value] : entries) {
            FUZZ_CHECK(value.size() <= vt::IniFile::MaxValueBytes);
            bool found = false;
            FUZZ_CHECK(ini.value(section, key, &found) == value && found);
            FUZZ_CHECK(ini.hasKey(section, key));
        }
    }

    // the document's own text reads back as the same document
    vt::IniFile again;
    again.parse(ini.toText());
    FUZZ_CHECK(everything(again) == before);

    const std::vector<std::string> sections = ini.sections();
    const std::string section = sections.empty() ? std::string("fuzz") : sections[op % sections.size()];
    switch ((op >> 5) & 3) {
    case 0: { // a write replaces or adds one key
        ini.setValue(section, "fuzzkey", newValue);
        FUZZ_CHECK(ini.value(section, "fuzzkey") == writtenBack(newValue));
        vt::IniFile other;
        other.parse(ini.toText());
        FUZZ_CHECK(other.value(section, "fuzzkey") == writtenBack(newValue));
        for (const auto &[s, entries] : before)
            for (const auto &[key, value] : entries)
                if (!(vt::iniNameEquals(s, section) && vt::iniNameEquals(key, "fuzzkey")))
                    FUZZ_CHECK(other.value(s, key) == value);
        break;
    }
    case 1: { // a removal takes every line of that key in the section, nothing else
        const auto keys = ini.keys(section);
        const std::string key = keys.empty() ? std::string("none") : keys[op % keys.size()];
        ini.removeKey(section, key);
        FUZZ_CHECK(!ini.hasKey(section, key));
        for (const auto &[s, entries] : before)
            for (const auto &[k, value] : entries)
                if (!(vt::iniNameEquals(s, section) && vt::iniNameEquals(k, key)))
                    FUZZ_CHECK(ini.value(s, k) == value);
        break;
    }
    case 2: { // a move changes the order, never the contents
        const int offset = int(op & 7) - 4;
        FUZZ_CHECK(ini.moveSection(section, offset) == !sections.empty());
        FUZZ_CHECK(sameSet(everything(ini), before));
        break;
    }
    default: { // saved and loaded again, the document is the same
        const QString path = vtfuzz::settingsFolder() + "fuzz.ini";
        ini.setPath(path);
        FUZZ_CHECK(ini.save());
        vt::IniFile loaded(path);
        FUZZ_CHECK(everything(loaded) == before);
        break;
    }
    }
    return 0;
}
