// A theme file into the colour record: a key is reported bad only when the file holds it with a
// value that is no colour, each key reported once, and the colour reader takes any text.
#include "tests/fuzz/Fuzz.h"

#include "platform/IniFile.h"
#include "settings/Theme.h"
#include "tests/support/Files.h"

#include <algorithm>
#include <set>

VT_FUZZ_TARGET(theme)
{
    vtfuzz::setUpProcess();
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    FUZZ_CHECK(vttest::writeFile(vtfuzz::settingsFolder() + "fuzz_theme.ini", text));

    std::vector<std::string> bad;
    const TThemeColors colours = LoadThemeColors("cfg//fuzz_theme.ini", &bad);
    (void)colours;

    vt::IniFile ini;
    ini.parse(text);
    std::set<std::string> unreadable;
    for (const auto &[key, value] : ini.entries("Colors")) {
        QColor c;
        if (!ParseThemeColour(value, c))
            unreadable.insert(key);
    }
    std::set<std::string> seen;
    for (const std::string &key : bad) {
        FUZZ_CHECK(seen.insert(key).second);
        // the record spells the key as the file's first line of that key may not: compare case-blind
        const bool known = std::any_of(unreadable.begin(), unreadable.end(),
                                       [&](const std::string &k) { return vt::iniNameEquals(k, key); });
        FUZZ_CHECK(known);
    }
    return 0;
}
