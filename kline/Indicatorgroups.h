#pragma once
// Indicator groups: named sets of up to six chart panes, read from "cfg//zhibiao.ini" (contract
// K-line window) or "cfg//zhibiao_bk.ini" (sector K-line window).
#include "common/Indicatorids.h"

#include <QString>

#include <map>
#include <string>
#include <vector>

// What one pane of a group shows.
struct TChartIndicator {
    TIndicatorType id = itNone;
    std::vector<int> params;
    std::string text; // GBK
};

struct TIndicatorGroup {
    std::string name; // "NameStr", GBK
    int chartCount = 0;
    std::vector<TChartIndicator> indicators; // pane 0 first, at most six
};

// Section name (GBK) -> group. Readers on the GUI thread may use operator[] (a missing key is an empty
// group); a worker thread only ever reads through FindGroup, which never inserts.
using TIndicatorGroupMap = std::map<std::string, TIndicatorGroup>;

// The group under key, or nullptr when the map lacks it.
const TIndicatorGroup *FindGroup(const TIndicatorGroupMap &groups, const std::string &key);

// Index of the first pane of group key that shows id; -1 when the key is missing or no pane shows it.
int FindIndicatorPane(const TIndicatorGroupMap &groups, const std::string &key, int id);

// The indicator id a pane shows, or -1 when the group has no entry for that pane.
int IndicatorIdOfPane(const TIndicatorGroupMap &groups, const std::string &key, int pane);

// One "Indicators<k>" value: name "::" parameters "::" text; missing fields read as empty.
TChartIndicator ParseChartIndicator(const std::string &value);

// "(5,10,20)" from a parameter list; empty for an empty list.
std::string ParamText(const std::vector<int> &params);

struct TGroupFileIndex {
    std::vector<std::string> sections; // section names in file order
    std::vector<std::string> names;    // "NameStr" of each, same order
};

// Reads every section of the groups file into groups (replacing a group of the same section, keeping the
// others) and returns the sections and names in file order. A missing or empty file gives empty lists.
TGroupFileIndex ReadIndicatorGroupFile(const QString &path, TIndicatorGroupMap &groups);
