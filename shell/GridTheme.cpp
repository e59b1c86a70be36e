/*
 * Maps a theme record to a grid palette by copying each valid colour over the kit's default.
 * GridPalette::fromTheme in shell/Gridkit.cpp holds the same mapping, so a change to one has to be
 * made in both to keep them alike.
 */
#include "shell/GridTheme.h"

#include <iterator>

namespace vt {

GridPalette gridPaletteOf(const TThemeColors &theme)
{
    GridPalette p;
    auto take = [](QColor &to, const QColor &from) {
        if (from.isValid())
            to = from;
    };
    take(p.background, theme.tableview_content_bg_color);
    take(p.text, theme.tableview_content_text_color);
    take(p.gridLine, theme.splitter_color);
    take(p.headerBackground, theme.form_color);
    take(p.headerLine, theme.splitter_color);
    take(p.headerText, theme.label_bt);
    take(p.headerPressed, theme.form_border_color);
    take(p.paintedBackground, theme.form_color);
    take(p.chartLine, theme.tabfont_color);
    take(p.chartUp, theme.kup_color);
    take(p.chartDown, theme.kdown_color);
    // Comes after the text colour is taken, so content cells follow the theme.
    p.tints[static_cast<size_t>(GridTint::Content)] = p.text;
    // The order is the rule here: entry i fills tint slot i + 1, so it must match the GridTint
    // values that follow Content.
    const QColor *named[] = {&theme.tableview_content_up, &theme.tableview_content_down, &theme.label_bt_yellow,
                             &theme.series_line1,         &theme.series_line2,           &theme.series_line3,
                             &theme.series_line4,         &theme.series_line5,           &theme.silver_color};
    for (size_t i = 0; i < std::size(named); ++i)
        take(p.tints[i + 1], *named[i]);
    return p;
}

} // namespace vt
