#include "tables/Tablecells.h"

#include "platform/Gbk.h"
#include "platform/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tables {


namespace {

// A cell's text as its QString: the one before when it reads the same, else made in one allocation.
// Number texts are ASCII; any other text is read as UTF-8, as QString::fromStdString reads it.
QString cellText(std::string_view text, const QString *before)
{
    auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    if (before && before->size() == qsizetype(text.size())) {
        // Compared here, not through QString's comparison: a dozen characters at most, for every cell.
        const QChar *was = before->constData();
        size_t i = 0;
        while (i < text.size() && ascii(text[i]) && was[i].unicode() == static_cast<unsigned char>(text[i]))
            ++i;
        if (i == text.size())
            return *before;
    }
    if (!std::all_of(text.begin(), text.end(), ascii))
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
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
        size_ = vt::formatFloatTo(small_, sizeof small_, pattern, value);
        if (size_ > sizeof small_)
            vt::formatFloatTo(room(size_), size_, pattern, value);
        if (!vt::tryParseDouble(text(), value_))
            value_ = value;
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

vt::GridCell ShortestCell(std::string_view pattern, double value, vt::GridTint tint, const QString *before)
{
    Rounded r(pattern, value);
    if (!pattern.empty())
        r.trimZeros();
    return vt::GridCell::Number(r.value(), cellText(r.text(), before), tint);
}

vt::GridCell FixedCell(std::string_view pattern, double value, vt::GridTint tint, const QString *before)
{
    const Rounded r(pattern, value);
    return vt::GridCell::Number(r.value(), cellText(r.text(), before), tint);
}

vt::GridCell PercentCell(double value, vt::GridTint tint, const QString *before)
{
    Rounded r("0.00", value);
    r.append('%');
    return vt::GridCell::Number(r.value(), cellText(r.text(), before), tint);
}

vt::GridCell GroupedIntegerCell(double value, vt::GridTint tint, const QString *before)
{
    Rounded r("0", value);
    r.groupThousands();
    return vt::GridCell::Number(r.value(), cellText(r.text(), before), tint);
}

vt::GridCell IntegerCell(int value, vt::GridTint tint, const QString *before)
{
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return vt::GridCell::Number(value, cellText(std::string_view(buf, size_t(r.ptr - buf)), before), tint);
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

std::vector<float> Tail(const std::vector<double> &values, size_t count)
{
    const size_t start = values.size() > count ? values.size() - count : 0;
    return std::vector<float>(values.begin() + std::ptrdiff_t(start), values.end());
}

TTickRecord TickOf(const TTickStore &store, const std::string &code)
{
    auto it = store.find(code);
    return it == store.end() ? TTickRecord{} : it->second;
}

} // namespace tables
