#pragma once
// The controls both K-line windows (the contract and the sector window) build around the shared
// core: panels, colours, strip buttons and the chart menu.
#include "kline/Divergencechart.h"
#include "shell/ThemeColors.h"

#include <QColor>
#include <QString>

#include <array>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <vector>

class QAction;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QLayout;
class QMenu;
class QPushButton;
class QVBoxLayout;
class QWidget;
class TDivergenceChart;
class TKlineCore;
class TKlineQuoteBlock;
class TKlineTipPanel;
struct TMainData;

namespace kline {
// Small widget helpers of the K-line windows' controls.
QWidget *MakePanel(QWidget *parent, const char *name);
void SetTextColour(QWidget *w, const QColor &c); // window and button text
void SetFill(QWidget *w, const QColor &c);       // background
// Every button of the window's own strips (its title bar and the children of its "Panel_..."
// widgets) in the theme's text colour on the panel; a pressed (checked) button is drawn inverted,
// the most visible state of its strip.
void StyleStripButtons(QWidget &window, const TThemeColors &t);

// The frame both K-line windows lay out in their body row. On the left, top to bottom: the strip
// "Panel_KX_Top" ("Panel_KX_Top_Left" for the period buttons, a stretch, "Panel_KX_Top_Right" for the
// zoom buttons), the core and the group strip "Panel_Bottom"; on the right the column "Panel_Right".
// The windows fill the rows.
struct TKlineFrameSizes {
    int topHeight = 0, bottomHeight = 0, rightWidth = 0;
    int stripSpacing = -1; // spacing of the period and group rows (-1: the style's)
};
struct TKlineFrame {
    QWidget *left = nullptr, *top = nullptr, *topLeft = nullptr, *topRight = nullptr, *bottom = nullptr, *right = nullptr;
    QHBoxLayout *topRow = nullptr, *topLeftRow = nullptr, *topRightRow = nullptr, *bottomRow = nullptr;
    QVBoxLayout *rightColumn = nullptr;
};
TKlineFrame BuildKlineFrame(QWidget *window, QBoxLayout *body, TKlineCore *core, const TKlineFrameSizes &sizes);

// A flat strip button that takes no keyboard focus; width 0 keeps the caption's width, songti sets
// the 宋体 face.
QPushButton *StripButton(QWidget *parent, const QString &name, const QString &caption, int width = 0, bool songti = false);

// What both K-line windows build around the core, and what differs between them.
struct TKlineButtonSpec {
    std::string_view name, caption, key; // objectName, caption (UTF-8), period key
};
struct TKlineWindowSpec {
    TKlineFrameSizes sizes;
    std::vector<TKlineButtonSpec> periods; // the period row, left to right; "min3" starts down
    int periodWidth = 0, groupWidth = 0, zoomWidth = 0;
    bool songti = false;                          // see StripButton
    std::string_view moreBarsName, fewerBarsName; // the "-" (ten more bars) and "+" (ten fewer) buttons
    bool firstGroupDown = false;                  // group button 1 starts down
    TDivergenceSettings divergence;
    int divergenceHeight = 200;
    bool divergenceFixed = false; // that height fixed, else a minimum with a share of the column
    bool indexQuote = false;      // the quote block of an index (no bid and ask)
};
struct TKlineWindowControls {
    TKlineFrame frame;
    std::vector<QPushButton *> periodButtons;
    QPushButton *moreBars = nullptr, *fewerBars = nullptr;
    std::array<QPushButton *, 8> groupButtons{}; // Button_ZBZ1 .. Button_ZBZ8, hidden until named
    QLabel *name = nullptr;                      // Label_M_JC on the price pane's legend strip
    TKlineQuoteBlock *quote = nullptr;
    TDivergenceChart *divergence = nullptr;
    TKlineTipPanel *tip = nullptr; // Panel_TS, set as the core's tip panel
    QMenu *menu = nullptr;         // PopupMenu1, opened on Chart_M; the window adds its items
};
// Lays out the frame and builds the shared controls: the period row (onPeriod(i) on a click), the
// zoom buttons (wired to the core), the group row (onGroup(i)), the name label, the quote block and
// the divergence chart in the right column, the tip panel and the chart menu. The window adds its
// own buttons to the rows (a trailing stretch included) and what goes below the divergence chart.
TKlineWindowControls BuildKlineWindow(QWidget *window, QBoxLayout *body, TKlineCore *core, const TKlineWindowSpec &spec,
                                      const std::function<void(int)> &onPeriod, const std::function<void(int)> &onGroup);
// Keeps the buttons of `strip` (its layout, nested rows included) within its width: while they do
// not fit, the buttons of `dropOrder` leave the strip in that order (a checked one stays), and they
// come back, last dropped first, once the strip has room for them. A strip that asks for more than
// it has would be squeezed below its buttons' captions and push the window's other columns in too.
void FitStripButtons(QWidget *strip, std::vector<QWidget *> dropOrder);
// The width `layout` needs with its widgets' least widths, `shown` deciding which take part.
int RowNeed(const QLayout *layout, const std::function<bool(const QWidget *)> &shown);

// Label_M_JC after the price pane's title, fitted to its name with 5 pixels to spare.
void PlaceNameLabel(TKlineCore &core, QLabel *name, const QString &text);

// The controls both K-line windows (the contract and the sector window) name alike, as their forms
// name them, with the core they host: a base of each window, filled from what BuildKlineWindow
// built. The windows keep their own period and group buttons, which their forms name apart.
struct TKlineWindowParts {
    TKlineCore *core = nullptr; // Panel_M with Chart_M, Chart_F1 .. Chart_F5
    QWidget *Panel_Left = nullptr, *Panel_Right = nullptr, *Panel_KX_Top_Left = nullptr, *Panel_Bottom = nullptr;
    QLabel *Label_M_JC = nullptr;           // on the price pane's legend strip
    TKlineTipPanel *Panel_TS = nullptr;     // the core fills it; the window hosts it
    QLabel *Label_TS_title = nullptr;       // the tip panel's title
    TKlineQuoteBlock *QuoteBlock = nullptr; // the quote labels at the top of Panel_Right
    TDivergenceChart *Divergence = nullptr; // Chart_BL with its header strip
    QMenu *PopupMenu1 = nullptr;            // opened on Chart_M; the window adds its items

    // Takes the shared controls from what BuildKlineWindow built.
    void TakeControls(const TKlineWindowControls &c);
    // The core's read-outs and overlays and the divergence chart work from the window's first show
    // until its close.
    void SetShown(bool shown);
};
// Colours a K-line window from its core's theme: the window and the named panels in form_color, the
// core with its panes (at the screen scale of data), legend strips and read-outs, the tip panel, the
// quote block, the name label, the divergence chart and the strip buttons.
void ApplyTheme(QWidget &window, const TKlineWindowParts &parts, std::initializer_list<const char *> panels,
                const TMainData *data);

// An item of a window's chart menu, with the name the form gives it.
QAction *AddMenuItem(QMenu *menu, const char *name, const char *utf8Text);
// The menu opens where the chart is right-clicked.
void AttachChartMenu(QWidget *chart, QMenu *menu);
} // namespace kline
