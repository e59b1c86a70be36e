#include "tables/Tablecells.h"

#include "platform/Gbk.h"
#include "platform/Numbers.h"
#include "platform/Spare.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tables {

namespace {

bool isAscii(char c)
{
    return static_cast<unsigned char>(c) < 0x80;
}

// Whether a text reads as the bytes of a number text (ASCII; anything else reads as different).
// Compared here, not through QString's comparison: a dozen characters at most, for every cell.
bool readsAs(const QString &was, std::string_view text)
{
    if (was.size() != qsizetype(text.size()))
        return false;
    const QChar *w = was.constData();
    for (size_t i = 0; i < text.size(); ++i)
        if (!isAscii(text[i]) || w[i].unicode() != static_cast<unsigned char>(text[i]))
            return false;
    return true;
}

// Room a new cell text is made with: a price or money text that grows by a digit or a sign later
// still fits, and the allocator's smallest blocks hold it anyway.
constexpr qsizetype kTextRoom = 12;

// Makes slot read text. Its own memory first, when nothing else holds it and it has the room: written
// over, nothing is made or freed. Else the text before when it reads the same, else one made anew.
// Number texts are ASCII; any other text is read as UTF-8, as QString::fromStdString reads it.
void writeText(QString &slot, std::string_view text, const QString *before)
{
    const bool ascii = std::all_of(text.begin(), text.end(), isAscii);
    const qsizetype n = qsizetype(text.size());
    if (!ascii || !slot.isDetached() || slot.capacity() < n) {
        if (before && readsAs(*before, text)) {
            if (!slot.isSharedWith(*before))
                slot = *before;
            return;
        }
        if (!ascii) {
            slot = QString::fromUtf8(text.data(), n);
            return;
        }
        slot = QString(std::max(n, kTextRoom), Qt::Uninitialized);
    }
    slot.resize(n);
    QChar *out = slot.data();
    for (qsizetype i = 0; i < n; ++i)
        out[i] = QLatin1Char(text[size_t(i)]);
}

void setNumber(vt::GridCell &cell, std::string_view text, double number, vt::GridTint tint, const QString *before)
{
    writeText(cell.text, text, before);
    cell.number = number;
    cell.tint = tint;
    cell.chart.clear();
    cell.chartBySign = false;
}

// The value a rounded text reads as, bit for bit what a decimal parser gives: up to 15 digits make a
// whole number a double holds exactly, as does a power of ten up to 1e22, and their quotient is
// rounded once, to the nearest double, as the parser rounds. Other texts are parsed.
double readBack(std::string_view text, double fallback)
{
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    uint64_t whole = 0;
    int digits = 0, decimals = -1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            whole = whole * 10 + uint64_t(c - '0');
            ++digits;
            if (decimals >= 0)
                ++decimals;
        } else if (c == '.' && decimals < 0) {
            decimals = 0;
        } else {
            break;
        }
    }
    if (i < text.size() || digits == 0 || digits > 15) {
        double parsed = fallback;
        return vt::tryParseDouble(text, parsed) ? parsed : fallback;
    }
    const double v = double(whole) / kPowers[std::max(decimals, 0)];
    return text[0] == '-' ? -v : v;
}

// Decimals of the patterns every price and money cell uses ("0", "0.0", "0.00"); -1 for others.
int fixedDecimals(std::string_view pattern)
{
    if (pattern == "0")
        return 0;
    if (pattern == "0.0")
        return 1;
    if (pattern == "0.00")
        return 2;
    return -1;
}

// Such a pattern's text of value, as vt::formatFloatTo writes it (halves away from zero on the
// value's 15-digit decimal form), from the value's shortest round-trip form: when that has at most
// 15 significant digits it is the 15-digit form, since it lies within half a unit in the last place
// of the value and 15 digits are further apart than that. Anything else (more digits, a value too
// large or too small to be written so) is left to the pattern reader: false. out has 48 bytes.
bool writeFixed(double value, int decimals, char *out, size_t &size)
{
    const double x = std::fabs(value);
    if (!(x == 0 || (x >= 1e-9 && x < 1e15)))
        return false;
    char shortest[48];
    const auto r = std::to_chars(shortest, shortest + sizeof shortest, x, std::chars_format::fixed);
    if (r.ec != std::errc())
        return false;
    const std::string_view s(shortest, size_t(r.ptr - shortest));
    const size_t dot = std::min(s.find('.'), s.size());
    const size_t first = s.find_first_not_of("0.");
    if (first != std::string_view::npos && s.size() - first - (first < dot && dot < s.size() ? 1 : 0) > 15)
        return false;
    // The integer digits and the decimals kept, then the first decimal dropped decides the rounding.
    char digits[40];
    size_t n = 0;
    for (size_t i = 0; i < dot; ++i)
        digits[n++] = s[i];
    const std::string_view fraction = dot < s.size() ? s.substr(dot + 1) : std::string_view();
    for (int i = 0; i < decimals; ++i)
        digits[n++] = size_t(i) < fraction.size() ? fraction[size_t(i)] : '0';
    size_t integers = dot;
    if (fraction.size() > size_t(decimals) && fraction[size_t(decimals)] >= '5') {
        size_t i = n;
        while (i > 0 && digits[i - 1] == '9')
            digits[--i] = '0';
        if (i > 0) {
            ++digits[i - 1];
        } else {
            std::memmove(digits + 1, digits, n++);
            digits[0] = '1';
            ++integers;
        }
    }
    // A value that rounds to zero is written unsigned.
    const bool zero = std::all_of(digits, digits + n, [](char c) { return c == '0'; });
    size = 0;
    if (value < 0 && !zero)
        out[size++] = '-';
    std::memcpy(out + size, digits, integers);
    size += integers;
    if (decimals > 0) {
        out[size++] = '.';
        std::memcpy(out + size, digits + integers, size_t(decimals));
        size += size_t(decimals);
    }
    return true;
}

// One formatting serves text and number: the rounded text, its value, and no "-0". The text is
// written on the stack (each cell of each pass comes through here) unless it is longer than any
// price or volume: a value near 1e308 has 309 integer digits.
class Rounded {
public:
    Rounded(std::string_view pattern, double value)
    {
        if (!std::isfinite(value))
            value = 0;
        const int decimals = fixedDecimals(pattern);
        if (decimals < 0 || !writeFixed(value, decimals, small_, size_)) {
            size_ = vt::formatFloatTo(small_, sizeof small_, pattern, value);
            if (size_ > sizeof small_)
                vt::formatFloatTo(room(size_), size_, pattern, value);
        }
        value_ = readBack(text(), value);
        if (value_ == 0) {
            value_ = 0.0;
            if (size_ > 0 && data_[0] == '-') {
                ++data_;
                --size_;
            }
        }
    }
    Rounded(const Rounded &) = delete;
    Rounded &operator=(const Rounded &) = delete;

    std::string_view text() const { return {data_, size_}; }
    double value() const { return value_; }

    // The shortest decimal form of a fixed-decimals text: "3650.50" -> "3650.5", "12.00" -> "12".
    void trimZeros()
    {
        const std::string_view t = text();
        if (t.find('.') == std::string_view::npos || t.find_first_of("eE") != std::string_view::npos)
            return;
        while (size_ > 0 && data_[size_ - 1] == '0')
            --size_;
        if (size_ > 0 && data_[size_ - 1] == '.')
            --size_;
    }

    void append(char c)
    {
        room(size_ + 1)[size_] = c;
        ++size_;
    }

    // "-1234567" -> "-1,234,567".
    void groupThousands()
    {
        const size_t sign = size_ > 0 && data_[0] == '-' ? 1 : 0;
        const size_t n = size_ - sign;
        if (n <= 3)
            return;
        const size_t grouped = size_ + (n - 1) / 3;
        char *t = room(grouped);
        // From the right, so that no digit is overwritten before it is moved.
        size_t from = size_, to = grouped;
        for (size_t i = 0; i < n; ++i) {
            if (i > 0 && i % 3 == 0)
                t[--to] = ',';
            t[--to] = t[--from];
        }
        size_ = grouped;
    }

private:
    // Room for n characters from data_ on; the text moves to the heap when the stack has less.
    char *room(size_t n)
    {
        if (!onHeap_ && size_t(data_ - small_) + n <= sizeof small_)
            return data_;
        if (!onHeap_) {
            large_.assign(data_, std::min(size_, sizeof small_ - size_t(data_ - small_)));
            onHeap_ = true;
        }
        if (large_.size() < n)
            large_.resize(n);
        data_ = large_.data();
        return data_;
    }

    char small_[64];
    std::string large_;
    char *data_ = small_;
    size_t size_ = 0;
    bool onHeap_ = false;
    double value_ = 0;
};

} // namespace

void SetShortest(vt::GridCell &cell, std::string_view pattern, double value, vt::GridTint tint, const QString *before)
{
    Rounded r(pattern, value);
    if (!pattern.empty())
        r.trimZeros();
    setNumber(cell, r.text(), r.value(), tint, before);
}

void SetFixed(vt::GridCell &cell, std::string_view pattern, double value, vt::GridTint tint, const QString *before)
{
    const Rounded r(pattern, value);
    setNumber(cell, r.text(), r.value(), tint, before);
}

void SetPercent(vt::GridCell &cell, double value, vt::GridTint tint, const QString *before)
{
    Rounded r("0.00", value);
    r.append('%');
    setNumber(cell, r.text(), r.value(), tint, before);
}

void SetGroupedInteger(vt::GridCell &cell, double value, vt::GridTint tint, const QString *before)
{
    Rounded r("0", value);
    r.groupThousands();
    setNumber(cell, r.text(), r.value(), tint, before);
}

void SetInteger(vt::GridCell &cell, int value, vt::GridTint tint, const QString *before)
{
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    setNumber(cell, std::string_view(buf, size_t(r.ptr - buf)), value, tint, before);
}

void SetText(vt::GridCell &cell, const QString &text, vt::GridTint tint)
{
    if (!cell.text.isSharedWith(text))
        cell.text = text;
    cell.number = std::numeric_limits<double>::quiet_NaN();
    cell.tint = tint;
    cell.chart.clear();
    cell.chartBySign = false;
}

void SetChart(vt::GridCell &cell, const std::vector<double> &values, size_t count)
{
    SetEmpty(cell);
    cell.chart.assign(values.begin() + std::ptrdiff_t(TailStart(values.size(), count)), values.end());
}

void SetChart(vt::GridCell &cell, const std::vector<float> &values)
{
    SetEmpty(cell);
    cell.chart.assign(values.begin(), values.end());
}

void SetEmpty(vt::GridCell &cell, vt::GridTint tint)
{
    if (!cell.text.isNull())
        cell.text = QString();
    cell.number = std::numeric_limits<double>::quiet_NaN();
    cell.tint = tint;
    cell.chart.clear();
    cell.chartBySign = false;
}

void SetUnknown(vt::GridCell &cell, vt::GridTint tint)
{
    // Made on the heap once, so every unknown cell shares its one text (a literal's static text
    // never counts as shared, and each cell would take it over again every pass).
    static const QString unknown = QString::fromLatin1("--");
    SetText(cell, unknown, tint);
}

void ReuseRow(vt::GridRow &row, const std::string &key, size_t cellCount)
{
    row.key = key;
    row.group = false;
    row.cells.resize(cellCount);
}

namespace {
template <class Set, class... Args>
vt::GridCell made(Set set, Args... args)
{
    vt::GridCell cell;
    set(cell, args...);
    return cell;
}
} // namespace

vt::GridCell ShortestCell(std::string_view pattern, double value, vt::GridTint tint, const QString *before)
{
    return made(SetShortest, pattern, value, tint, before);
}

vt::GridCell FixedCell(std::string_view pattern, double value, vt::GridTint tint, const QString *before)
{
    return made(SetFixed, pattern, value, tint, before);
}

vt::GridCell PercentCell(double value, vt::GridTint tint, const QString *before)
{
    return made(SetPercent, value, tint, before);
}

vt::GridCell GroupedIntegerCell(double value, vt::GridTint tint, const QString *before)
{
    return made(SetGroupedInteger, value, tint, before);
}

vt::GridCell IntegerCell(int value, vt::GridTint tint, const QString *before)
{
    return made(SetInteger, value, tint, before);
}

const vt::GridRow *RowBefore(const vt::GridTable *before, size_t k, const std::string &key)
{
    if (!before || k >= before->rows.size() || before->rows[k].key != key)
        return nullptr;
    return &before->rows[k];
}

const QString *TextBefore(const vt::GridRow *row, int column)
{
    return row && size_t(column) < row->cells.size() ? &row->cells[size_t(column)].text : nullptr;
}

const QString &TKeptText::Get(std::string_view bytes, Convert convert)
{
    if (!made_ || bytes != bytes_) {
        bytes_.assign(bytes);
        text_ = convert(bytes);
        made_ = true;
    }
    return text_;
}

QString Utf8Text(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

vt::GridTint SignTint(double shownValue)
{
    return shownValue < 0 ? vt::GridTint::Down : vt::GridTint::Up;
}

vt::GridTint PriceTint(double shownValue, double refPrice)
{
    return shownValue >= refPrice ? vt::GridTint::Up : vt::GridTint::Down;
}

vt::GridTint ExchangeTint(std::string_view exchangeNameGbk)
{
    static const std::string names[5] = {vt::gbk("上期所"), vt::gbk("郑商所"), vt::gbk("大商所"), vt::gbk("上能源"),
                                         vt::gbk("广期所")};
    for (int i = 0; i < 5; ++i)
        if (exchangeNameGbk == names[i])
            return static_cast<vt::GridTint>(static_cast<int>(vt::GridTint::Line1) + i);
    return vt::GridTint::Content;
}

namespace {
template <class T, class Column>
bool copyFrom(std::vector<T> &to, const Column &from, size_t start)
{
    const auto first = from.begin() + std::ptrdiff_t(std::min(start, from.size()));
    if (to.size() == size_t(from.end() - first) && std::equal(to.rbegin(), to.rend(), std::make_reverse_iterator(from.end()),
                                                              [](T a, double b) { return a == static_cast<T>(b); }))
        return false;
    to.assign(first, from.end());
    return true;
}
} // namespace

bool CopyFrom(std::vector<double> &to, const std::vector<double> &from, size_t start)
{
    return copyFrom(to, from, start);
}

bool CopyFrom(std::vector<float> &to, const std::vector<double> &from, size_t start)
{
    return copyFrom(to, from, start);
}

bool CopyFrom(std::vector<double> &to, const TCentsColumn &from, size_t start)
{
    return copyFrom(to, from, start);
}

bool CopyTick(TTickRecord &to, const TTickStore &store, const std::string &code)
{
    static const TTickRecord none;
    auto it = store.find(code);
    const TTickRecord &from = it == store.end() ? none : it->second;
    if (to == from)
        return false;
    to = from;
    return true;
}

bool CopyCodes(std::vector<std::string> &to, const std::vector<std::string> &from)
{
    if (to == from)
        return false;
    to = from;
    return true;
}

std::shared_ptr<vt::GridTable> TableToRebuild(std::shared_ptr<vt::GridTable> &spare)
{
    // Still shown or handed over: whoever holds it last releases it.
    if (std::shared_ptr<vt::GridTable> alone = vt::takeSpare(spare))
        return alone;
    return std::make_shared<vt::GridTable>();
}

} // namespace tables
