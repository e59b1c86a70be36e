#pragma once
// Two checks of a window as a whole, read from its pixels: the title strip of a window that
// follows the theme shows a ground of the theme (a strip left black on a white window hides its
// title and close), and a window is not mostly empty (a page-sized window around one short line).
#include "app/audit/Audit.h"
#include "app/audit/Pixels.h"

#include <QRect>
#include <QString>

#include <vector>

class QWidget;

namespace vt::audit {

struct WindowFinding {
    FaultKind kind = FaultKind::Theme;
    const QWidget *owner = nullptr;
    QRect inTop; // in the window's coordinates
    QString text;
    QString detail;
};

// The strip named "Panel_Title" along the top of a window of `options.themed`, when its ground
// (its most common colour) is none of `options.theme.grounds`.
std::vector<WindowFinding> checkTitleStripGround(QWidget *top, const Pixels &pixels, const Options &options);

// Below a window's title strip, the share of the body that lies outside the box of everything drawn
// on its ground; lists and charts count whole, as empty lists and charts are judged by the blank
// panels' check. Over `kMostlyBlankShare` in a window other than the main one is a fault.
constexpr double kMostlyBlankShare = 0.9;
double blankShare(QWidget *top, const Pixels &pixels);
std::vector<WindowFinding> checkMostlyBlank(QWidget *top, const Pixels &pixels, const Options &options);

} // namespace vt::audit
