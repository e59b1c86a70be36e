/*
 * Holds the fixed table of indicators and answers lookups by id or by name from it. The maps of
 * display names and default parameters are built from the table on first use and then kept until
 * the program ends, so references handed out stay valid. Help articles have a separate map keyed
 * by text. Unknown input causes no error: it yields itNone, a null pointer or an empty text,
 * depending on the function.
 */
#include "common/Indicators.h"

#include "platform/Gbk.h"

namespace {

using enum TIndicatorPlace;

// In the order the group manager lists them (itBDFX, the newest, last); the none row at the end.
const TIndicatorInfo catalogue[] = {
    {itKMA, "itKMA", "均线", "5,10,20,30,60,120", "KMA", false, Main},
    {itDKX, "itDKX", "多空线", "18", "多空线", true, Main},
    {itXL, "itXL", "斜率突破", "13,73", "斜率突破", true, Main},
    {itHLBD, "itHLBD", "红绿波段", "5,30", "红绿波段", true, Main},
    {itLB, "itLB", "猎豹", "84,18,92,23", "猎豹", true, Main},
    {itMACD, "itMACD", "变色龙", "12,26,9", "变色龙", true, Sub},
    {itSSCC, "itSSCC", "多空量仓", "", "多空量仓", false, Sub},
    {itLMSJ, "itLMSJ", "六脉神剑", "", "六脉神剑", false, Sub},
    {itJHQS, "itJHQS", "江海趋势", "84,18,91,23", "江海趋势", true, Sub},
    {itBOLL, "itBOLL", "BOLL", "20,2", "BOLL", true, Main},
    {itVOL, "itVOL", "成交量", "", "VOL", true, Sub},
    {itZJ, "itZJ", "分类资金", "", "分类资金(双击放大/恢复)", false, Sub},
    {itZJ_TD, "itZJ_TD", "特大户资金", "", "特大户资金", false, Sub},
    {itZJ_D, "itZJ_D", "大户资金", "", "大户资金", true, Sub},
    {itZJ_S, "itZJ_S", "散户资金", "", "散户资金", true, Sub},
    {itXLC, "itXLC", "背离度", "", "背离度", true, Sub},
    {itEXHY, "itEXHY", "二线合一", "60,9,27", "二线合一", true, Sub},
    {itBDFX, "itBDFX", "波段分析", "12,26,9", "波段分析", true, Sub},
    {itNone, "", "未知", "", "", false, None},
};

// Gives the lookups something lasting to refer to when they find nothing; a reference to a local
// empty string would dangle.
const std::string &emptyText()
{
    static const std::string e;
    return e;
}

} // namespace

// The span includes the closing none row, so a caller listing indicators has to skip it. A row's
// position is not its id: itBOLL has id 10 but stands at index 9.
std::span<const TIndicatorInfo> IndicatorCatalogue()
{
    return catalogue;
}

// Searches by id because the rows are not in id order. itNone finds the none row; null comes back
// only for ids without a row, such as -1 or 19.
const TIndicatorInfo *FindIndicatorInfo(int type)
{
    for (const TIndicatorInfo &r : catalogue)
        if (r.type == type)
            return &r;
    return nullptr;
}

const std::map<int, std::string> &IndicatorDisplayNames()
{
    // The table is converted to GBK once, as narrow text in the program is GBK. The map is ordered
    // by id, not in the catalogue's order.
    static const std::map<int, std::string> table = [] {
        std::map<int, std::string> t;
        for (const auto &r : catalogue)
            t[r.type] = vt::gbk(r.display);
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
    // The transparent comparator std::less<> lets HelpArticleId search with a string_view without
    // building a string. Not every key is an indicator name: "ZJQJT" has no catalogue row.
    static const std::map<std::string, std::string, std::less<>> table = {
        {"itZJ_TD", "2308312111001"}, {"itZJ_D", "2309031847001"}, {"itZJ_S", "2309031941001"},
        {"itDKX", "2309031825001"},   {"ZJQJT", "2309032051001"},
    };
    return table;
}

TIndicatorType IndicatorNameToType(std::string_view name)
{
    // The match is exact and case-sensitive, so "itkma" gives itNone. The none row is passed over,
    // and an empty name still ends as itNone below.
    for (const auto &r : catalogue)
        if (r.type != itNone && name == r.name)
            return r.type;
    return itNone;
}

// The none row's name is empty, so itNone and an unknown id both give "".
std::string IndicatorTypeToName(int type)
{
    const TIndicatorInfo *r = FindIndicatorInfo(type);
    return r ? r->name : std::string();
}

// Here itNone does differ from an unknown id: it has the none row's display text, while an id
// without a row gives an empty one.
const std::string &IndicatorDisplayName(int type)
{
    const auto &t = IndicatorDisplayNames();
    const auto it = t.find(type);
    return it == t.end() ? emptyText() : it->second;
}

// An empty result is ambiguous: itVOL has no parameters, and an unknown id gives the same answer.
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
