/*
 * Turns one comma-separated quote line into a TQuoteSnapshot. A single FieldReader is consumed
 * from left to right, so the order of the statements in ParseQuoteLine is the record layout, and
 * swapping two of them shifts values silently. Text fields are copied as they stand, while numeric
 * ones pass through readReal or readInt, whose exceptions end the parse.
 */
#include "analytics/Quotesnapshot.h"

#include <cctype>
#include <charconv>
#include <limits>
#include <stdexcept>

namespace {

// Fields one after the other: the text up to the next comma; the last runs to the line's end.
class FieldReader {
public:
    explicit FieldReader(std::string_view line) : rest_(line) {}
    std::string_view next()
    {
        const size_t comma = rest_.find(',');
        const std::string_view field = rest_.substr(0, comma);
        // Without the npos test, npos + 1 would wrap to 0 and the last field would come back
        // forever. Once the line is used up, next() gives empty fields, so a short line ends in
        // invalid_argument at a number.
        rest_ = comma == std::string_view::npos ? std::string_view() : rest_.substr(comma + 1);
        return field;
    }

private:
    std::string_view rest_;
};

std::string_view skipBlanks(std::string_view f)
{
    size_t i = 0;
    // The cast matters because isspace is undefined for negative char values.
    while (i < f.size() && std::isspace(static_cast<unsigned char>(f[i])))
        ++i;
    return f.substr(i);
}

// The longest decimal number at the field's start (after blanks); the rest is ignored.
double readReal(std::string_view field)
{
    std::string_view f = skipBlanks(field);
    // from_chars takes a leading minus but rejects a plus.
    if (!f.empty() && f[0] == '+')
        f.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
    if (ec == std::errc::invalid_argument || f.empty())
        throw std::invalid_argument("quote field without a number");
    // On overflow from_chars leaves v at 0, which would otherwise pass for a real quote.
    if (ec == std::errc::result_out_of_range)
        throw std::out_of_range("quote number out of range");
    (void)end;
    return v;
}

// An optional sign and the digits after it, base 10; "12.7" gives 12.
int32_t readInt(std::string_view field)
{
    std::string_view f = skipBlanks(field);
    if (!f.empty() && f[0] == '+')
        f.remove_prefix(1);
    int32_t v = 0;
    // Parsing stops at the first non-digit; 2147483648 is already out of range.
    const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), v, 10);
    if (ec == std::errc::invalid_argument || f.empty())
        throw std::invalid_argument("quote field without an integer");
    if (ec == std::errc::result_out_of_range)
        throw std::out_of_range("quote integer out of range");
    (void)end;
    return v;
}

} // namespace

TQuoteSnapshot ParseQuoteLine(std::string_view line)
{
    FieldReader in(line);
    TQuoteSnapshot q;
    // next() returns a view into the caller's buffer, so the copy lets the snapshot outlive it.
    q.ExchangeCode = std::string(in.next());
    q.Code = std::string(in.next());
    q.TimeStamp = std::string(in.next());
    q.ExtraPrice = readReal(in.next());
    q.Open = readReal(in.next());
    q.High = readReal(in.next());
    q.Low = readReal(in.next());
    q.Last = readReal(in.next());
    // Being read by readInt, it is bound to the int32_t range and loses any fraction.
    q.OpenInterest = double(readInt(in.next()));
    q.TotalVolume = readInt(in.next());
    q.ExtraInt1 = readInt(in.next());
    q.Settlement = readReal(in.next());
    q.PrevSettlement = readReal(in.next());
    q.LastVolume = readInt(in.next());
    q.ExtraInt2 = readInt(in.next());
    q.ExtraInt3 = readInt(in.next());
    // The depth comes as four groups of five, not as price and volume pairs: fields 17-21 here,
    // then 22-26, 27-31 and 32-36.
    for (double &p : q.BidPrice)
        p = readReal(in.next());
    for (int32_t &v : q.BidVolume)
        v = readInt(in.next());
    for (double &p : q.AskPrice)
        p = readReal(in.next());
    for (int32_t &v : q.AskVolume)
        v = readInt(in.next());
    return q;
}
