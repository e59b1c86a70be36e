/*
 * Gives the settings dialogs a themed frame, message and question boxes, a writer for several keys
 * and a tolerant number reader. Without a main window the theme colours are skipped and the boxes
 * fall back to the vt helpers.
 */
#include "settings/Setcommon.h"

#include "platform/AppPaths.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "shell/Main.h"
#include "widgets/ThemePaint.h"
#include "widgets/Titlebar.h"
#include "widgets/Toplevel.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include <charconv>
#include <cmath>

namespace settingsui {

void SetUpDialog(QWidget *dialog, TTitledParts &parts, const QString &title, int width, int height)
{
    // Fills parts, which the painting below uses, so it has to come first.
    SetUpTitledWindow(dialog, parts, title);
    // Centred on the main window's screen and never larger than its available area.
    vt::prepareTopLevel(dialog, title, nullptr, QSize(width, height));
    if (!Form1)
        return;
    const TThemeColors &c = Form1->ThemeColors;
    vt::paintFill(dialog, c.form_color);
    vt::paintText(dialog, c.tabfont_color.isValid() ? c.tabfont_color : c.label_bt);
    vt::paintFill(parts.Panel_Title, c.panel_title_color);
    vt::paintText(parts.Label_Form_Title, c.panel_title_btn_text_color);
    vt::paintText(parts.Btn_Form_Close, c.panel_title_btn_text_color);
    vt::paintFill(parts.Panel_Form, c.form_color);
}

void Inform(QWidget *parent, const QString &text)
{
    if (Form1 && Form1->Hooks.Message)
        Form1->Hooks.Message(text);
    else
        vt::showMessage(parent, text); // over the dialog, which comes back on top afterwards
}

bool Ask(QWidget *parent, const QString &text, const QString &caption)
{
    if (Form1 && Form1->Hooks.Confirm)
        return Form1->Hooks.Confirm(text, caption);
    return vt::askOkCancel(parent, text, caption);
}

bool WriteSettingsKeys(std::string_view fileName, std::string_view section,
                       const std::vector<std::pair<std::string, std::string>> &keys)
{
    // A missing file skips the load and starts with these keys; an existing one is loaded first so
    // that its other keys survive the save.
    vt::IniFile ini(vt::settingsFolder() + vt::gbkToUtf16(fileName) + QStringLiteral(".ini"));
    // A file that is there but unreadable would be replaced by these keys alone.
    if (QFileInfo::exists(ini.path()) && !ini.load())
        return false;
    for (const auto &[key, value] : keys)
        ini.setValue(section, key, value);
    return ini.save();
}

// from_chars stops at the first character outside the number: " 7.9abc" gives 7 and "-3.5" gives
// -3, while "abc", "" and "+5" give def.
int LenientInt(std::string_view text, int def)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32)
        text.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars also accepts "inf" and "nan", and converting a double outside int's range is
    // undefined; the 1e9 limit stays inside a 32-bit int.
    if (ec != std::errc() || end == text.data() || !std::isfinite(v) || std::fabs(v) > 1e9)
        return def;
    return int(std::trunc(v));
}

} // namespace settingsui
