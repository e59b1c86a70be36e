#include "platform/Gbk.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace vt {

namespace {
// One converter pair per thread: iconv descriptors carry state and are not shareable.
struct Converters {
    iconv_t toUtf16 = iconv_open("UTF-16LE", "GB18030");
    iconv_t toGbk = iconv_open("GBK", "UTF-16LE");
    ~Converters()
    {
        if (toUtf16 != iconv_t(-1))
            iconv_close(toUtf16);
        if (toGbk != iconv_t(-1))
            iconv_close(toGbk);
    }
};
Converters &converters()
{
    thread_local Converters c;
    return c;
}
} // namespace

QString gbkToUtf16(std::string_view gbk)
{
    if (gbk.empty())
        return {};
    bool ascii = true;
    for (unsigned char c : gbk)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return QString::fromLatin1(gbk.data(), qsizetype(gbk.size()));
    iconv_t cd = converters().toUtf16;
    if (cd == iconv_t(-1))
        return QString::fromLatin1(gbk.data(), qsizetype(gbk.size()));
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    QString out(qsizetype(gbk.size()), Qt::Uninitialized);
    char *in = const_cast<char *>(gbk.data());
    size_t inLeft = gbk.size();
    char *dst = reinterpret_cast<char *>(out.data());
    size_t outLeft = gbk.size() * 2;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) != size_t(-1))
            break;
        if (errno == E2BIG)
            break; // cannot happen: every GBK byte yields at most one UTF-16 unit
        // A broken or cut sequence: show a replacement mark and go on with the next byte. The one
        // byte 0x80 is the euro sign in code page 936, where utf16ToGbk's converter puts it too,
        // though GB18030 has no such byte: a saved "€" reads back as itself.
        if (outLeft < 2)
            break;
        const char16_t repl = static_cast<unsigned char>(*in) == 0x80 ? u'\u20AC' : u'\uFFFD';
        std::memcpy(dst, &repl, 2);
        dst += 2;
        outLeft -= 2;
        ++in;
        --inLeft;
    }
    out.truncate(qsizetype((gbk.size() * 2 - outLeft) / 2));
    return out;
}

std::string utf16ToGbk(QStringView text)
{
    if (text.isEmpty())
        return {};
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        std::string s(size_t(text.size()), '\0');
        for (qsizetype i = 0; i < text.size(); ++i)
            s[size_t(i)] = char(text[i].unicode());
        return s;
    }
    iconv_t cd = converters().toGbk;
    std::string out(size_t(text.size()) * 2, '\0');
    if (cd == iconv_t(-1))
        return {};
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char *in = reinterpret_cast<char *>(const_cast<QChar *>(text.data()));
    size_t inLeft = size_t(text.size()) * 2;
    char *dst = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) != size_t(-1))
            break;
        if (errno == E2BIG || outLeft < 1)
            break;
        // Not in GBK (or a lone surrogate): write "?" and skip one UTF-16 unit.
        *dst++ = '?';
        --outLeft;
        in += 2;
        inLeft = inLeft >= 2 ? inLeft - 2 : 0;
    }
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace vt
