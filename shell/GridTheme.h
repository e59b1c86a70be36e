#pragma once
// A theme's colours for the grid kit's tables.
#include "shell/ThemeColors.h"
#include "widgets/GridTable.h"

namespace vt {

// The tables' colour keys: content, header, up/down, accent label_bt_yellow, series_line1..5,
// silver_color; a colour the theme leaves out ("clNone") keeps the kit's own.
GridPalette gridPaletteOf(const TThemeColors &theme);

} // namespace vt
