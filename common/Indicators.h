#pragma once
// The indicator catalogue: enumerator names (as stored in the indicator-group files), Chinese
// display names, default parameter texts, pane captions, and the help-article map. Read-only
// tables; every list of indicators that a dialog or a chart shows is read from this one.
#include "common/Indicatorids.h"

#include <map>
#include <span>
#include <string>
#include <string_view>

// Where an indicator is drawn: over the price candles, or on a pane of its own.
enum class TIndicatorPlace { Main, Sub, None };

// One indicator (texts in UTF-8).
struct TIndicatorInfo {
    TIndicatorType type;
    const char *name;      // enumerator name, the text a group file stores ("itMACD")
    const char *display;   // display name, stored after the parameters ("变色龙")
    const char *params;    // default parameter text ("12,26,9"), "" for none
    const char *paneTitle; // caption of the K-line window's pane that shows it
    bool titleParams;      // ... followed by the pane's parameters ("(12,26,9)")
    TIndicatorPlace place; // which selectors of the group manager offer it
};

// Every indicator in the order the group manager lists them, then the none row (itNone).
std::span<const TIndicatorInfo> IndicatorCatalogue();
// The row of a type; null for values outside 0..18.
const TIndicatorInfo *FindIndicatorInfo(int type);

// The type whose enumerator name equals the text exactly; itNone (18) for any other text.
TIndicatorType IndicatorNameToType(std::string_view name);
// The enumerator name; "" for itNone and values outside 0..18.
std::string IndicatorTypeToName(int type);
// Display name (GBK) of a type, "未知" for itNone, "" for values without a row.
const std::string &IndicatorDisplayName(int type);
// Default parameter text ("12,26,9"); "" when none.
const std::string &IndicatorDefaultParams(int type);
// Article id for an indicator's enumerator name or a page key ("ZJQJT"); "" when none.
const std::string &HelpArticleId(std::string_view key);

// The tables themselves, for dialogs that list them.
const std::map<int, std::string> &IndicatorDisplayNames();
const std::map<int, std::string> &IndicatorDefaultParamTable();
const std::map<std::string, std::string, std::less<>> &HelpArticleMap();
