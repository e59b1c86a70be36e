#pragma once
// The small pieces of the sign-in: session tokens, the saved login settings (cfg/info.ini,
// section LayoutInfo, names and values XXE-encoded as before), the server lines of glo_info
// and the file hosts formed from the domain stem.
#include <QString>
#include <array>
#include <string>

// A typed account name or password as the account is checked and stored: blanks at both ends
// removed. The sign-in and the password change both take it, so a password stored by the change
// is the one the sign-in compares. (A control character at an end stays, and the callers refuse it.)
QString TrimTyped(const QString &text);

// A token of `length` characters from a-z, A-Z, 0-9, drawn from the system's cryptographic
// random source without bias.
std::string MakeSessionToken(int length);

// XXE text coding (fill character "+"): one byte per character, characters above 255 become
// "?"; lines of at most 63 bytes joined by "\r\n". Decoding text that is not XXE gives "".
std::string XxeEncode(const QString &text);
QString XxeDecode(const std::string &coded);

// What the login dialog keeps between runs.
struct TLoginSettings {
    QString User; // as typed, blanks kept
    bool SavePassword = false;
    int ServerIndex = 0; // saved under the key "SeverIndex"
    bool RiskAccepted = false;
};

// Reads section LayoutInfo of `iniPath`; missing or malformed values give unticked boxes and
// the first server line.
TLoginSettings ReadLoginSettings(const QString &iniPath);
// Writes the five keys in order. "PW" is always written empty: a remembered password lives in
// the desktop's secret store, never in the settings file.
void WriteLoginSettings(const QString &iniPath, const TLoginSettings &settings);
// cfg/info.ini of the program.
QString LoginSettingsPath();

// Up to five server lines cut from ipstr at "()"; missing lines are empty.
std::array<std::string, 5> SplitServerLines(const std::string &ipStr);

// A server line "host" or "host:udpPort:tcpPort" (the local data server's ports may differ
// from the standard 16010 and 10051).
struct TServerLine {
    std::string Host;
    int UdpPort = 16010;
    int TcpPort = 10051;
};
TServerLine ParseServerLine(const std::string &line);

// File host of server line 0 or 1: label + "." + stem + ".com". A stem already in "host:port"
// form (the local data server) names the host directly.
std::string FileHostForLine(const std::string &stem, int line);
