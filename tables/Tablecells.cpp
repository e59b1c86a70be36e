#include "tables/Tablecells.h"

#include "platform/Gbk.h"
#include "platform/Numbers.h"

#include <cmath>

namespace tables {

double RoundAs(std::string_view pattern, double value)
{
    if (!std::isfinite(value))
        return 0;
    double r = value;
    if (!pattern.empty() && !vt::tryParseDouble(vt::formatFloat(pattern, value), r))
        r = value;
    return r == 0 ? 0.0 : r; // no "-0"
}

vt::GridCell ShortestCell(std::string_view pattern, double value, vt::GridTint tint)
{
    const double r = RoundAs(pattern, value);
    return vt::GridCell::Number(r, QString::fromStdString(vt::floatToStr(r)), tint);
}

vt::GridCell FormattedCell(std::string_view pattern, double value, std::string_view shown, vt::GridTint tint)
{
    const double r = RoundAs(pattern, value);
    return vt::GridCell::Number(r, QString::fromStdString(vt::formatFloat(shown, r)), tint);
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
