#pragma once
// GBK (code page 936) narrow text to and from UTF-16, at the edges of the program.
// Narrow text throughout the terminal is std::string holding GBK bytes.
#include <QString>
#include <string>
#include <string_view>

namespace vt {

QString gbkToUtf16(std::string_view gbk);
// Characters that GBK lacks become "?".
std::string utf16ToGbk(QStringView text);
inline std::string utf16ToGbk(const QString &text)
{
    return utf16ToGbk(QStringView(text));
}
// Shorthand for literals in source (UTF-8) that must become GBK narrow text.
inline std::string gbk(const char *utf8)
{
    return utf16ToGbk(QString::fromUtf8(utf8));
}

// True when byte b can open a double-byte GBK character.
inline bool isGbkLeadByte(unsigned char b)
{
    return b >= 0x81 && b <= 0xFE;
}

} // namespace vt
