#include "common/Indicators.h"

#include "platform/Gbk.h"

namespace {
struct CatalogueRow {
    TIndicatorType type;
    const char *name;
    const char *displayUtf8;
    const char *params;
};

const CatalogueRow catalogue[] = {
    {itKMA, "itKMA", "均线", "5,10,20,30,60,120"},
    {itDKX, "itDKX", "多空线", "18"},
    {itXL, "itXL", "斜率突破", "13,73"},
    {itHLBD, "itHLBD", "红绿波段", "5,30"},
    {itLB, "itLB", "猎豹", "84,18,92,23"},
    {itMACD, "itMACD", "变色龙", "12,26,9"},
    {itSSCC, "itSSCC", "多空量仓", ""},
    {itLMSJ, "itLMSJ", "六脉神剑", ""},
    {itJHQS, "itJHQS", "江海趋势", "84,18,91,23"},
    {itBDFX, "itBDFX", "波段分析", "12,26,9"},
    {itBOLL, "itBOLL", "BOLL", "20,2"},
    {itVOL, "itVOL", "成交量", ""},
    {itZJ, "itZJ", "分类资金", ""},
    {itZJ_TD, "itZJ_TD", "特大户资金", ""},
    {itZJ_D, "itZJ_D", "大户资金", ""},
    {itZJ_S, "itZJ_S", "散户资金", ""},
    {itXLC, "itXLC", "背离度", ""},
    {itEXHY, "itEXHY", "二线合一", "60,9,27"},
    {itNone, "", "未知", ""},
};

const std::string &emptyText()
{
    static const std::string e;
    return e;
}
} // namespace

const std::map<int, std::string> &IndicatorDisplayNames()
{
    static const std::map<int, std::string> table = [] {
        std::map<int, std::string> t;
        for (const auto &r : catalogue)
            t[r.type] = vt::gbk(r.displayUtf8);
        return t;
    }();
    return table;
}

const std::map<int, std::string> &IndicatorDefaultParamTable()
{
    static const std::map<int, std::string> table = [] {
        std::map<int, std::string> t;
        for (const auto &r : catalogue)
            t[r.type] = r.params;
        return t;
    }();
    return table;
}

const std::map<std::string, std::string, std::less<>> &HelpArticleMap()
{
    static const std::map<std::string, std::string, std::less<>> table = {
        {"itZJ_TD", "2308312111001"}, {"itZJ_D", "2309031847001"}, {"itZJ_S", "2309031941001"},
        {"itDKX", "2309031825001"},   {"ZJQJT", "2309032051001"},
    };
    return table;
}

TIndicatorType IndicatorNameToType(std::string_view name)
{
    for (const auto &r : catalogue)
        if (r.type != itNone && name == r.name)
            return r.type;
    return itNone;
}

std::string IndicatorTypeToName(int type)
{
    for (const auto &r : catalogue)
        if (r.type == type)
            return r.name;
    return {};
}

const std::string &IndicatorDisplayName(int type)
{
    const auto &t = IndicatorDisplayNames();
    const auto it = t.find(type);
    return it == t.end() ? emptyText() : it->second;
}

const std::string &IndicatorDefaultParams(int type)
{
    const auto &t = IndicatorDefaultParamTable();
    const auto it = t.find(type);
    return it == t.end() ? emptyText() : it->second;
}

const std::string &HelpArticleId(std::string_view key)
{
    const auto &t = HelpArticleMap();
    const auto it = t.find(key);
    return it == t.end() ? emptyText() : it->second;
}
