#include "side/Sidecells.h"

#include "platform/Gbk.h"
#include "platform/Numbers.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

namespace side {

void SetEmptyCell(vt::GridCell &cell)
{
    if (!cell.text.isNull())
        cell.text = QString();
    cell.number = std::numeric_limits<double>::quiet_NaN();
    cell.tint = vt::GridTint::Content;
    cell.chart.clear();
    cell.chartBySign = false;
}

void SetTextCell(vt::GridCell &cell, const QString &text)
{
    if (!cell.text.isSharedWith(text))
        cell.text = text;
    cell.number = std::numeric_limits<double>::quiet_NaN();
    cell.tint = vt::GridTint::Content;
    cell.chart.clear();
    cell.chartBySign = false;
}

void SetCellAs(vt::GridCell &cell, const vt::GridCell &from)
{
    // A shared text would have to be made anew the next time this cell's memory is written.
    if (!cell.text.isSharedWith(from.text)) {
        if (!from.text.isNull() && cell.text.isDetached() && cell.text.capacity() >= from.text.size()) {
            cell.text.resize(from.text.size());
            std::copy_n(from.text.constData(), from.text.size(), cell.text.data());
        } else {
            cell.text = from.text;
        }
    }
    cell.number = from.number;
    cell.tint = from.tint;
    cell.chart.assign(from.chart.begin(), from.chart.end());
    cell.chartBySign = from.chartBySign;
}

QChar *WritableText(QString &text, qsizetype n, qsizetype room)
{
    if (!text.isDetached() || text.capacity() < n)
        text = QString(std::max(n, room), Qt::Uninitialized);
    text.resize(n);
    return text.data();
}

namespace {

// A text built on the stack: a pass writes its cell texts without the heap, unless a number is
// far longer than any price.
class TShortText {
public:
    void append(std::string_view s)
    {
        if (!onHeap_ && size_ + s.size() <= sizeof small_) {
            std::memcpy(small_ + size_, s.data(), s.size());
            size_ += s.size();
            return;
        }
        if (!onHeap_)
            heap_.assign(small_, size_);
        onHeap_ = true;
        heap_.append(s);
    }
    // vt::formatFloat(pattern, value) appended.
    void appendNumber(std::string_view pattern, double value)
    {
        char buf[64];
        const size_t n = vt::formatFloatTo(buf, sizeof buf, pattern, value);
        if (n <= sizeof buf)
            append(std::string_view(buf, n));
        else
            append(vt::formatFloat(pattern, value));
    }
    std::string_view view() const { return onHeap_ ? std::string_view(heap_) : std::string_view(small_, size_); }

private:
    char small_[96];
    size_t size_ = 0;
    std::string heap_;
    bool onHeap_ = false;
};

void priceText(const TTickRecord &quote, TShortText &out)
{
    const double last = quote.Last, ref = quote.PrevSettle;
    // A field the tick files have not given yet (0: they give only numbers above 0) reads "--",
    // never a price of 0 or a change of 0.00%.
    if (last > 0)
        out.appendNumber({}, last); // the general form (vt::floatToStr)
    else
        out.append("--");
    out.append("\n");
    if (last > 0 && ref > 0) {
        out.appendNumber("0.00", 100.0 * (last - ref) / ref);
        out.append("%");
    } else {
        out.append("--");
    }
}

} // namespace

std::string PriceText(const TTickRecord &quote)
{
    TShortText t;
    priceText(quote, t);
    return std::string(t.view());
}

void SetPriceCell(vt::GridCell &cell, const TTickRecord &quote)
{
    TShortText t;
    priceText(quote, t);
    const std::string_view text = t.view();
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        SetTextCell(cell, vt::gbkToUtf16(text));
        return;
    }
    // Room for a price that gains a digit or a sign in a later pass.
    QChar *out = WritableText(cell.text, qsizetype(text.size()), 24);
    for (size_t k = 0; k < text.size(); ++k)
        out[k] = QLatin1Char(text[k]);
    cell.number = std::numeric_limits<double>::quiet_NaN();
    cell.tint = vt::GridTint::Content;
    cell.chart.clear();
    cell.chartBySign = false;
}

} // namespace side
