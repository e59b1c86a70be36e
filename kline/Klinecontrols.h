#pragma once
// The controls both K-line windows (the contract and the sector window) build around the shared
// core: panels, colours, strip buttons and the chart menu.
#include "shell/ThemeColors.h"

#include <QColor>

#include <initializer_list>

class QAction;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QMenu;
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
    QWidget *left = nullptr, *top = nullptr, *topLeft = nullptr, *topRight = nullptr, *bottom = nullptr,
            *right = nullptr;
    QHBoxLayout *topRow = nullptr, *topLeftRow = nullptr, *topRightRow = nullptr, *bottomRow = nullptr;
    QVBoxLayout *rightColumn = nullptr;
};
TKlineFrame BuildKlineFrame(QWidget *window, QBoxLayout *body, TKlineCore *core, const TKlineFrameSizes &sizes);

// What a K-line window hosts around the core and colours with it.
struct TKlineWindowParts {
    TKlineCore *core = nullptr;
    TKlineTipPanel *tip = nullptr;
    TKlineQuoteBlock *quote = nullptr;
    TDivergenceChart *divergence = nullptr;
    QLabel *name = nullptr; // Label_M_JC on the price pane's legend strip
};
// Colours a K-line window from its core's theme: the window and the named panels in form_color, the
// core with its panes (at the screen scale of data), legend strips and read-outs, the tip panel, the
// quote block, the name label, the divergence chart and the strip buttons.
void ApplyWindowColours(QWidget &window, const TKlineWindowParts &parts, std::initializer_list<const char *> panels,
                        const TMainData *data);

// An item of a window's chart menu, with the name the form gives it.
QAction *AddMenuItem(QMenu *menu, const char *name, const char *utf8Text);
// The menu opens where the chart is right-clicked.
void AttachChartMenu(QWidget *chart, QMenu *menu);
} // namespace kline
