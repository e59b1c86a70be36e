#pragma once
// The AI prompt of a panorama cell: the newest 180 bars of a contract as a comma table of the
// close, the three money lines and the DKX, Bollinger and MACD lines, framed by the six
// instruction paragraphs of the user database (ai_params).
#include "common/Commtypes.h"
#include "data/Datatypes.h"

#include <QString>

#include <map>
#include <string>

namespace qjt {

inline constexpr int kPromptRows = 180;

// "1分钟" .. "日线" for a period key; "" for another key.
QString PeriodDisplayName(const std::string &period);

// The prompt text, every line ended by CR LF. The placeholders "[[pos_pzcode]]" (the code) and
// "[[optotype]]" (the period's name) are replaced in every paragraph; numbers are written
// "0.00" without the locale. Indicators and money scales are taken over all bars.
QString BuildAiPrompt(const TKSeries &bars, const std::string &code, const std::string &period,
                      const std::map<QString, QString> &aiParams);

// The sector id whose name is the caption (the later id wins, walked in the map's key order);
// "" when none.
std::string SectorIdOfName(const TTextMap &sectorNameById, const std::string &caption);

// Sector ids ordered by the number after "block_" (block_2 before block_10), others by text after them.
TTextList SortedSectorIds(const TTextMap &sectorNameById);

} // namespace qjt
