/*
 * Gathers helpers for logging, INI settings, reading and replacing files, splitting, number
 * parsing, lists, short texts and inflating compressed replies. Texts are handled as GBK bytes,
 * and file paths are converted to UTF-16 before use. SplitTextView finds separators at character
 * boundaries and serves SplitText and SplitToList, while the simpler SplitCommaView serves the
 * comma lists and the numeric lists. Many helpers answer trouble with an empty or default result,
 * which a caller cannot tell from a real empty or zero value.
 */
#include "common/Commfun.h"

#include "common/Inflate.h"
#include "common/Lines.h"
#include "platform/AppPaths.h"
#include "platform/ErrorLog.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "platform/Numbers.h"
#include "platform/SaveFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <new>

// ---- Error log and files ----

void WriteErrorLog(std::string_view message)
{
    vt::appendErrorLog(message);
}

void WriteErrorLog(QStringView message)
{
    vt::appendErrorLog(message);
}

void WriteErrorLog(std::string_view tag, const std::exception &cause)
{
    vt::appendErrorLog(tag, cause);
}

static QString settingsPath(std::string_view fileName)
{
    return vt::settingsFolder() + vt::gbkToUtf16(fileName) + QStringLiteral(".ini");
}

// Returns the value without blanks and control bytes at its ends. A missing file, an exception and
// a value of blanks alike give "", so a caller such as CodeTableCeiling falls back to its default.
std::string ReadIniString(std::string_view fileName, std::string_view section, std::string_view key)
{
    try {
        const QString path = settingsPath(fileName);
        if (!QFileInfo::exists(path))
            return {};
        std::string v = vt::iniRead(path, section, key);
        size_t b = 0, e = v.size();
        while (b < e && static_cast<unsigned char>(v[b]) <= 32)
            ++b;
        while (e > b && static_cast<unsigned char>(v[e - 1]) <= 32)
            --e;
        return v.substr(b, e - b);
    } catch (...) {
        WriteErrorLog("<commfun load_ini - catch error>");
        return {};
    }
}

void WriteIniString(std::string_view fileName, std::string_view section, std::string_view key, std::string_view value)
{
    vt::logged("<commfun set_ini - catch error>", [&] {
        // The folder must exist before the write; the short-circuit skips the write when it cannot
        // be made, and both failures log the same line.
        if (!QDir().mkpath(vt::settingsFolder()) || !vt::iniWrite(settingsPath(fileName), section, key, value))
            WriteErrorLog("<commfun set_ini - catch error>");
    });
}

static QString filePath(std::string_view path)
{
    QString p = vt::gbkToUtf16(path);
    // Decoded first, because the byte 0x5C, a backslash, can be the second half of a GBK character
    // and must not become a slash there.
    p.replace(u'\\', u'/');
    // One pass only halves a run of slashes, "////" to "//", so it repeats until no pair is left.
    while (p.contains(QStringLiteral("//")))
        p.replace(QStringLiteral("//"), QStringLiteral("/"));
    return p;
}

// Gives the whole file or nothing: a short read returns no partial content, and a missing,
// unreadable or empty file, or one too large for memory, gives "" as well.
std::string ReadTextFile(std::string_view path)
{
    QFile f(filePath(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = f.size();
    if (size <= 0)
        return {};
    std::string out;
    try {
        out.resize(size_t(size));
    } catch (...) {
        return {};
    }
    if (f.read(out.data(), size) != size)
        return {};
    return out;
}

void WriteFileMapped(std::string_view path, std::string_view text)
{
    if (path.empty())
        return;
    // Temporary file and rename: a reader never sees a half-written file, and a failed write
    // leaves the previous content in place and is reported with the file's name.
    const QString target = filePath(path);
    const vt::SaveResult saved = vt::saveFileReplacing(target, text);
    if (!saved.ok())
        vt::reportSaveFailure(target, saved.error);
}

// Unlike WriteFileMapped it makes a missing folder and returns the outcome as well as reporting
// it. An empty path returns ENOENT at once, with no report and no attempt at a folder.
vt::SaveResult WriteDownloadedFile(std::string_view path, std::string_view text)
{
    if (path.empty())
        return {ENOENT};
    const QString target = filePath(path);
    const QFileInfo info(target);
    const bool link = info.isSymLink();
    const QString pointedAt = link ? info.symLinkTarget() : QString(); // read before the link goes
    vt::SaveResult saved = vt::saveFileReplacing(target, text, vt::LinkAtPath::Replace);
    // The downloads go below the working folder (userdata/base/), which a first start lacks.
    // A folder that cannot be made says why (read-only, a file of that name), not that it is missing.
    if (saved.error == ENOENT) {
        // If the folder cannot be made, errno is taken at once, before another call can overwrite
        // it; otherwise the save gets a single retry.
        if (vt::makeFolderOf(QFile::encodeName(target).constData()))
            saved = vt::saveFileReplacing(target, text, vt::LinkAtPath::Replace);
        else
            saved.error = errno;
    }
    if (!saved.ok()) {
        vt::reportSaveFailure(target, saved.error);
        return saved;
    }
    if (link)
        WriteErrorLog(QStringLiteral("<save> %1: a symbolic link to %2 stood at its place; it is replaced by the "
                                     "downloaded file, the file it pointed at is left as it was")
                          .arg(vt::gbkToUtf16(path), pointedAt));
    return saved;
}

QString GetVersionInfoString(const QString &key)
{
    if (key == QLatin1String("ProductVersion") || key == QLatin1String("FileVersion"))
        return QCoreApplication::applicationVersion();
    if (key == QLatin1String("ProductName"))
        return QCoreApplication::applicationName();
    return {};
}

// ---- Splitting ----

namespace {
// Second-byte range of a GBK pair. It includes signs such as '|' (0x7C), so finding such a byte
// does not yet prove a separator.
bool isTrailByte(unsigned char b)
{
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}
// Length of the character at i: 2 for a GBK double-byte character, else 1.
size_t charLen(std::string_view s, size_t i)
{
    // A lead byte without a valid second byte counts as one character, so a damaged byte cannot
    // swallow the separator after it: 0x81 followed by ',' advances by 1.
    if (vt::isGbkLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() &&
        isTrailByte(static_cast<unsigned char>(s[i + 1])))
        return 2;
    return 1;
}
} // namespace

// Splits at the separator and at line breaks alike, keeping empty pieces: "a,,b" gives "a", "" and
// "b". The pieces are views into text, which must outlive them. A caller can reuse out, as the
// code-table parser does, to save allocations.
void SplitTextView(std::string_view text, std::string_view separator, std::vector<std::string_view> &out)
{
    out.clear();
    if (text.empty())
        return;
    if (separator.empty()) {
        out.push_back(text);
        return;
    }
    // Separators match only at character boundaries, as on the wide form of the text.
    size_t start = 0, i = 0;
    const size_t n = text.size();
    const char sep0 = separator[0];
    const size_t sepLen = separator.size();
    while (i < n) {
        const char c = text[i];
        // Tested before the line breaks, so a separator that itself begins with CR or LF still
        // matches whole.
        if (c == sep0 && (sepLen == 1 || text.compare(i, sepLen, separator) == 0)) {
            out.push_back(text.substr(start, i - start));
            i += separator.size();
            start = i;
            continue;
        }
        if (c == '\r' || c == '\n') {
            out.push_back(text.substr(start, i - start));
            // CR LF is one break; taken as two it would add an empty piece.
            i += (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
            start = i;
            continue;
        }
        i += static_cast<unsigned char>(c) < 0x81 ? 1 : charLen(text, i);
    }
    if (start < n)
        out.push_back(text.substr(start));
    // A closing separator adds an empty last piece, "a," giving "a" and "", while a closing line
    // break adds none.
    if (text.size() >= separator.size() && text.substr(text.size() - separator.size()) == separator)
        out.push_back(text.substr(n, 0));
}

std::vector<std::string_view> SplitTextView(std::string_view text, std::string_view separator)
{
    std::vector<std::string_view> out;
    SplitTextView(text, separator, out);
    return out;
}

QStringList SplitText(std::string_view text, std::string_view separator)
{
    QStringList out;
    try {
        const auto items = SplitTextView(text, separator);
        out.reserve(qsizetype(items.size()));
        for (auto item : items)
            out.push_back(vt::gbkToUtf16(item));
    } catch (...) {
        // An exception part-way gives an empty list, not the pieces converted so far.
        out.clear();
    }
    return out;
}

TTextList SplitToList(std::string_view text, std::string_view separator)
{
    TTextList out;
    try {
        const auto items = SplitTextView(text, separator);
        out.reserve(items.size());
        for (auto item : items)
            out.emplace_back(item);
    } catch (...) {
        out.clear();
    }
    return out;
}

void SplitLines(std::string_view text, std::vector<std::string_view> &out)
{
    out.clear();
    vt::forEachLine(text, [&](std::string_view line) { out.push_back(line); });
}

// Drops empty pieces: "a,,b," gives just "a" and "b". A plain byte search is enough because a
// comma, 0x2C, is never the second byte of a GBK character.
void SplitCommaView(std::string_view text, std::vector<std::string_view> &out)
{
    out.clear();
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string_view::npos)
            comma = text.size();
        if (comma > start)
            out.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

TTextList SplitCommaList(std::string_view text)
{
    std::vector<std::string_view> views;
    SplitCommaView(text, views);
    return TTextList(views.begin(), views.end());
}

// ---- Numbers ----

bool TryTextToDouble(std::string_view text, double &out)
{
    return vt::tryParseDouble(text, out);
}

bool IsNumberText(std::string_view item)
{
    double v;
    return TryTextToDouble(item, v);
}

double TextToDouble(std::string_view text)
{
    double v = 0;
    return TryTextToDouble(text, v) ? v : 0.0;
}

// Pieces that are no number are left out, so "1,x,3" gives two values and an index no longer tells
// the position in the text.
std::vector<double> ParseDoubleList(std::string_view text)
{
    std::vector<std::string_view> pieces;
    SplitCommaView(text, pieces);
    std::vector<double> out;
    out.reserve(pieces.size());
    for (auto p : pieces) {
        double v;
        if (TryTextToDouble(p, v))
            out.push_back(v);
    }
    return out;
}

// Spaces are removed even inside a number, so "1 2" reads as 12. Fractions are cut toward zero:
// "3.9" gives 3 and "-3.9" gives -3.
std::vector<int> ParseIntList(std::string_view text)
{
    std::string compact;
    compact.reserve(text.size());
    for (char c : text)
        if (c != ' ')
            compact += c;
    std::vector<std::string_view> pieces;
    SplitCommaView(compact, pieces);
    std::vector<int> out;
    out.reserve(pieces.size());
    for (auto p : pieces) {
        double v;
        if (TryTextToDouble(p, v)) {
            const double t = std::trunc(v);
            // Checked before the cast, since converting a double outside the int range is
            // undefined. 2147483648 is dropped, and so would be a NaN, which fails both
            // comparisons.
            if (t >= -2147483648.0 && t <= 2147483647.0)
                out.push_back(int(t));
        }
    }
    return out;
}

bool TryTextToInt(std::string_view text, int &out)
{
    return vt::tryParseInt(text, out);
}

int TextToIntDef(std::string_view text, int def)
{
    int v = def;
    return TryTextToInt(text, v) ? v : def;
}

// ---- Lists ----

std::string &JoinCommaList(const TTextList &list, std::string &target)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].empty())
            continue;
        target += list[i];
        if (i + 1 < list.size())
            target += ',';
    }
    return target;
}

// Appends to target without clearing it: {1, 2} put after "x=" gives "x=1,2".
std::string &JoinIntList(const std::vector<int> &list, std::string &target)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            target += ',';
        target += vt::intToStr(list[i]);
    }
    return target;
}

bool ListContains(std::string_view text, const TTextList &list)
{
    for (const auto &s : list)
        if (s == text)
            return true;
    return false;
}

bool ContainsCode(std::string_view text, const TTextList &list)
{
    return ListContains(text, list);
}

bool FindInList(const TTextList &list, std::string_view text)
{
    return ListContains(text, list);
}

TTextList RemoveFromList(const TTextList &list, std::string_view value)
{
    TTextList out;
    out.reserve(list.size());
    for (const auto &s : list)
        if (s != value)
            out.push_back(s);
    return out;
}

TTextList &CopyListWithout(TTextList &target, const TTextList &source, std::string_view value)
{
    TTextList out = RemoveFromList(source, value); // source may be target itself
    target = std::move(out);
    return target;
}

// ---- Texts ----

std::string TextBefore(std::string_view text, std::string_view separator)
{
    if (separator.empty())
        return {};
    const size_t p = text.find(separator);
    // A separator at the very start gives the same "" as a missing one.
    if (p == std::string_view::npos || p == 0)
        return {};
    return std::string(text.substr(0, p));
}

std::string TextAfter(std::string_view text, std::string_view separator)
{
    if (text.empty() || separator.empty())
        return {};
    const size_t p = text.find(separator);
    if (p == std::string_view::npos)
        return {};
    // Cut at the first separator: "a=b=c" with "=" gives "b=c".
    return std::string(text.substr(p + separator.size()));
}

std::string CharToText(char c)
{
    return std::string(1, c);
}

std::string &AppendText(std::string &target, std::string_view source)
{
    target += source;
    return target;
}

std::string DigitsOfText(std::string_view text)
{
    std::string out;
    for (char c : text)
        if (c >= '0' && c <= '9')
            out += c;
    return out;
}

// Checks only the shape, ten digits, not whether they form a real time.
bool IsTimeCode(std::string_view text)
{
    return text.size() == 10 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string BoolToText01(bool flag)
{
    return flag ? "1" : "0";
}

bool IsIndexCode(std::string_view code)
{
    // "block" may stand anywhere in the code, which covers the "block_" ids of ReadSectorDefs.
    return code == "dp" || code.find("block") != std::string_view::npos;
}

std::string TruncateName6(std::string_view text)
{
    if (text.size() <= 6)
        return std::string(text);
    // Walk from the start so a trail byte is never taken for a lead byte.
    size_t i = 0;
    bool sixthIsLead = false;
    while (i < 6) {
        const bool lead = vt::isGbkLeadByte(static_cast<unsigned char>(text[i]));
        if (i == 5)
            sixthIsLead = lead;
        i += lead ? 2 : 1;
    }
    // One ASCII letter and three double-byte characters make 7 bytes; index 5 is then a lead byte,
    // so 5 bytes are kept and no character is split.
    return std::string(text.substr(0, sixthIsLead ? 5 : 6));
}

// Takes the code from the second line of a cell: a name line followed by "rb 2405 " gives
// "rb2405". A cell of one line gives "".
std::string CellTextToCode(std::string_view cellText)
{
    try {
        std::vector<std::string_view> lines;
        SplitLines(cellText, lines);
        if (lines.size() < 2)
            return {};
        std::string_view second = lines[1];
        while (!second.empty() && static_cast<unsigned char>(second.back()) <= 32)
            second.remove_suffix(1);
        std::string out;
        for (char c : second)
            if (c != ' ')
                out += c;
        return out;
    } catch (...) {
        return {};
    }
}

// Recognises the wrapper by its header, skips it and inflates what follows; bytes with neither
// header are tried from offset 0 as a raw stream. Empty input, optional gzip fields that run past
// the end, a refusal by the limits and lack of memory give "".
std::string InflateToText(std::string_view bytes)
{
    if (bytes.empty())
        return {};
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    size_t offset = 0;
    const size_t n = bytes.size();
    // The zlib test: method 8, a window value up to 7, and a first byte pair divisible by 31, as
    // 0x78 0x9C is (30876 = 31 * 996).
    if (n >= 2 && (data[0] & 0x0F) == 8 && (data[0] >> 4) <= 7 && ((data[0] << 8) | data[1]) % 31 == 0) {
        offset = 2; // zlib header
        if (data[1] & 0x20)
            offset += 4; // preset dictionary id: such streams cannot be inflated here
    } else if (n >= 10 && data[0] == 0x1F && data[1] == 0x8B && data[2] == 8) {
        const unsigned flags = data[3];
        offset = 10;
        // The optional fields must be skipped in this order, the one in which gzip stores them.
        if (flags & 4) { // FEXTRA
            if (offset + 2 > n)
                return {};
            // Two length bytes, low byte first, then that many bytes: a length of 5 moves offset
            // by 7.
            offset += 2 + (data[offset] | (data[offset + 1] << 8));
        }
        if (flags & 8) { // FNAME
            while (offset < n && data[offset])
                ++offset;
            // Steps over the closing zero byte. If none was found, offset passes the end and the
            // check after the last field returns "".
            ++offset;
        }
        if (flags & 16) { // FCOMMENT
            while (offset < n && data[offset])
                ++offset;
            ++offset;
        }
        if (flags & 2) // FHCRC
            offset += 2;
        if (offset >= n)
            return {};
    }
    // The header is read here, so gzip and zlib alike go through the raw inflater; a reply comes
    // from outside: one that would inflate beyond the default bounds (absolute cap, ratio to its
    // size) is refused, not followed.
    try {
        return vt::inflateBounded(bytes.substr(offset), vt::InflateLimits{}, vt::DeflateWrapper::Raw).value_or(std::string());
    } catch (const std::bad_alloc &) {
        return {};
    }
}
