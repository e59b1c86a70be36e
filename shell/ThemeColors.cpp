// The theme record's colour values, its reading from a theme file and the four theme files the
// program carries built in.
#include "shell/ThemeColors.h"

#include "common/Commfun.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"

#include <QApplication>
#include <QFile>
#include <QPalette>

#include <charconv>
#include <cstdint>
#include <mutex>

namespace {

// Ties a key of section "Colors" to the record member it fills and to its default text.
// ReadThemeColors and ThemeColourValues both walk this one table, so a colour field without a row
// here is neither read from a file nor listed.
struct ThemeField {
    const char *key;
    QColor TThemeColors::*member;
    const char *defaultText;
};

// Record order; the default text a missing key takes.
const ThemeField kFields[] = {
#include "shell/ThemeFields.inc"
};

// Values are blue-green-red, as in theme files: clRed is 0x0000FF and clBlue 0xFF0000.
struct NamedColour {
    const char *name;
    uint32_t value; // the old toolkit's colour value
};

// The toolkit's colour names; values 0xFF0000nn are system colours (index nn).
// clang-format off
const NamedColour kNamedColours[] = {
    {"clBlack", 0x000000},      {"clMaroon", 0x000080},     {"clGreen", 0x008000},
    {"clOlive", 0x008080},      {"clNavy", 0x800000},       {"clPurple", 0x800080},
    {"clTeal", 0x808000},       {"clGray", 0x808080},       {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},        {"clLime", 0x00FF00},       {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},       {"clFuchsia", 0xFF00FF},    {"clAqua", 0xFFFF00},
    {"clLtGray", 0xC0C0C0},     {"clDkGray", 0x808080},     {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},    {"clNone", 0x1FFFFFFF},     {"clDefault", 0x20000000},
    {"clScrollBar", 0xFF000000}, {"clBackground", 0xFF000001}, {"clActiveCaption", 0xFF000002},
    {"clInactiveCaption", 0xFF000003}, {"clMenu", 0xFF000004}, {"clWindow", 0xFF000005},
    {"clWindowFrame", 0xFF000006}, {"clMenuText", 0xFF000007}, {"clWindowText", 0xFF000008},
    {"clCaptionText", 0xFF000009}, {"clActiveBorder", 0xFF00000A}, {"clInactiveBorder", 0xFF00000B},
    {"clAppWorkSpace", 0xFF00000C}, {"clHighlight", 0xFF00000D}, {"clHighlightText", 0xFF00000E},
    {"clBtnFace", 0xFF00000F},  {"clBtnShadow", 0xFF000010}, {"clGrayText", 0xFF000011},
    {"clBtnText", 0xFF000012},  {"clInactiveCaptionText", 0xFF000013}, {"clBtnHighlight", 0xFF000014},
    {"cl3DDkShadow", 0xFF000015}, {"cl3DLight", 0xFF000016}, {"clInfoText", 0xFF000017},
    {"clInfoBk", 0xFF000018},   {"clHotLight", 0xFF00001A}, {"clGradientActiveCaption", 0xFF00001B},
    {"clGradientInactiveCaption", 0xFF00001C}, {"clMenuHighlight", 0xFF00001D}, {"clMenuBar", 0xFF00001E},
};
// clang-format on

// The nearest role of this platform's palette for each system colour index.
QColor systemColour(unsigned index)
{
    // clang-format off
    static const QPalette::ColorRole roles[] = {
        QPalette::Button,     QPalette::Window,     QPalette::Highlight,  QPalette::Mid,
        QPalette::Window,     QPalette::Base,       QPalette::Shadow,     QPalette::WindowText,
        QPalette::Text,       QPalette::HighlightedText, QPalette::Button, QPalette::Button,
        QPalette::Mid,        QPalette::Highlight,  QPalette::HighlightedText, QPalette::Button,
        QPalette::Dark,       QPalette::PlaceholderText, QPalette::ButtonText, QPalette::WindowText,
        QPalette::Light,      QPalette::Shadow,     QPalette::Midlight,   QPalette::ToolTipText,
        QPalette::ToolTipBase, QPalette::Window,    QPalette::Link,       QPalette::Highlight,
        QPalette::Mid,        QPalette::Highlight,  QPalette::Window};
    // clang-format on
    if (index >= std::size(roles))
        return {};
    // The palette is asked at the moment of the call and the result is a plain colour, so a later
    // palette change does not reach a record already read.
    return QApplication::palette().color(roles[index]);
}

// Sorts a value by its high byte. 0x0000FF gives red, 0xFF00000F gives index 15 and so the Button
// role, and 0xFF0000FF lies past the role table and gives an invalid colour.
QColor colourOfValue(uint32_t v)
{
    // Tested first, because neither value has the 0xFF high byte: further down, clNone would come
    // out as white and clDefault as black.
    if (v == 0x1FFFFFFF || v == 0x20000000) // clNone, clDefault
        return {};
    if ((v & 0xFF000000u) == 0xFF000000u)
        return systemColour(v & 0xFFu);
    // Blue-green-red: red is the lowest byte. The high byte of a plain colour is not looked at.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    return vt::iniNameEquals(a, b);
}

} // namespace

QByteArray BuiltInThemeText(const QString &fileName)
{
    // A resource of a static library is registered by hand, once.
    static std::once_flag once;
    // The flag lets concurrent first callers wait until the resource is registered. The macro must
    // not be expanded inside a namespace, so this function stays at global scope.
    std::call_once(once, [] { Q_INIT_RESOURCE(themes); });
    QFile builtIn(QStringLiteral(":/themes/") + fileName);
    return builtIn.open(QIODevice::ReadOnly) ? builtIn.readAll() : QByteArray();
}

const TThemeColors &BuiltInTheme()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // System colours in it are those of the palette at that first call.
    static const TThemeColors theme = [] {
        vt::IniFile ini;
        ini.parse(BuiltInThemeText(QStringLiteral("light_theme.ini")).toStdString());
        return ReadThemeColors(ini, QStringLiteral(":/themes/light_theme.ini"));
    }();
    return theme;
}

// Samples three colours that start out invalid. Fields such as gray_color or red_color would not
// do, since they hold a valid colour even in a record no theme was read into. A record with all
// three at "clNone" counts as not loaded.
bool ThemeLoaded(const TThemeColors &t)
{
    return t.form_color.isValid() || t.kup_color2.isValid() || t.kdown_color2.isValid();
}

const TThemeColors &ThemeOrBuiltIn(const TThemeColors *record)
{
    // The result refers to the caller's record, not to a copy, so that record must outlive its
    // use.
    return record && ThemeLoaded(*record) ? *record : BuiltInTheme();
}

// Tries the names first, then an optional sign, an optional base prefix and the digits. out is
// written only on success. "$0000FF" and "255" both give red; "clNone" succeeds too, with an
// invalid colour.
bool ParseThemeColour(std::string_view text, QColor &out)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (text.empty())
        return false;
    for (const NamedColour &c : kNamedColours)
        if (equalsNoCase(text, c.name)) {
            out = colourOfValue(c.value);
            return true;
        }
    // The sign is taken off by hand because from_chars accepts no minus for an unsigned type and
    // no plus at all. A second sign therefore fails below.
    bool negative = false;
    if (text.front() == '-' || text.front() == '+') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (!text.empty() && text.front() == '$') {
        base = 16;
        // from_chars knows no base prefix, so it is removed here. A bare "0x" is too short for
        // this branch and fails as a decimal number at the x.
        text.remove_prefix(1);
    } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return false;
    uint64_t magnitude = 0;
    // Parsing into 64 bits lets a value just over 32 bits be seen and refused instead of wrapping.
    // The end check refuses trailing characters, as in "12ab".
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (ec != std::errc() || end != text.data() + text.size() || magnitude > 0xFFFFFFFFull)
        return false;
    // Negative numbers go down to -2147483648, the lowest signed 32-bit value, while positive ones
    // may use all 32 bits.
    if (negative && magnitude > 0x80000000ull)
        return false;
    // Two's complement maps a signed number back to its bits: -16777201 becomes 0xFF00000F, the
    // value of clBtnFace.
    const uint32_t value = negative ? uint32_t(0u - uint32_t(magnitude)) : uint32_t(magnitude);
    out = colourOfValue(value);
    return true;
}

// Walks the field table and always returns a complete record. A key at "clNone" counts as read and
// keeps its invalid colour; the default is only for keys that are missing or do not convert.
TThemeColors ReadThemeColors(const vt::IniFile &ini, const QString &file, std::vector<std::string> *badKeys)
{
    TThemeColors t;
    // One value the toolkit cannot read spoils only its own key, which takes its default. The
    // file's keys that could not be read (no colour, or missing) go to the log in one line.
    int bad = 0, missing = 0;
    std::string firstBad, firstMissing;
    for (const ThemeField &f : kFields) {
        bool found = false;
        const std::string text = ini.value("Colors", f.key, &found);
        QColor colour;
        if (found && ParseThemeColour(text, colour)) {
            t.*f.member = colour;
            continue;
        }
        // The two kinds of fault are counted apart: badKeys receives only keys that are present
        // but unreadable, never missing ones.
        if (found) {
            if (++bad == 1)
                firstBad = std::string(f.key) + "=" + text + " is no colour";
            if (badKeys)
                badKeys->push_back(f.key);
        } else if (++missing == 1) {
            firstMissing = std::string(f.key) + " is missing";
        }
        // colour is still invalid here, since a failed parse leaves it alone, so a default that
        // did not convert would leave the field at "none".
        ParseThemeColour(f.defaultText, colour);
        t.*f.member = colour;
    }
    // With 2 unreadable and 3 missing keys the line reports 5 faults, 3 of them missing, and
    // quotes the first unreadable one; a missing key is quoted only when nothing was unreadable.
    if (bad + missing > 0)
        WriteErrorLog("<theme - load> " + vt::utf16ToGbk(file) + ": " + std::to_string(bad + missing) + " of " +
                      std::to_string(std::size(kFields)) + " colours unreadable (" + std::to_string(missing) +
                      " missing), their defaults used; the first: [Colors] " + (bad ? firstBad : firstMissing));
    bool found = false;
    // The skin name is text, not a colour, so it cannot sit in the field table and is read on its
    // own. Its absence is not counted in the log line.
    const std::string skin = ini.value("Colors", "tableview_skinName", &found);
    t.tableview_skinName = found ? QString::fromStdString(skin) : QStringLiteral("Metropolis");
    return t;
}

// Colours come in table order, and a colour used by several fields appears once for each.
std::vector<QColor> ThemeColourValues(const TThemeColors &colors)
{
    std::vector<QColor> out;
    for (const ThemeField &f : kFields)
        if ((colors.*f.member).isValid())
            out.push_back(colors.*f.member);
    return out;
}
