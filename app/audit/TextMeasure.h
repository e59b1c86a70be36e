#pragma once
// The texts a widget draws through its style rather than through the chart layer or the grid kit
// (labels, buttons, line edits, combo boxes, tab bars, item views, menus, headers), measured
// from their text, font and size against the room the widget gives them.
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

class QAbstractItemView;
class QMenu;
class QTabBar;
class QWidget;

namespace vt::audit {

struct MeasuredText {
    QString text;
    QRect rect; // the whole text, in the checked widget's coordinates
    QRect area; // its room, cut by every parent between its widget and the checked one
    const QWidget *owner = nullptr;
    bool fits = true;    // the widget holds the whole text
    QSize need;          // the size the whole text needs
    QRect room;          // the room its widget gives it, before parents cut it
    bool elided = false; // the widget shortens what does not fit ("…")
};

// Visible to `top`, and the part of it its parents leave on screen (top coordinates).
bool visibleRect(const QWidget *w, const QWidget *top, QRect &out);

// A caption without its mnemonic marks ("&&" stays one "&").
QString plainMnemonicText(QString t);

// A label's, button's, line edit's or combo box's text measured against its room; false for any
// other widget, an empty text or a widget not visible to `top`.
bool measureWidgetText(const QWidget *w, const QWidget *top, MeasuredText &out);

// Each tab's caption against the room its tab gives it (a tab scrolled out of the bar is not on
// screen and not measured). Side tabs read turned: their length runs along the bar.
void measureTabTexts(const QTabBar *bar, const QWidget *top, std::vector<MeasuredText> &out);

// The display texts of the rows an item view shows, each against its cell as the style lays it
// out (check box and icon aside); the style shortens what does not fit.
void measureItemTexts(const QAbstractItemView *view, const QWidget *top, std::vector<MeasuredText> &out);

// The captions of a header's visible sections.
void measureHeaderTexts(const QWidget *header, const QWidget *top, std::vector<MeasuredText> &out);

// The items of an open menu, and a group box's title, a status bar's message.
void measureMenuTexts(const QMenu *menu, const QWidget *top, std::vector<MeasuredText> &out);
void measureFrameTexts(const QWidget *w, const QWidget *top, std::vector<MeasuredText> &out);

} // namespace vt::audit
