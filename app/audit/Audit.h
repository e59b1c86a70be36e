#pragma once
// The audit of what a trader sees: every visible window, every widget and every text the program
// draws, checked for texts cut or shortened where the whole matters, texts printed over each
// other or over a plotted series, grids whose screen shows other pixels than a fresh paint of them, text and lines too faint for what is behind them (read from the
// window's pixels), colours of the theme shown before the last switch, windows out of reach or
// under the window they belong to, panels that show nothing but their background, title strips off
// the theme's grounds and windows mostly blank.
// GUI thread only; a full screen takes well under a second.
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QRect>
#include <QRgb>
#include <QString>

#include <vector>

class QWidget;

namespace vt::audit {

// Control: a glyph button or an input frame too faint to be found against what is behind it.
// Stale: a grid whose pixels on screen are not those a fresh paint of it gives (a scroll that moved
// its pixels and left texts of an earlier place beside the new ones); a line drawn a pixel apart is not.
enum class FaultKind { Cut, Collision, Contrast, Theme, Window, Blank, Control, Stale };
const char *kindName(FaultKind kind);

struct Fault {
    FaultKind kind = FaultKind::Cut;
    QString window;     // the window's title
    QString windowName; // and its object name
    QString widget;     // class and object-name path below the window
    QString text;
    QRect rect;      // global screen coordinates
    QString win;     // the native window's id, empty when it has none
    QPoint inWindow; // the rect's place within that window
    QString detail;  // "needs 64 px, has 40"
    QString reason;  // why an allowed one is as the design asks
    const QWidget *owner = nullptr;
};

// The colours of the current theme and of the one shown before the last switch (empty when the
// theme never changed): a colour of the previous set that is not in the current one is stale.
struct ThemeColours {
    std::vector<QRgb> current;
    std::vector<QRgb> previous;
    // The current theme's grounds, the colours its surfaces take (forms, panels, title bars,
    // charts); empty when not known.
    std::vector<QRgb> grounds;
};

struct Options {
    ThemeColours theme;
    // A panel still blank this long after it was shown is a fault.
    double blankAfterMs = 2000;
    // The native windows as the window system stacks them, bottom first (the tour reads them from
    // the window manager); empty: the order in which the program saw its windows come to the front.
    std::vector<unsigned long long> stacking;
    // The program's main window, which every other window stands over; none: the largest window
    // without a parent.
    const QWidget *mainWindow = nullptr;
    // The windows a theme switch recolours: their title strips show a ground of the theme.
    std::vector<const QWidget *> themed;
    // Judge each window but the main one as a whole too: one mostly blank is a fault.
    bool judgeWholeWindows = false;
};

struct Report {
    std::vector<Fault> faults;
    std::vector<Fault> allowed;
    int texts = 0;
    int widgets = 0;
    int windows = 0;
    double ms = 0;
};

Report runAudit(const Options &options);
// {"faults":[...],"allowed":[...],"texts":N,"widgets":N,"windows":N,"ms":elapsed}
QJsonObject reportJson(const Report &report);

// Watches, from its creation on, when widgets are shown and in which order windows come to the
// front, for the blank panels' age and the windows' stacking. One per program.
class WindowWatch : public QObject {
public:
    static WindowWatch &instance();
    // Milliseconds since `w` (or the nearest parent whose showing made it visible) was last shown;
    // a large number when it was shown before the watch began.
    double shownAgeMs(const QWidget *w) const;
    // Larger is nearer the front; 0 when the window never came to the front while watched.
    int frontRank(const QWidget *window) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WindowWatch();
    // By address: a widget shown again, or a new one at a freed address, is noted anew when shown.
    QHash<const QWidget *, double> shownAt_;
    QHash<const QWidget *, int> rank_;
    int nextRank_ = 0;
};

} // namespace vt::audit
