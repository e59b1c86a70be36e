#pragma once
// Sector definitions: the sector file "cfg/block.ini" (working folder) and the composite index.
#include "common/Commtypes.h"
#include "common/Sectortable.h"

#include <string_view>
#include <vector>

// The 34 product keys of the composite index "dp", in their fixed order.
extern const TTextList IndexProductKeys;
// "dp", the composite index's code.
inline constexpr std::string_view CompositeIndexCode = "dp";
// "商品大盘" in GBK.
const std::string &CompositeIndexName();
// The sector file's stem, relative to the working folder.
inline constexpr std::string_view SectorFileStem = "cfg/block";

// Pieces between separators: a piece before a separator is kept even when empty, the piece
// after the last separator only when not empty; blanks kept.
TTextList SplitCodeList(std::string_view text, std::string_view separator);
// Sectors of the INI file stem + ".ini": every section whose name begins with "block_" (case
// counts), in file order. A missing file gives none.
void ReadSectorDefs(std::string_view stem, std::vector<TSectorDef> &out);
// Rebuilds the members from the sector file and registers "dp" last; loading twice duplicates nothing.
void LoadSectorDefs(TSectorTable &table, std::string_view stem = SectorFileStem);
