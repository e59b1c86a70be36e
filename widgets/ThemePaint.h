#pragma once
// Colouring widgets from the theme record through their palettes. A colour the record holds as
// "clNone" (an invalid QColor) leaves the widget's colour as it is, as the old toolkit did.
#include <QColor>
#include <QStyle>

class QAbstractButton;
class QWidget;

namespace vt {

// Background of the widget (and the button face of buttons); fills the background.
void paintFill(QWidget *widget, const QColor &colour);
// Text colour of the widget (labels, buttons, edits, items).
void paintText(QWidget *widget, const QColor &colour);
// A 1-pixel frame in the given colour around the widget, drawn over its edge after it paints
// (a frame without a border gets one, so its contents stay inside).
void paintFrame(QWidget *widget, const QColor &colour);
// A style's standard glyph on a button, drawn in the button's text colour (its palette's
// ButtonText) and drawn again whenever that colour changes: the style draws its glyphs near black,
// which vanishes on a dark bar, while the button's text colour is chosen to read on its face.
void setGlyph(QAbstractButton *button, QStyle::StandardPixmap glyph);

} // namespace vt
