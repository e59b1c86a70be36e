#include "platform/IniFile.h"

#include "platform/ErrorLog.h"
#include "platform/Gbk.h"
#include "platform/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <mutex>

namespace vt {

namespace {
bool isBlank(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}
std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}
char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
} // namespace

bool iniNameEquals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

std::string iniCleanValue(std::string_view rawValue)
{
    std::string_view v = trim(rawValue);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    if (v.size() > IniFile::MaxValueBytes) {
        size_t cut = IniFile::MaxValueBytes;
        // Never leave half of a double-byte character at the end.
        size_t i = 0;
        while (i < cut) {
            if (isGbkLeadByte(static_cast<unsigned char>(v[i])) && i + 1 < v.size())
                i += 2;
            else
                ++i;
        }
        if (i > cut)
            cut -= 1;
        v = v.substr(0, cut);
    }
    return std::string(v);
}

IniFile::IniFile(const QString &path) : path_(path)
{
    load();
}

IniFile::Line IniFile::classify(std::string raw)
{
    Line line;
    while (!raw.empty() && (raw.back() == '\r' || raw.back() == '\n'))
        raw.pop_back();
    std::string_view t = trim(raw);
    if (!t.empty() && t.front() == '[') {
        t.remove_prefix(1);
        const auto close = t.find(']');
        if (close != std::string_view::npos)
            t = t.substr(0, close);
        line.kind = Kind::Section;
        line.name = std::string(trim(t));
    } else if (!t.empty() && t.front() != ';') {
        const auto eq = t.find('=');
        if (eq != std::string_view::npos) {
            const auto key = trim(t.substr(0, eq));
            if (!key.empty()) {
                line.kind = Kind::Key;
                line.name = std::string(key);
            }
        }
    }
    line.raw = std::move(raw);
    return line;
}

void IniFile::parse(std::string_view text)
{
    lines_.clear();
    // GBK text holds no zero byte; UTF-16 text of ASCII names holds one in every other byte.
    wide_ = text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF") ||
            text.substr(0, 4096).find('\0') != std::string_view::npos;
    // A UTF-8 byte-order mark would glue itself to the first section name. Every mark at the start
    // goes: a second one kept as text would be written back first and stripped on the next read,
    // so the file would change its meaning with one save.
    while (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        lines_.push_back(classify(std::string(text.substr(pos, end - pos))));
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        pos = end + 1;
    }
}

bool IniFile::load()
{
    lines_.clear();
    wide_ = false;
    QFile f(path_);
    if (path_.isEmpty() || !f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    parse(std::string_view(bytes.constData(), size_t(bytes.size())));
    return true;
}

std::string IniFile::toText() const
{
    std::string out;
    for (const auto &l : lines_) {
        out += l.raw;
        out += "\r\n";
    }
    return out;
}

bool IniFile::save() const
{
    if (path_.isEmpty())
        return false;
    // A folder that cannot be made fails the write below, which reports it.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // A failed write (disk full, quota, size limit) keeps the old file and names this one.
    const SaveResult saved = saveFileReplacing(path_, toText());
    if (!saved.ok())
        reportSaveFailure(path_, saved.error);
    return saved.ok();
}

int IniFile::findKeyLine(std::string_view section, std::string_view key) const
{
    bool inSection = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const auto &l = lines_[i];
        if (l.kind == Kind::Section)
            inSection = iniNameEquals(l.name, section);
        else if (inSection && l.kind == Kind::Key && iniNameEquals(l.name, key))
            return int(i);
    }
    return -1;
}

bool IniFile::hasSection(std::string_view section) const
{
    bool inSection = false;
    for (const auto &l : lines_) {
        if (l.kind == Kind::Section)
            inSection = iniNameEquals(l.name, section);
        else if (inSection && l.kind == Kind::Key)
            return true;
    }
    return false;
}

bool IniFile::hasKey(std::string_view section, std::string_view key) const
{
    return findKeyLine(section, key) >= 0;
}

std::string IniFile::value(std::string_view section, std::string_view key, bool *found) const
{
    const int i = findKeyLine(section, key);
    if (found)
        *found = i >= 0;
    if (i < 0)
        return {};
    const std::string &raw = lines_[size_t(i)].raw;
    return iniCleanValue(std::string_view(raw).substr(raw.find('=') + 1));
}

QString IniFile::text(std::string_view section, std::string_view key, const QString &def) const
{
    bool found = false;
    const std::string v = value(section, key, &found);
    return found ? gbkToUtf16(v) : def;
}

int IniFile::intValue(std::string_view section, std::string_view key, int def) const
{
    const std::string v = std::string(trim(value(section, key)));
    int out = 0;
    const char *b = v.data();
    const char *e = v.data() + v.size();
    if (b != e && *b == '+')
        ++b;
    const auto r = std::from_chars(b, e, out);
    return (b != e && r.ec == std::errc() && r.ptr == e) ? out : def;
}

void IniFile::setValue(std::string_view section, std::string_view key, std::string_view stored)
{
    // A value the reader would not give back as it stands (a blank or a control byte at an end, or
    // a pair of quotes around it) is written between double quotes, which the reader takes off.
    const bool quoted = !stored.empty() && (isBlank(stored.front()) || isBlank(stored.back()) ||
                                            (stored.size() >= 2 && (stored.front() == '"' || stored.front() == '\'') &&
                                             stored.back() == stored.front()));
    const std::string value = quoted ? "\"" + std::string(stored) + "\"" : std::string(stored);
    const int i = findKeyLine(section, key);
    if (i >= 0) {
        auto &l = lines_[size_t(i)];
        l.raw = l.name + "=" + value;
        return;
    }
    // Append after the last line of the first section of that name, or add the section at the end.
    int insertAt = -1;
    bool inSection = false;
    for (size_t j = 0; j < lines_.size(); ++j) {
        const auto &l = lines_[j];
        if (l.kind == Kind::Section) {
            if (insertAt >= 0)
                break;
            inSection = iniNameEquals(l.name, section);
            if (inSection)
                insertAt = int(j) + 1;
        } else if (inSection && l.kind == Kind::Key) {
            insertAt = int(j) + 1;
        }
    }
    Line kl = classify(std::string(key) + "=" + value);
    if (kl.kind != Kind::Key)
        return; // an empty key name cannot be stored
    if (insertAt >= 0) {
        lines_.insert(lines_.begin() + insertAt, std::move(kl));
        return;
    }
    lines_.push_back(classify("[" + std::string(section) + "]"));
    lines_.push_back(std::move(kl));
}

void IniFile::setText(std::string_view section, std::string_view key, const QString &value)
{
    setValue(section, key, utf16ToGbk(value));
}

void IniFile::removeKey(std::string_view section, std::string_view key)
{
    for (int i = findKeyLine(section, key); i >= 0; i = findKeyLine(section, key))
        lines_.erase(lines_.begin() + i);
}

void IniFile::removeSection(std::string_view section)
{
    bool inSection = false;
    std::vector<Line> kept;
    for (auto &l : lines_) {
        if (l.kind == Kind::Section)
            inSection = iniNameEquals(l.name, section);
        if (!inSection)
            kept.push_back(std::move(l));
    }
    lines_ = std::move(kept);
}

bool IniFile::moveSection(std::string_view section, int offset)
{
    // Lines before the first section stay first; each section name gathers all its blocks.
    std::vector<Line> head;
    std::vector<std::pair<std::string, std::vector<Line>>> groups;
    size_t current = size_t(-1);
    for (auto &l : lines_) {
        if (l.kind == Kind::Section) {
            current = groups.size();
            for (size_t g = 0; g < groups.size(); ++g)
                if (iniNameEquals(groups[g].first, l.name))
                    current = g;
            if (current == groups.size())
                groups.emplace_back(l.name, std::vector<Line>());
        }
        (current == size_t(-1) ? head : groups[current].second).push_back(l);
    }
    size_t from = groups.size();
    for (size_t g = 0; g < groups.size(); ++g)
        if (iniNameEquals(groups[g].first, section))
            from = g;
    if (from == groups.size())
        return false;
    const long n = long(groups.size());
    const long to = ((long(from) + offset) % n + n) % n;
    auto moved = std::move(groups[from]);
    groups.erase(groups.begin() + long(from));
    groups.insert(groups.begin() + to, std::move(moved));
    lines_ = std::move(head);
    for (auto &g : groups)
        for (auto &l : g.second)
            lines_.push_back(std::move(l));
    return true;
}

std::vector<std::string> IniFile::sections() const
{
    std::vector<std::string> out;
    for (const auto &l : lines_) {
        if (l.kind != Kind::Section)
            continue;
        bool seen = false;
        for (const auto &s : out)
            if (iniNameEquals(s, l.name)) {
                seen = true;
                break;
            }
        if (!seen)
            out.push_back(l.name);
    }
    return out;
}

std::vector<std::string> IniFile::keys(std::string_view section) const
{
    std::vector<std::string> out;
    for (const auto &e : entries(section))
        out.push_back(e.first);
    return out;
}

std::vector<std::pair<std::string, std::string>> IniFile::entries(std::string_view section) const
{
    std::vector<std::pair<std::string, std::string>> out;
    bool inSection = false;
    for (const auto &l : lines_) {
        if (l.kind == Kind::Section) {
            inSection = iniNameEquals(l.name, section);
        } else if (inSection && l.kind == Kind::Key) {
            bool seen = false;
            for (const auto &e : out)
                if (iniNameEquals(e.first, l.name)) {
                    seen = true;
                    break;
                }
            if (!seen)
                out.emplace_back(l.name, iniCleanValue(std::string_view(l.raw).substr(l.raw.find('=') + 1)));
        }
    }
    return out;
}

namespace {
std::mutex &iniMutex()
{
    static std::mutex m;
    return m;
}
} // namespace

namespace {
// A file whose text cannot be read goes to the error log once, with the first key asked of it.
// Under iniMutex.
void reportWideText(const IniFile &f, std::string_view section, std::string_view key)
{
    static std::vector<QString> told;
    if (!f.wideText() || std::find(told.begin(), told.end(), f.path()) != told.end())
        return;
    told.push_back(f.path());
    appendErrorLog(QStringLiteral("<ini> %1 is no GBK text (UTF-16?): its keys read as missing, defaults used; the "
                                  "first asked: [%2] %3")
                       .arg(f.path(), gbkToUtf16(section), gbkToUtf16(key)));
}
} // namespace

std::string iniRead(const QString &path, std::string_view section, std::string_view key)
{
    std::lock_guard lock(iniMutex());
    IniFile f(path);
    reportWideText(f, section, key);
    return f.value(section, key);
}

bool iniTryRead(const QString &path, std::string_view section, std::string_view key, std::string &out)
{
    std::lock_guard lock(iniMutex());
    out.clear();
    if (!QFileInfo::exists(path))
        return true;
    IniFile f;
    f.setPath(path);
    if (!f.load())
        return false;
    reportWideText(f, section, key);
    out = f.value(section, key);
    return true;
}

IniScan scanIniSections(const QString &path, size_t maxBytes, const std::function<int(std::string_view section)> &sectionIndex,
                        const std::function<void(int index, std::string_view key, std::string value)> &onKey)
{
    IniScan scan;
    QByteArray bytes;
    {
        std::lock_guard lock(iniMutex());
        QFile f(path);
        if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
            return scan;
        // One byte past the limit tells a file that goes on. The buffer takes what the file holds,
        // not the limit: a pages or watch-list file is mostly a few hundred bytes, read again and
        // again, and a megabyte taken for each read cost more than the reading.
        const qint64 limit = qint64(std::min<size_t>(maxBytes, size_t(1) << 40)) + 1;
        if (f.isSequential()) {
            bytes = f.read(limit);
        } else {
            const qint64 held = std::min(limit, std::max<qint64>(f.size(), 0) + 1);
            bytes = f.read(held);
            if (bytes.size() == held && held < limit) // grown since its size was taken
                bytes += f.read(limit - held);
        }
    }
    scan.opened = true;
    scan.bytes = size_t(bytes.size());
    std::string_view text(bytes.constData(), size_t(bytes.size()));
    if (text.size() > maxBytes) {
        scan.cut = true;
        text = text.substr(0, maxBytes);
        const size_t lastEnd = text.find_last_of("\r\n");
        text = text.substr(0, lastEnd == std::string_view::npos ? 0 : lastEnd + 1);
    }
    // The same reading as IniFile::parse and classify.
    while (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    int current = -1;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view raw = text.substr(pos, end - pos);
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        pos = end + 1;
        std::string_view t = trim(raw);
        if (t.empty())
            continue;
        if (t.front() == '[') {
            t.remove_prefix(1);
            const auto close = t.find(']');
            if (close != std::string_view::npos)
                t = t.substr(0, close);
            current = sectionIndex(trim(t));
            continue;
        }
        if (current < 0 || t.front() == ';')
            continue;
        const auto eq = t.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view key = trim(t.substr(0, eq));
        if (!key.empty())
            onKey(current, key, iniCleanValue(raw.substr(raw.find('=') + 1)));
    }
    return scan;
}

bool iniWrite(const QString &path, std::string_view section, std::string_view key, std::string_view value)
{
    return iniWriteValues(path, section, {{key, value}});
}

bool iniWriteValues(const QString &path, std::string_view section,
                    std::initializer_list<std::pair<std::string_view, std::string_view>> values)
{
    // Read-modify-write under one lock, so two threads writing one file lose nothing.
    std::lock_guard lock(iniMutex());
    IniFile f;
    f.setPath(path);
    // A file that exists but cannot be read is left alone rather than replaced by a few keys.
    if (!f.load() && QFileInfo::exists(path))
        return false;
    for (const auto &[key, value] : values)
        f.setValue(section, key, value);
    return f.save();
}

} // namespace vt
