#pragma once
// The colour set of the current theme, held by the main window and read by every view's theme routine.
// Each field is named as its key in section "Colors" of the theme file; an invalid QColor stands for "clNone".
#include <QByteArray>
#include <QColor>
#include <QString>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace vt {
class IniFile;
}

struct TThemeColors {
    QColor window_color = QColor();
    QColor panel_color = QColor();
    QColor form_color = QColor();
    QColor form_border_color = QColor();
    QColor splitter_color = QColor();
    QColor tabfont_color = QColor();
    QColor main_panel_title_color = QColor();
    QColor main_panel_title_btn_bg_color = QColor();
    QColor main_panel_title_btn_border_color = QColor();
    QColor main_panel_title_btn_text_color = QColor();
    QColor main_panel_tool_bg_color = QColor();
    QColor main_panel_tool_btn_bg_color = QColor();
    QColor main_panel_tool_btn_border_color = QColor();
    QColor main_panel_tool_btn_text_color = QColor();
    QColor main_tabfont_color = QColor();
    QColor main_form_border_color = QColor();
    QColor main_kup_color = QColor();
    QColor main_kdown_color = QColor();
    QColor main_panel_footer_bg_color = QColor();
    QColor main_panel_footer_btn_bg_color = QColor();
    QColor main_panel_footer_btn_border_color = QColor();
    QColor main_panel_footer_btn_text_color = QColor();
    QColor panel_title_color = QColor();
    QColor panel_title_btn_bg_color = QColor();
    QColor panel_title_btn_border_color = QColor();
    QColor panel_title_btn_text_color = QColor();
    QColor panel_tool_bg_color = QColor();
    QColor panel_tool_btn_bg_color = QColor();
    QColor panel_tool_btn_border_color = QColor();
    QColor panel_tool_btn_text_color = QColor();
    QColor page_normal_color = QColor();
    QColor page_font_normal_color = QColor();
    QColor tableview_content_bg_color = QColor();
    QColor tableview_content_bg_odd_color = QColor();
    QColor tableview_content_text_color = QColor();
    QColor tableview_content_text_odd_color = QColor();
    QColor tableview_header_bg_color = QColor();
    QColor tableview_header_text_color = QColor();
    QString tableview_skinName = QStringLiteral("Metropolis");
    QColor tableview_content_up = QColor();
    QColor tableview_content_down = QColor();
    QColor kup_color = QColor();
    QColor kdown_color = QColor();
    QColor kup_color2 = QColor();
    QColor kdown_color2 = QColor();
    QColor chart_bg_color = QColor();
    QColor chart_panel_color = QColor();
    QColor chart_leftaxis_label_color = QColor();
    QColor chart_botaxis_label_color = QColor();
    QColor chart_grid_color = QColor();
    QColor chart_axis_color = QColor();
    QColor chart_toolbg_color = QColor();
    QColor chart_text_spj = QColor();
    QColor chart_text_1 = QColor();
    QColor chart_text_2 = QColor();
    QColor chart_text_3 = QColor();
    QColor chart_title = QColor();
    QColor chart_title2 = QColor();
    QColor series_spj_color = QColor();
    QColor series_tdh_color = QColor();
    QColor series_dh_color = QColor();
    QColor series_sh_color = QColor();
    QColor series_bbd_color = QColor();
    QColor series_bg_up = QColor();
    QColor series_bg_down = QColor();
    QColor series_area_up = QColor();
    QColor series_area_down = QColor();
    QColor series_line1 = QColor();
    QColor series_line2 = QColor();
    QColor series_line3 = QColor();
    QColor series_line4 = QColor();
    QColor series_line5 = QColor();
    QColor series_line6 = QColor();
    QColor series_line7 = QColor();
    QColor series_line8 = QColor();
    QColor series_line9 = QColor();
    QColor series_line10 = QColor();
    QColor gray_color = QColor(0x80, 0x80, 0x80);
    QColor silver_color = QColor(0xC0, 0xC0, 0xC0);
    QColor yellow_color = QColor(0xFF, 0xFF, 0x00);
    QColor aqua_color = QColor(0x00, 0xFF, 0xFF);
    QColor white_color = QColor(0xFF, 0xFF, 0xFF);
    QColor red_color = QColor(0xFF, 0x00, 0x00);
    QColor green_color = QColor(0x00, 0x80, 0x00);
    QColor lime_color = QColor(0x00, 0xFF, 0x00);
    QColor fuchsia_color = QColor(0xFF, 0x00, 0xFF);
    QColor label_bt_white = QColor(0xC0, 0xC0, 0xC0);
    QColor label_bt_yellow = QColor(0xC0, 0xC0, 0xC0);
    QColor label_bt = QColor(0xC0, 0xC0, 0xC0);
    QColor text_color_up = QColor(0xC0, 0xC0, 0xC0);
    QColor text_color_down = QColor(0xC0, 0xC0, 0xC0);
};

// The light theme the program carries built in: the colours of every view while the record it
// reads holds none (no theme loaded yet, or a theme file the program neither finds nor carries).
const TThemeColors &BuiltInTheme();
// Whether a record holds colours at all (a theme never loaded leaves every colour "none").
bool ThemeLoaded(const TThemeColors &t);
// The record a view colours itself from: record while it holds colours, else the built-in theme.
const TThemeColors &ThemeOrBuiltIn(const TThemeColors *record);

// The text of a theme file the program carries ("light_theme.ini"); empty for any other name.
QByteArray BuiltInThemeText(const QString &fileName);
// A colour value of a theme file: a colour name of the old toolkit ("clRed", "clBtnFace",
// "clNone"; any letter case) or an integer (decimal, "$" or "0x" hexadecimal) stored
// blue-green-red with red in the lowest byte. System colours come from the application's
// palette; "clNone" and "clDefault" give an invalid colour. False when the text is neither.
bool ParseThemeColour(std::string_view text, QColor &out);
// The record section "Colors" of ini gives (file names it in the log). A key missing or whose
// value does not convert takes its default; the faults go to the log in one line, and the keys
// that do not convert to badKeys when given.
TThemeColors ReadThemeColors(const vt::IniFile &ini, const QString &file, std::vector<std::string> *badKeys = nullptr);
// Every colour a theme record sets (fields at "clNone" left out).
std::vector<QColor> ThemeColourValues(const TThemeColors &colors);

// Contrast ratio of two colours by their relative luminance (1 for equal colours, 21 for black on white).
inline double ContrastRatio(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour to write text in on background: the theme's text colour when it stands out enough
// (a theme that leaves a colour at "clNone" can pair it with the style's own background), else
// black or white, whichever stands out more.
inline QColor ReadableTextColour(const QColor &text, const QColor &background)
{
    constexpr double kReadable = 4.5;
    if (text.isValid() && ContrastRatio(text, background) >= kReadable)
        return text;
    const QColor black(Qt::black), white(Qt::white);
    return ContrastRatio(black, background) >= ContrastRatio(white, background) ? black : white;
}
