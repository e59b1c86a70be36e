#pragma once
// The main window's reference-data members, grouped by the code that fills them.
#include "common/Codetable.h"
#include "common/Displaysettings.h"
#include "common/Reftables.h"
#include "common/Sectortable.h"

struct TCommonData : TCodeTable, TSectorTable, TRefTables, TDisplaySettings {};
