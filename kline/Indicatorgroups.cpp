/*
 * Turns ini sections into groups of panes and answers lookups between a pane's position and the
 * indicator it shows. ReadIndicatorGroupFile passes its non-empty pane values through
 * ParseChartIndicator and stores each group under its section name. The lookups by key start at
 * FindGroup, which leaves the map untouched, so a missing key ends in -1 and not in a new empty
 * group.
 */
#include "kline/Indicatorgroups.h"

#include "common/Commfun.h"
#include "common/Indicators.h"
#include "platform/IniFile.h"

#include <algorithm>

const TIndicatorGroup *FindGroup(const TIndicatorGroupMap &groups, const std::string &key)
{
    auto it = groups.find(key);
    return it == groups.end() ? nullptr : &it->second;
}

int FindIndicatorPane(const TIndicatorGroupMap &groups, const std::string &key, int id)
{
    const TIndicatorGroup *g = FindGroup(groups, key);
    if (!g)
        return -1;
    for (size_t i = 0; i < g->indicators.size(); ++i)
        if (g->indicators[i].id == id)
            return int(i);
    return -1;
}

int IndicatorIdOfPane(const TIndicatorGroupMap &groups, const std::string &key, int pane)
{
    const TIndicatorGroup *g = FindGroup(groups, key);
    if (!g || pane < 0 || size_t(pane) >= g->indicators.size())
        return -1;
    return g->indicators[size_t(pane)].id;
}

TChartIndicator ParseChartIndicator(const std::string &value)
{
    std::vector<std::string> fields;
    size_t start = 0;
    // Empty fields are kept so that positions hold: "A::::x" gives "A", "" and "x", hence no
    // parameters but a text. The last piece is pushed even when empty, so fields[0] exists for an
    // empty value too; fields after the third are ignored.
    while (true) {
        size_t sep = value.find("::", start);
        if (sep == std::string::npos) {
            fields.push_back(value.substr(start));
            break;
        }
        fields.push_back(value.substr(start, sep - start));
        start = sep + 2;
    }
    TChartIndicator ci;
    ci.id = IndicatorNameToType(fields[0]);
    if (fields.size() > 1)
        ci.params = ParseIntList(fields[1]);
    if (fields.size() > 2)
        ci.text = fields[2];
    return ci;
}

std::string ParamText(const std::vector<int> &params)
{
    if (params.empty())
        return {};
    std::string s = "(";
    for (size_t i = 0; i < params.size(); ++i) {
        if (i)
            s.push_back(',');
        s += std::to_string(params[i]);
    }
    s.push_back(')');
    return s;
}

TGroupFileIndex ReadIndicatorGroupFile(const QString &path, TIndicatorGroupMap &groups)
{
    vt::IniFile ini(path);
    TGroupFileIndex index;
    for (const std::string &s : ini.sections()) {
        TIndicatorGroup g;
        g.name = ini.value(s, "NameStr");
        bool hasCount = false;
        // The text is dropped here; the call only tells a missing key from a stored 0.
        ini.value(s, "chartCount", &hasCount);
        g.chartCount = ini.intValue(s, "chartCount", 0);
        for (int k = 0; k <= 5; ++k) {
            std::string v = ini.value(s, "Indicators" + std::to_string(k));
            // Skipped slots leave no gap: with only Indicators0 and Indicators2 filled, the latter
            // becomes pane 1.
            if (v.empty())
                continue;
            g.indicators.push_back(ParseChartIndicator(v));
        }
        // A group without "chartCount" shows its panes (at least the main chart), not none.
        if (!hasCount)
            g.chartCount = std::max(1, int(g.indicators.size()));
        index.sections.push_back(s);
        index.names.push_back(g.name);
        groups[s] = std::move(g);
    }
    return index;
}
