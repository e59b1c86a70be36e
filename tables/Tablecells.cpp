#include "tables/Tablecells.h"

#include "platform/Gbk.h"
#include "platform/Numbers.h"

#include <cmath>

namespace tables {


namespace {

// One formatting serves text and number: the rounded text, its value, and no "-0".
struct Rounded {
    std::string text;
    double value = 0;
};

Rounded roundText(std::string_view pattern, double value)
{
    Rounded r;
    if (!std::isfinite(value))
        value = 0;
    r.text = pattern.empty() ? vt::floatToStr(value) : vt::formatFloat(pattern, value);
    if (!vt::tryParseDouble(r.text, r.value))
        r.value = value;
    if (r.value == 0) {
        r.value = 0.0;
        if (!r.text.empty() && r.text.front() == '-')
            r.text.erase(0, 1);
    }
    return r;
}

// The shortest decimal form of a fixed-decimals text: "3650.50" -> "3650.5", "12.00" -> "12".
void trimZeros(std::string &t)
{
    if (t.find('.') == std::string::npos || t.find_first_of("eE") != std::string::npos)
        return;
    while (!t.empty() && t.back() == '0')
        t.pop_back();
    if (!t.empty() && t.back() == '.')
        t.pop_back();
}

} // namespace

vt::GridCell ShortestCell(std::string_view pattern, double value, vt::GridTint tint)
{
    Rounded r = roundText(pattern, value);
    if (pattern.empty())
        return vt::GridCell::Number(r.value, QString::fromStdString(r.text), tint);
    trimZeros(r.text);
    return vt::GridCell::Number(r.value, QString::fromStdString(r.text), tint);
}

vt::GridCell FixedCell(std::string_view pattern, double value, vt::GridTint tint)
{
    const Rounded r = roundText(pattern, value);
    return vt::GridCell::Number(r.value, QString::fromStdString(r.text), tint);
}

vt::GridCell PercentCell(double value, vt::GridTint tint)
{
    const Rounded r = roundText("0.00", value);
    return vt::GridCell::Number(r.value, QString::fromStdString(r.text + "%"), tint);
}

vt::GridCell GroupedIntegerCell(double value, vt::GridTint tint)
{
    const Rounded r = roundText("0", value);
    std::string t;
    const size_t digits0 = r.text.front() == '-' ? 1 : 0;
    const size_t n = r.text.size() - digits0;
    t.reserve(r.text.size() + n / 3);
    t.append(r.text, 0, digits0);
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            t.push_back(',');
        t.push_back(r.text[digits0 + i]);
    }
    return vt::GridCell::Number(r.value, QString::fromStdString(t), tint);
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
    std::vector<float> out;
    out.reserve(values.size() - start);
    for (size_t i = start; i < values.size(); ++i)
        out.push_back(static_cast<float>(values[i]));
    return out;
}

TTickRecord TickOf(const TTickStore &store, const std::string &code)
{
    auto it = store.find(code);
    return it == store.end() ? TTickRecord{} : it->second;
}

} // namespace tables
