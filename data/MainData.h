#pragma once
// The main window's market-data members: server settings, data clients and the stores.
#include "common/CommonData.h"

struct TMainData : TCommonData {
};
