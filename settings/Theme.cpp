// Theme files, the main window's own colours and the theme switch.
#include "settings/Theme.h"

#include "common/Commfun.h"
#include "platform/AppPaths.h"
#include "platform/IniFile.h"
#include "platform/Trace.h"
#include "shell/Main.h"
#include "shell/ThemeBroadcast.h"
#include "widgets/ThemePaint.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QSizeGrip>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <optional>

namespace {

// Drops one leading cfg prefix and places the rest in the settings folder, so
// "cfg//dark_theme.ini" becomes that folder plus "dark_theme.ini". A path without the prefix is
// put there too.
QString themeFilePath(const std::string &path)
{
    // "cfg//" names the settings folder beside the program (tests point it elsewhere).
    std::string rest = path;
    // The longer "cfg//" has to be tried before "cfg/": the shorter one would also match
    // "cfg//x.ini" and leave "/x.ini".
    for (const char *prefix : {"cfg//", "cfg/", "cfg\\"})
        if (rest.rfind(prefix, 0) == 0) {
            rest = rest.substr(std::string_view(prefix).size());
            break;
        }
    // The two parts are joined as they stand, so the separator has to come from settingsFolder.
    return vt::settingsFolder() + QString::fromStdString(rest);
}

} // namespace

// Each entry holds the theme's name, which is also its file name without ".ini", the value stored
// in the configuration, and the object name of its menu item. The spelling "morden" is part of all
// these keys, so changing it in one place would break the lookup. The list is built on the first
// call and shared afterwards.
const std::vector<TThemeChoice> &ThemeChoices()
{
    static const std::vector<TThemeChoice> choices = {{"dark_theme", "dark", "N_BlackTheme"},
                                                      {"light_theme", "light", "N_WhiteTheme"},
                                                      {"morden_theme", "morden", "N_MordenTheme"},
                                                      {"classic_theme", "classic", "N_ClassicTheme"}};
    return choices;
}

// A file on disk wins; the built-in text, found by the bare file name, is parsed only when no such
// file exists. Keys with unusable values are reported through badKeys, which the hook at the end
// leaves out.
TThemeColors LoadThemeColors(const std::string &path, std::vector<std::string> *badKeys)
{
    vt::IniFile ini;
    QString file = themeFilePath(path);
    if (QFileInfo::exists(file)) {
        ini.setPath(file);
        ini.load();
    } else {
        const QString name = QFileInfo(file).fileName();
        // From here the variable names the built-in source, so ReadThemeColors is told where the
        // text came from.
        file = QStringLiteral(":/themes/") + name;
        ini.parse(BuiltInThemeText(name).toStdString());
    }
    return ReadThemeColors(ini, file, badKeys);
}

// ---- The main window's own colours -----------------------------------------------------------

void ApplyPageControlTheme(TForm1 &form, QTabWidget *control)
{
    // ApplyMainTheme passes its page controls on unchecked, so a null one is dropped here.
    if (!control)
        return;
    const TThemeColors &c = form.ThemeColors;
    vt::paintFill(control, c.window_color);
    // Builds one declaration, for example "color: #102030;". A colour the theme does not define
    // gives an empty string, so the rule simply omits it instead of naming an invalid colour.
    auto css = [](const char *prop, const QColor &colour) {
        return colour.isValid() ? QStringLiteral("%1: %2;").arg(QLatin1String(prop), colour.name()) : QString();
    };
    // Only the tab strip takes a style rule: the pages host views that colour themselves.
    const QString tabs = QStringLiteral("QTabBar::tab { %1 %2 %3 padding: 6px 4px; } QTabBar::tab:selected { %4 %5 }")
                             .arg(css("background-color", c.page_normal_color), css("color", c.page_font_normal_color),
                                  c.silver_color.isValid()
                                      ? QStringLiteral("border: 1px solid %1;").arg(c.silver_color.name())
                                      : QString(),
                                  css("background-color", c.form_color), css("color", c.main_tabfont_color));
    // Setting a style sheet costs a re-polish even when the text is the same, so an unchanged one
    // is skipped.
    if (control->tabBar()->styleSheet() != tabs)
        control->tabBar()->setStyleSheet(tabs);
    // The pages take the same colour as the selected tab, so the open tab and its page read as one
    // surface.
    for (int i = 0; i < control->count(); ++i)
        vt::paintFill(control->widget(i), c.form_color);
}

// Paints the main window from form.ThemeColors, so the colours and ThemeName must be in place
// before the call. It loads and stores nothing, and can be run again with the same theme.
void ApplyMainTheme(TForm1 &form)
{
    const TThemeColors &c = form.ThemeColors;
    // Selects only the skin name below; the colours themselves come from the theme.
    const bool dark = form.ThemeName == "dark_theme";

    vt::paintFill(form.BarManagerBar1, c.main_panel_title_color);
    vt::paintText(form.BarManagerBar1, c.main_panel_title_btn_text_color);
    form.BarManagerBar1->setProperty("skinName", dark ? QStringLiteral("MetropolisDark") : QStringLiteral("Metropolis"));
    // The platform style paints the menu bar in its own gradient: a rule for the bar and its menus,
    // and the same for the title bar's and the toolbar's drop-down menus.
    if (c.main_panel_title_color.isValid() && c.main_panel_title_btn_text_color.isValid()) {
        const QString bg = c.main_panel_title_color.name(), fg = c.main_panel_title_btn_text_color.name();
        // Without a border colour the highlight is derived from the title colour, made 30 percent
        // brighter.
        const QString hot = (c.panel_title_btn_border_color.isValid() ? c.panel_title_btn_border_color
                                                                      : c.main_panel_title_color.lighter(130))
                                .name();
        // Used twice: appended to the menu bar's own sheet and set alone on the pop-up menus,
        // which keeps both kinds of menu alike. The leading space separates it from the rule
        // before it.
        const QString menus = QStringLiteral(
                                  " QMenu { background: %1; color: %2; } QMenu::item:selected { background: %3; }"
                                  " QMenu::separator { background: %2; height: 1px; }")
                                  .arg(bg, fg, hot);
        const QString bar = QStringLiteral(
                                "QMenuBar { background: %1; color: %2; } QMenuBar::item { background: transparent; }"
                                " QMenuBar::item:selected { background: %3; }")
                                .arg(bg, fg, hot) +
                            menus;
        // A rule set again unchanged would still re-polish the menus.
        if (form.BarManagerBar1->styleSheet() != bar)
            form.BarManagerBar1->setStyleSheet(bar);
        for (QMenu *menu :
             {form.PopupMenu_Skin, form.PopupMenu_BC, form.PopupMenu_YM, form.PopupMenu_BB, form.PopupMenu_MultiWin})
            if (menu && menu->styleSheet() != menus)
                menu->setStyleSheet(menus);
    }
    vt::paintFill(form.GPPanel_Menu, c.main_panel_title_color);
    vt::paintFill(form.Panel_Form, c.form_color);
    vt::paintFrame(form.Panel_Form, c.main_form_border_color);
    vt::paintFill(form.Panel_Progress, c.form_color);

    vt::paintFill(form.Panel_Title, c.main_panel_title_color);
    for (QObject *child : form.Panel_Title->children()) {
        if (auto *b = qobject_cast<QPushButton *>(child)) {
            vt::paintFill(b, c.main_panel_title_color);
            vt::paintText(b, c.main_panel_title_btn_text_color);
            // The palette is copied after paintFill and paintText, so whatever they changed in it
            // survives when it is written back with one more role set.
            QPalette p = b->palette();
            if (c.panel_title_btn_border_color.isValid())
                p.setColor(QPalette::Light, c.panel_title_btn_border_color); // hot and pressed
            b->setPalette(p);
        } else if (auto *l = qobject_cast<QLabel *>(child)) {
            vt::paintText(l, c.main_panel_title_btn_text_color);
        }
    }

    vt::paintFill(form.Panel_Tool, c.main_panel_tool_bg_color);
    // The scroll area, its viewport and the strip inside are separate widgets, and each needs the
    // fill or its own background would show through. The strip may not be set yet.
    if (form.Panel_ToolScroll) {
        vt::paintFill(form.Panel_ToolScroll, c.main_panel_tool_bg_color);
        vt::paintFill(form.Panel_ToolScroll->viewport(), c.main_panel_tool_bg_color);
        if (QWidget *strip = form.Panel_ToolScroll->widget())
            vt::paintFill(strip, c.main_panel_tool_bg_color);
    }
    for (QToolButton *b : form.ToolButtons) {
        vt::paintFill(b, c.main_panel_tool_btn_bg_color);
        vt::paintText(b, c.main_panel_tool_btn_text_color);
        // A colour the theme lacks leaves its role untouched rather than setting an invalid one.
        QPalette p = b->palette();
        if (c.main_tabfont_color.isValid())
            p.setColor(QPalette::HighlightedText, c.main_tabfont_color); // focused text
        if (c.main_panel_tool_bg_color.isValid())
            p.setColor(QPalette::Light, c.main_panel_tool_bg_color); // hot
        b->setPalette(p);
    }

    vt::paintFill(form.Panel_Status, c.main_panel_footer_bg_color);
    vt::paintFrame(form.Panel_Status, c.main_panel_footer_btn_border_color);
    for (QObject *child : form.Panel_Status->children()) {
        // children() also returns layouts and other objects that are not widgets; the cast filters
        // them out.
        auto *w = qobject_cast<QWidget *>(child);
        if (!w)
            continue;
        // Only buttons, the size grip, edits and labels take the footer colours; other widgets
        // keep their look.
        if (qobject_cast<QPushButton *>(w) || qobject_cast<QSizeGrip *>(w)) {
            vt::paintFill(w, c.main_panel_footer_bg_color);
            vt::paintText(w, c.main_panel_footer_btn_text_color);
        } else if (qobject_cast<QLineEdit *>(w)) {
            vt::paintFill(w, c.main_panel_footer_bg_color);
            vt::paintText(w, c.main_panel_footer_btn_text_color);
            // The style outlines an edit a shade darker than the bar, which vanishes on the dark
            // themes' footers: the box is framed in the bar's text colour, which reads there.
            vt::paintFrame(w, c.main_panel_footer_btn_text_color);
        } else if (qobject_cast<QLabel *>(w)) {
            vt::paintFill(w, c.main_panel_footer_bg_color);
            vt::paintText(w, c.main_panel_footer_btn_text_color);
        }
    }

    vt::paintFill(form.PageViewer_Main, c.form_color);
    for (QWidget *page : form.PageViewerPages)
        vt::paintFill(page, c.form_color);
    for (QTabWidget *control :
         {form.PageControl_HQ, form.PageControl_PZ, form.PageControl_RD, form.PageControl_DSJ, form.PageControl_ZN})
        ApplyPageControlTheme(form, control);
    vt::paintFill(form.Panel_Size, c.window_color);
    vt::paintFill(form.btn_restart, c.form_color);
}

// ---- The switch ----------------------------------------------------------------------------

namespace {

// Clears all four items before checking the one that belongs to the name, because a click may
// already have changed the marks. An unknown name leaves them all unchecked.
void markTheme(TForm1 &form, const std::string &themeName)
{
    for (QAction *item : {form.N_BlackTheme, form.N_WhiteTheme, form.N_MordenTheme, form.N_ClassicTheme})
        if (item)
            item->setChecked(false);
    for (const TThemeChoice &choice : ThemeChoices())
        if (themeName == choice.name)
            if (auto *item = form.findChild<QAction *>(QString::fromLatin1(choice.item)))
                item->setChecked(true);
}


// The colours shown before the last switch to another theme, so a check can tell one left behind.
std::optional<TThemeColors> &previousColours()
{
    // Empty until the theme first changes to a different one.
    static std::optional<TThemeColors> colours;
    return colours;
}

} // namespace

const TThemeColors *PreviousThemeColors()
{
    // The pointer leads to shared storage that the next change of theme overwrites, so a caller
    // who needs the colours longer must copy them.
    return previousColours() ? &*previousColours() : nullptr;
}

// Returns true only when the theme was applied. Everything that can be refused is checked before
// the form's name and colours change, so a refusal only has to put the menu mark back.
bool SwitchTheme(TForm1 &form, const std::string &themeName)
{
    const TThemeChoice *choice = nullptr;
    for (const TThemeChoice &c : ThemeChoices())
        if (themeName == c.name)
            choice = &c;
    if (!choice) {
        // The click may have marked the rejected item, so the mark returns to the theme still in
        // force.
        markTheme(form, form.ThemeName);
        return false;
    }
    std::vector<std::string> bad;
    // For "dark_theme" this asks for "cfg//dark_theme.ini". The result stays in a local until the
    // check below has passed.
    TThemeColors loaded = LoadThemeColors("cfg//" + themeName + ".ini", &bad);
    if (!bad.empty()) {
        // A file the toolkit cannot read whole keeps the theme on show, its mark included.
        WriteErrorLog("<main - theme> " + themeName + " not applied: " + std::to_string(bad.size()) + " bad value(s)");
        markTheme(form, form.ThemeName);
        return false;
    }
    // Must run before the name and colours are overwritten. Applying the current theme again keeps
    // the earlier record, which would otherwise become a copy of the colours on show.
    if (form.ThemeName != themeName)
        previousColours() = form.ThemeColors;
    form.ThemeName = themeName;
    markTheme(form, themeName);
    form.ThemeColors = std::move(loaded);
    // Stores the short value, such as "dark" for "dark_theme", not the theme's name.
    WriteIniString("config", "main_theme", "theme", choice->value);
    vt::traceMark("theme: loaded and stored");
    // Needs the new ThemeColors, assigned above. The main window is painted first, then what
    // follows it, and the remaining forms last.
    ApplyMainTheme(form);
    FollowMainTheme(form);
    vt::traceMark("theme: main window");
    form.ApplyThemeToAllForms();
    vt::traceMark("theme: views");
    return true;
}

// Connects the main window's hooks to the functions here. The loading hook passes on no list of
// bad keys, and the switching hook drops the result, since SwitchTheme restores the menu mark
// itself when it refuses.
void InstallThemeHooks(TForm1 &form)
{
    form.Hooks.LoadThemeColors = [](const std::string &path) { return LoadThemeColors(path); };
    // Pairs the same two calls as SwitchTheme, so a theme applied through the hook reaches the
    // same windows. The colours must already be loaded into the form.
    form.Hooks.ApplyMainTheme = [](TForm1 &f) {
        ApplyMainTheme(f);
        FollowMainTheme(f);
    };
    form.Hooks.SwitchTheme = [](TForm1 &f, const std::string &name) { SwitchTheme(f, name); };
}
