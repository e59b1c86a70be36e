#pragma once
// Small control and screen helpers shared by many windows (GUI thread only).
#include <QStringList>

class QAbstractButton;
class QAbstractItemModel;
class QWidget;

// Sets the control's width to the pixel width of its text (label, button or line edit) in its
// own font, plus margin (a negative margin counts as 0). Does nothing when either is missing.
void FitWidthToText(QWidget *form, QWidget *control, int margin);

// Screen pixels per logical inch along the width, divided by 96, as a single-precision value.
double GetDpiScale();
// The same rule on a given number of pixels per inch.
double DpiScaleOf(double logicalDpiX);

// Among the container's direct children, shows the given button as down (checked) and every
// other visible, enabled button as up, without running any click action.
void SetButtonDown(QWidget *container, QAbstractButton *button);

// True when the horizontal header caption of the model's column contains any of the names
// (case-sensitive; an empty name matches nothing, nothing matches an empty caption).
bool ColumnCaptionIn(const QAbstractItemModel *model, int column, const QStringList &names);
