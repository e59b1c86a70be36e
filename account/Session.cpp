/*
 * Converts the sign-in's small pieces of data between their stored or sent form and the values the
 * program uses. The functions keep no state between calls, and the settings path is passed in, so
 * any ini file can be read or written. ReadLoginSettings and WriteLoginSettings mirror each other:
 * the user name passes through the XXE pair, and the key names must match on both sides. Malformed
 * input leads to empty text or a default, not to an exception of this code's own.
 */
#include "account/Session.h"

#include "platform/AppPaths.h"
#include "platform/IniFile.h"

#include <QRandomGenerator>

#include <charconv>

namespace {

constexpr char kTokenAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// A character's position is its six-bit value, so the order is part of the stored format: '+' is
// 0, '0' is 2, 'A' is 12.
constexpr char kXxeAlphabet[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr char kFill = '+';
// 63 is the largest count one length character can hold. It is also a multiple of 3, so a full
// line is 21 whole groups without fill.
constexpr int kLineBytes = 63;

int xxeIndex(char c)
{
    // The bound of 64 leaves out the string's closing NUL, which would otherwise be found as index
    // 64.
    for (int i = 0; i < 64; ++i)
        if (kXxeAlphabet[i] == c)
            return i;
    return -1;
}

// Reads a leading decimal number and ignores what follows it: "12ab" gives 12. Empty text, a
// leading blank or plus sign, and a number too large for int give the fallback.
int parseInt(const std::string &s, int fallback)
{
    int v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr == s.data())
        return fallback;
    return v;
}

// The two fixed first labels of the file hosts.
constexpr const char *kFileHostLabels[2] = {"file1", "file2"};

} // namespace

QString TrimTyped(const QString &text)
{
    return text.trimmed();
}

std::string MakeSessionToken(int length)
{
    std::string token;
    if (length <= 0)
        return token;
    token.reserve(size_t(length));
    QRandomGenerator *rng = QRandomGenerator::system();
    // 62 is the alphabet's length without its closing NUL.
    for (int i = 0; i < length; ++i)
        token.push_back(kTokenAlphabet[rng->bounded(62u)]);
    return token;
}

std::string XxeEncode(const QString &text)
{
    std::string bytes;
    bytes.reserve(size_t(text.size()));
    for (const QChar ch : text)
        bytes.push_back(ch.unicode() < 256 ? char(ch.unicode()) : '?');
    std::string out;
    for (size_t start = 0; start < bytes.size(); start += kLineBytes) {
        if (start)
            out += "\r\n";
        const size_t n = std::min<size_t>(kLineBytes, bytes.size() - start);
        // The line opens with its byte count as one character; "a" becomes "-ME++" and "abc"
        // becomes "1MK7X".
        out.push_back(kXxeAlphabet[n]);
        for (size_t i = 0; i < n; i += 3) {
            const size_t left = n - i;
            const unsigned b0 = uchar(bytes[start + i]);
            const unsigned b1 = left > 1 ? uchar(bytes[start + i + 1]) : 0;
            const unsigned b2 = left > 2 ? uchar(bytes[start + i + 2]) : 0;
            const unsigned bits = (b0 << 16) | (b1 << 8) | b2;
            out.push_back(kXxeAlphabet[(bits >> 18) & 63]);
            out.push_back(kXxeAlphabet[(bits >> 12) & 63]);
            out.push_back(left > 1 ? kXxeAlphabet[(bits >> 6) & 63] : kFill);
            out.push_back(left > 2 ? kXxeAlphabet[bits & 63] : kFill);
        }
    }
    return out;
}

QString XxeDecode(const std::string &coded)
{
    QString out;
    size_t pos = 0;
    while (pos < coded.size()) {
        size_t eol = coded.find_first_of("\r\n", pos);
        const std::string line = coded.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        // A run of line-break characters counts as one break, so "\r\n" does not produce an empty
        // line in between.
        pos = eol == std::string::npos ? coded.size() : coded.find_first_not_of("\r\n", eol);
        if (pos == std::string::npos)
            pos = coded.size();
        if (line.empty())
            continue;
        const int n = xxeIndex(line[0]);
        if (n < 0 || n > kLineBytes)
            return {};
        // Rounds up to whole groups: 4 bytes need 2 groups, 8 characters. A line shorter than that
        // rejects the whole text, while extra characters at its end are ignored.
        const size_t groups = size_t(n + 2) / 3;
        if (line.size() < 1 + groups * 4)
            return {};
        int produced = 0;
        for (size_t g = 0; g < groups; ++g) {
            unsigned bits = 0;
            for (int k = 0; k < 4; ++k) {
                const char c = line[1 + g * 4 + size_t(k)];
                const int idx = xxeIndex(c); // the fill character is index 0 as well
                if (idx < 0)
                    return {};
                bits = (bits << 6) | unsigned(idx);
            }
            const unsigned char b[3] = {uchar(bits >> 16), uchar(bits >> 8), uchar(bits)};
            // The byte count, not the fill, decides where output stops: with n = 1 only the first
            // of the group's three bytes is kept.
            for (int k = 0; k < 3 && produced < n; ++k, ++produced)
                out.append(QChar(b[k]));
        }
    }
    return out;
}

QString LoginSettingsPath()
{
    return vt::settingsFolder() + QStringLiteral("info.ini");
}

TLoginSettings ReadLoginSettings(const QString &iniPath)
{
    const vt::IniFile ini(iniPath);
    TLoginSettings s;
    s.User = XxeDecode(ini.value("LayoutInfo", "User"));
    s.SavePassword = parseInt(ini.value("LayoutInfo", "SavePW"), 0) != 0;
    // The key's spelling must stay the same here and in WriteLoginSettings, or the saved choice is
    // lost.
    s.ServerIndex = parseInt(ini.value("LayoutInfo", "SeverIndex"), 0);
    if (s.ServerIndex < 0 || s.ServerIndex > 1)
        s.ServerIndex = 0;
    s.RiskAccepted = parseInt(ini.value("LayoutInfo", "FXS"), 0) != 0;
    return s;
}

void WriteLoginSettings(const QString &iniPath, const TLoginSettings &s)
{
    // One save (each save is a synced write of the whole file).
    const std::string user = XxeEncode(s.User), serverIndex = std::to_string(s.ServerIndex);
    vt::iniWriteValues(iniPath, "LayoutInfo",
                       {{"User", user},
                        {"PW", ""},
                        {"SavePW", s.SavePassword ? "1" : "0"},
                        {"SeverIndex", serverIndex},
                        {"FXS", s.RiskAccepted ? "1" : "0"}});
}

// Empty entries keep their place: "a()()b" gives "a", "", "b" and two empty lines. Text after a
// fifth separator is dropped.
std::array<std::string, 5> SplitServerLines(const std::string &ipStr)
{
    std::array<std::string, 5> lines;
    size_t pos = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t at = ipStr.find("()", pos);
        lines[i] = ipStr.substr(pos, at == std::string::npos ? std::string::npos : at - pos);
        if (at == std::string::npos)
            break;
        pos = at + 2;
    }
    return lines;
}

TServerLine ParseServerLine(const std::string &line)
{
    TServerLine s;
    const size_t c1 = line.find(':');
    s.Host = line.substr(0, c1);
    if (c1 != std::string::npos) {
        const size_t c2 = line.find(':', c1 + 1);
        // A port that is empty or not a number keeps its default: "host::7001" leaves UdpPort at
        // 16010 and sets TcpPort to 7001.
        s.UdpPort = parseInt(line.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1), s.UdpPort);
        if (c2 != std::string::npos)
            s.TcpPort = parseInt(line.substr(c2 + 1), s.TcpPort);
    }
    return s;
}

std::string FileHostForLine(const std::string &stem, int line)
{
    if (stem.find(':') != std::string::npos)
        return stem;
    return std::string(kFileHostLabels[line == 1 ? 1 : 0]) + "." + stem + ".com";
}
