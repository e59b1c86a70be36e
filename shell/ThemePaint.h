#pragma once
// Colouring widgets from the theme record through their palettes. A colour the record holds as
// "clNone" (an invalid QColor) leaves the widget's colour as it is, as the old toolkit did.
#include <QColor>

class QWidget;

namespace vt {

// Background of the widget (and the button face of buttons); fills the background.
void paintFill(QWidget *widget, const QColor &colour);
// Text colour of the widget (labels, buttons, edits, items).
void paintText(QWidget *widget, const QColor &colour);
// A 1-pixel frame in the given colour around the widget, drawn over its edge after it paints
// (a frame without a border gets one, so its contents stay inside).
void paintFrame(QWidget *widget, const QColor &colour);

} // namespace vt
