#pragma once
// The indicator catalogue: enumerator names (as stored in the indicator-group files), Chinese
// display names, default parameter texts, and the help-article map. Read-only tables.
#include "common/Commtypes.h"

#include <map>
#include <string>
#include <string_view>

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
