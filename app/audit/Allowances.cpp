/*
 * Decides whether a reported fault is a known, accepted one and, if so, says why. A fixed list
 * pairs a fault kind and up to four text patterns with a written reason; a lookup walks it from
 * the top and hands back the reason of the first entry whose every condition holds. A fault that
 * no entry fits gets a null string. The list is built on the first lookup and only read after
 * that, so lookups share no changing state and need no set-up call.
 */
#include "app/audit/Allowances.h"

#include <QRegularExpression>

namespace vt::audit {

namespace {

// One accepted fault. The conditions are joined by "and", so each filled pattern narrows the entry
// and each "" widens it. Entries are filled by position, and five neighbouring fields have the
// same type: two strings swapped in an entry still compile and merely match the wrong faults, so
// keep the order of the fields and of the entries in step.
struct Allowed {
    // Compared for equality, with no value for "any". A colour reported under two kinds therefore
    // needs two entries, as the password dialog's hint lines have one for Contrast and one for
    // Theme.
    FaultKind kind;
    // Tried against both window strings of the fault, and one hit is enough. Without anchors it
    // also accepts longer names: "Frm_ZX_NR" fits any string containing it, while "^Form1$" fits
    // only that name.
    const char *window; // the window's object name or title, a regular expression ("" any)
    // A closing "$" ties the entry to the widget at the end of the path and leaves out its
    // children; "(/|$)" takes in the children too. "/Chart_F\\d$" fits a path ending in /Chart_F3
    // but not /Chart_F12, which needs "\\d+".
    const char *widget; // a regular expression over the widget's path ("" any)
    // "" accepts a fault with no text as well as any text. "^-?[\\d.]+$" needs at least one
    // character: it takes "-12.5" and refuses "+0.00%", which is why the intraday chart's entries
    // allow a plus sign and a closing "%".
    const char *text;   // a regular expression over the text ("" any)
    // Matching is case-sensitive, so hex colours must be written in lower case as here, and a
    // literal bracket needs its backslashes. "\\(#008000 on " fixes the first colour of the pair
    // and leaves the second open, so the entry holds on any background; " on #fa5b05\\)" does the
    // reverse.
    const char *detail; // a regular expression over the detail ("" any): the colour asked for
    // Doubles as the result of the lookup, so it must not be empty: a caller testing for an empty
    // string would take the fault as not allowed.
    const char *reason;
};

// Each entry only with its reason.
const std::vector<Allowed> &table()
{
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid. Order matters only where two entries fit the same fault: the upper one supplies
    // the reason, so a narrow entry belongs above a broad one.
    static const std::vector<Allowed> entries{
        {FaultKind::Contrast, "", "Frm_QJT/Panel_M/Chart\\d+$", "^-?[\\d.]+$", "\\(#008000 on ",
         "a panorama cell labels its retail axis in green RGB(0, 128, 0) in every theme"},
        {FaultKind::Contrast, "", "/Frm_QJT/Panel_M/Chart\\d+$", "^郑$", "\\(#51a8ff on ",
         "a panorama cell tags a Zhengzhou contract 郑 in RGB(81, 168, 255) in every theme"},
        {FaultKind::Contrast, "", "/Chart_F\\d$", "^阶梯$", "\\(#0000ff on ",
         "the step band's falling bars are blue (clBlue) in every theme"},
        {FaultKind::Contrast, "", "Chart_Sum$", "", "\\(#(950000|bf0000) on ",
         "the seat donut's slices keep their fixed colours in every theme: seats 1 and 6 dark red RGB(149, 0, 0), "
         "3 and 8 red RGB(191, 0, 0)"},
        {FaultKind::Theme, "", "/Frm_QJT/Panel_Top/Button_[1-4]$", "", "^style sheet in #0080ff ",
         "the panorama marks its chosen horizon button in blue RGB(0, 128, 255) in every theme"},
        {FaultKind::Contrast, "", "Frm_CC_JH\\w*/Panel_Mid/.*/Chart_BD2$", "^\\d+$", "\\(#ff3131 on ",
         "the top-ten change bars number their seats in the fixed red RGB(255, 49, 49) in every theme"},
        {FaultKind::Contrast, "Frm_ZX_NR", "Panel_Title/(Label_Form_Title|Btn_Form_Close)$", "", " on #fa5b05\\)",
         "the article window's title and close glyph are white on its orange title bar RGB(250, 91, 5)"},
        {FaultKind::Theme, "Frm_ZX_NR", "/Panel_Form/Panel_Bot$", "", "^(palette|style sheet|pixels) in #000000 ",
         "the article window's bottom strip with its size grip is black in every theme"},
        {FaultKind::Theme, "Frm_ZX_NR", "/Panel_Form/scWebBrowser1/?$", "", "^pixels in #000000 ",
         "an article shows in the colours of its own page, black text on light grey, in every theme"},
        {FaultKind::Contrast, "^Frm_PW$", "/Panel_Form/Label[56]$", "", "\\(#ff8000 on ",
         "the password dialog's two hint lines are orange RGB(255, 128, 0) on its white body"},
        {FaultKind::Theme, "^Frm_PW$", "/Panel_Form/Label[56]$", "", "^style sheet in #ff8000 ",
         "the password dialog's two hint lines are orange RGB(255, 128, 0) in every theme"},
        {FaultKind::Theme, "^Frm_PW$", "/Panel_Form/Edit_\\w+$", "", "^pixels in #000000 ",
         "the password dialog is not themed: its white body keeps the boxes' black text in every theme"},
        {FaultKind::Theme, "^Frm_Inf$", "/Panel_Form/cxGrid_INF/?$", "", "^pixels in #000000 ",
         "the news dialog's list is white with black text in every theme"},
        {FaultKind::Blank, "", "/PageViewerPage_2/PageControl_PZ/$", "", "",
         "the analysis page is empty until a view of it is opened: views are made on first use, none at start"},
        {FaultKind::Theme, "", "^TChart .*/Chart_F\\d+$", "^(多量|空量|阶梯)$", "^(series|text) in #0000ff ",
         "the indicator panes' volume areas 多量 and 空量 and the step band 阶梯's falling bars are blue (clBlue) in "
         "every theme, and their legends name them in it"},
        {FaultKind::Theme, "", "^TChart (.*/)?Frm_BK_QS\\w*/.*/Chart_LD$", "^(机构|私募|-散户)$",
         "^(series|text) in #(ff0000|ff00ff|008000) ",
         "the sector radar's series and its legend are red (机构), fuchsia (私募) and green (-散户) in every theme"},
        {FaultKind::Theme, "", "^TChart .*/Chart_F\\d+$", "^Series_ZJ_4$", "^series in #ff0000 ",
         "the money pane's three range lines are red, fuchsia and green (clRed, clFuchsia, clGreen) in every theme"},
        {FaultKind::Theme, "", "^TChart .*/Chart_F\\d+$", "^Series_ZJ_5$", "^series in #ff00ff ",
         "the money pane's three range lines are red, fuchsia and green (clRed, clFuchsia, clGreen) in every theme"},
        {FaultKind::Theme, "", "^TChart .*/Chart_F\\d+$", "^Series_ZJ_6$", "^series in #008000 ",
         "the money pane's three range lines are red, fuchsia and green (clRed, clFuchsia, clGreen) in every theme"},
        {FaultKind::Theme, "", "^TChart (.*/)?Frm_KX\\w*/Panel_Left/Panel_M/Chart_(M|F\\d+)$", "^Series_VOL_[12]$",
         "^series in #ff0000 ",
         "the volume pane's bars and its empty line keep the chart's own series colour, red, in every theme: no "
         "colour is set for them"},
        {FaultKind::Theme, "", "^QLabel (.*/)?Frm_KX\\w*/Panel_Left/Panel_M/Chart_(M|F\\d+)/Panel_Lab_\\w+/Label_\\w+$",
         "^((MACD|KDJ|RSI|空|多):.*)?$", "^palette in #ff0000 ",
         "六脉神剑's six rows and its 空 and 多 marks have no colour of their own: their value legends take the "
         "chart's own series colour, red, in every theme"},
        {FaultKind::Theme, "", "(/|^TChart )Frm_QJT/Panel_M/Chart\\d+$", "^Series4$", "^series in #ff00ff ",
         "a panorama cell's large-trader line keeps the cell template's fuchsia in every theme"},
        {FaultKind::Theme, "", "(/|^TChart )Frm_QJT/Panel_M/Chart\\d+$", "^-?[\\d.]+$", "^text in #008000 ",
         "a panorama cell labels its retail axis in green RGB(0, 128, 0) in every theme"},
        {FaultKind::Cut, "", "/Frm_QJT/Panel_M/Chart\\d+$", "", "printed over by .*/Frm_QJT/Panel_M/Chart\\d+$",
         "an enlarged panorama cell lies over the cells beside it until it is restored"},
        {FaultKind::Collision, "", "/Frm_QJT/Panel_M/Chart\\d+$", "", "^overlaps .* of TChart .*/Frm_QJT/Panel_M/Chart\\d+ ",
         "an enlarged panorama cell lies over the cells beside it, their texts with them, until it is restored"},
        {FaultKind::Collision, "", "/Chart_BL$", "^-?[\\d.]+$", "^over the plotted series",
         "the divergence chart writes the last price at the left end of its own dotted level, where its lines run"},
        {FaultKind::Collision, "", "Frm_KX\\w*/Panel_Left/Panel_M/Chart_F\\d+$", "^-?[\\d.]+$",
         "^over the plotted series (\"(特大户|大户|散户)\"|\\(untitled\\))$",
         "the money pane's own axes stand at a third and two thirds of its width, labelled, among its lines, in the "
         "contract and the sector K-line alike"},
        {FaultKind::Collision, "", "Frm_KX\\w*/Panel_Left/Panel_M/Chart_M$", "^-?[\\d.]+$", "^over the plotted series",
         "support and resistance prices are written at the left end of their levels, over the bars"},
        {FaultKind::Window, "^Form1$", "", "", "^title-bar controls under TFrm_MN \"[^\"]*\" \\(Frm_MN\\)$",
         "the watch assistant opens at the screen's top-right corner, apart from the main window's views, over "
         "the main window's own title-bar buttons when that window fills the screen; it is small and moves by "
         "its title"},
        {FaultKind::Theme, "", "/Frm_FS\\w*(/Panel_M)?/Chart_M$", "^[-+]?[\\d.]+%?$", "^text in #808080 ",
         "the intraday chart writes the price level at the reference price, and its +0.00%, in grey in every theme"},
        {FaultKind::Contrast, "", "/Frm_FS\\w*(/Panel_M)?/Chart_M$", "^[-+]?[\\d.]+%?$", "\\(#808080 on ",
         "the intraday chart writes the price level at the reference price, and its +0.00%, in grey in every theme"},
        {FaultKind::Theme, "", "/Panel_Right_Quote/Label_Right_BJ_(js|zj)$", "", "^palette in #808080 ",
         "the K-line quote block writes the settlement and the previous settlement in gray (clGray) in every theme"},
        {FaultKind::Contrast, "", "/Panel_Right_Quote/Label_Right_BJ_(js|zj)$", "", "\\(#808080 on ",
         "the K-line quote block writes the settlement and the previous settlement in gray (clGray) in every theme"},
        {FaultKind::Theme, "", "/Frm_XW_JH\\w*(/|$)", "", "",
         "the trader-class chart has no theme hook: it takes the theme's colours when it is next shown"},
        {FaultKind::Theme, "", "^TTitleBar Frm_CC_JH2\\w*/Panel_Title$", "", "^title strip on #282828,",
         "the top-ten detail's floating title strip is dark grey in every theme, under its title in white "
         "\"微软雅黑\" as designed"},
        {FaultKind::Theme, "", "Frm_CC_JH2\\w*/Panel_TS/Label_TS_title_Close$", "", "^palette in #c0c0c0 ",
         "the top-ten detail's tip panel keeps its close mark silver on its red title in every theme"},
        {FaultKind::Window, "^Frm_JPJL$", "^TFrm_JPJL Frm_JPJL$", "", "^Esc is not handled$",
         "the keyboard wizard leaves Esc to its search edit; it closes by its close glyph or when a contract is "
         "picked"},
    };
    return entries;
}

// True when the pattern is found anywhere in the value; only "^" and "$" written in the pattern
// tie it to the ends. The pattern must not be null, since its first character is read at once.
bool matches(const char *pattern, const QString &value)
{
    // The empty pattern is the "any" of the table, answered here without building an expression.
    if (!*pattern)
        return true;
    // The patterns hold Chinese text such as 阶梯, so they are decoded as UTF-8 before compiling. A
    // pattern that does not compile yields no match, which leaves its entry without effect instead
    // of accepting too much.
    return QRegularExpression(QString::fromUtf8(pattern)).match(value).hasMatch();
}

} // namespace

// Returns the reason the fault is accepted, or a null string when it is not. For example, a
// Contrast fault on a path ending in Chart_Sum whose detail contains "(#950000 on " gets the seat
// donut's reason; with "(#960000 on " no entry fits.
QString allowance(const Fault &fault)
{
    // The kind is compared first because it is cheap: expressions are compiled afresh on each
    // test, and this way only for entries of the fault's own kind. The two window tests need their
    // own brackets, or a hit on the first would skip the widget, text and detail.
    for (const Allowed &a : table())
        if (a.kind == fault.kind && (matches(a.window, fault.windowName) || matches(a.window, fault.window)) &&
            matches(a.widget, fault.widget) && matches(a.text, fault.text) && matches(a.detail, fault.detail))
            return QString::fromUtf8(a.reason);
    // Reached only after the whole table has failed.
    return QString();
}

} // namespace vt::audit
