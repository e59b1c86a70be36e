#pragma once
// The main window's statistics and composite-index members.
#include "data/MainData.h"

struct TEngineData : TMainData {
};
