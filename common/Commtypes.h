#pragma once
// Shared records of the common foundation (the indicator ids are in common/Indicatorids.h).
#include <functional>
#include <map>
#include <string>
#include <vector>

// Narrow text throughout the terminal: std::string holding GBK bytes (code page 936);
// positions and lengths count bytes. Wide text is QString.
using TTextList = std::vector<std::string>;
// Maps keyed by narrow text that can be searched with a string_view without a copy.
using TTextMap = std::map<std::string, std::string, std::less<>>;
using TNumberMap = std::map<std::string, double, std::less<>>;
using TTextListMap = std::map<std::string, TTextList, std::less<>>;

// A sector: its section id ("block_" + any text), Chinese name (GBK) and product keys.
struct TSectorDef {
    std::string Id;
    std::string ChineseName;
    TTextList Codes;
};

// A session mark: a bar's time code and its index in the series.
struct TSessionMark {
    std::string Code;
    int Index = 0;
};
