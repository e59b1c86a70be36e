#pragma once
// What every check of the audit reads: the shot of one window (its pixels and its texts as a reader
// meets them) and what the chart layer recorded while the windows rendered; and the checks, each a
// file of its own, each giving what it found in the window's coordinates. The two checks of a window
// as a whole are in Windowground.h.
#include "app/audit/Audit.h"
#include "app/audit/Pixels.h"
#include "app/audit/TextMeasure.h"
#include "app/audit/Windowground.h"
#include "chart/TextRecorder.h"

#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>

#include <set>
#include <vector>

class QWidget;

namespace vt::audit {

inline constexpr double kTextContrast = 4.5;
inline constexpr double kLineContrast = 3.0;

// One text as the reader meets it, in its window's coordinates.
struct Seen {
    QString text;
    QString whole; // recorded and shortened on purpose: the text before
    QRect rect;    // the whole text
    QRect area;    // what of its room is on screen
    const QWidget *owner = nullptr;
    bool fits = true;
    bool elided = false;
    bool recorded = false;
    QSize need;
    QRect room;
    QColor color; // recorded: the pen it was drawn with
    DrawnRole role = DrawnRole::Text;
    size_t order = 0; // recorded: its place among the texts of the drawing, for what was drawn over it
    const QWidget *coveredBy = nullptr; // a widget stacked over its own that hides a part of it
    QRect shown() const { return rect & area; }
};

struct WindowShot {
    QWidget *top = nullptr;
    Pixels pixels;
    std::vector<Seen> texts;
};

// What the chart layer and the grid kit drew while every window rendered once.
struct Drawing {
    std::vector<DrawnText> texts;
    std::vector<DrawnMarks> marks;
    std::vector<DrawnOverlay> overlays;
};

// A window a trader can move, close and stack: not a menu, tip or other pop-up.
bool isRealWindow(const QWidget *w);
QString hexOf(const QColor &c);
QString ratioText(double ratio, const QColor &fg, const QColor &bg);
// "GridView PageViewer_Main/Frm_BB/cxGrid1": the class, then the named parents down to it.
QString widgetPath(const QWidget *w);
bool isItemViewPart(const QWidget *w);
// A widget that paints its whole ground, hiding what lies under it: one that fills its background,
// one marked opaque, or a chart (which paints every pixel without telling Qt so).
bool fillsItsGround(const QWidget *w);
void add(std::vector<WindowFinding> &out, FaultKind kind, const QWidget *owner, const QRect &inTop, const QString &text,
         const QString &detail);

// Fills the shot's texts: those drawn (widgets in `reporting` report their own) and those measured
// of the other widgets; counts the widgets looked at.
void gatherTexts(WindowShot &s, const Drawing &drawing, const std::set<const QWidget *> &reporting, int &widgets);

// Every grid's cells and captions as the screen shows them equal a fresh paint of the grid (run
// before the windows render for the shot).
std::vector<WindowFinding> checkStaleGrids(const WindowShot &s);
// Texts cut by their room, a widget stacked over them or the screen's edge, or shortened where
// the whole matters.
std::vector<WindowFinding> checkCuts(const WindowShot &s);
// Columns or controls scrolled out of a scroll area that stands beside free room in its page.
std::vector<WindowFinding> checkScrolledOut(const WindowShot &s);
// Texts printed over each other.
std::vector<WindowFinding> checkCollisions(const WindowShot &s);
// A text over a plotted line, bar or candle where the series still shows through.
std::vector<WindowFinding> checkSeriesUnderTexts(const WindowShot &s, const Drawing &drawing);
// Lines and boxes a chart's after-draw step drew over texts.
std::vector<WindowFinding> checkOverlays(const WindowShot &s, const Drawing &drawing);
// Texts, plotted series and check or radio indicators too faint for what is behind them.
std::vector<WindowFinding> checkContrast(const WindowShot &s, const Drawing &drawing);
// Buttons that show only a glyph, the glyph too faint against the face around it.
std::vector<WindowFinding> checkGlyphButtons(const WindowShot &s);
// Input fields whose frame and fill both melt into what is around them.
std::vector<WindowFinding> checkInputFrames(const WindowShot &s);
// Pages and panels that should show something and show only their background.
std::vector<WindowFinding> checkBlankPanels(const WindowShot &s, const Options &options);
// Windows out of reach: off the screen, without a readable title, a close or Esc, under a window
// they belong to, or over what another window is used by.
std::vector<WindowFinding> checkWindows(const std::vector<WindowShot> &shots, const Options &options);
// Colours of the theme shown before the last switch, drawn, set on a widget or on screen.
std::vector<WindowFinding> checkStaleColours(const std::vector<WindowShot> &shots, const Drawing &drawing,
                                             const Options &options);

} // namespace vt::audit
