#pragma once
// Members built from the sector definitions by LoadSectorDefs. Read-only after sign-in.
#include "common/Commtypes.h"

#include <vector>

struct TSectorTable {
    std::vector<TSectorDef> SectorDefs; // sectors of the file, in section order; not "dp"
    TTextList SectorIds;                // ids of SectorDefs, then "dp"
    TTextListMap SectorProductsById;    // id -> product keys; "dp" -> IndexProductKeys
    TTextMap SectorNameById;            // id -> Chinese name; "dp" -> 商品大盘
    TTextMap SectorIdByName;            // Chinese name -> id (the later sector wins)
};
