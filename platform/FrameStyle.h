#pragma once

#include <QProxyStyle>

namespace vt {

// The base style with input frames a user can find: Fusion outlines line edits and combo boxes
// in the window colour darkened a little (#ababab on #efefef, 2:1), which on a light dialog all
// but vanishes. Here an unfocused frame is drawn again in the window's text colour mixed into the
// window colour, at least 3:1 against it on a light or a dark palette; a focused frame keeps the
// base style's highlight.
class FrameStyle : public QProxyStyle {
public:
    explicit FrameStyle(QStyle *base);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;

    // The frame colour drawn over a window of this palette.
    static QColor frameColor(const QPalette &palette);
};

// The terminal's application style: Fusion (the nearest to the flat look the design draws) with
// these input frames; null where Fusion is missing.
QStyle *createTerminalStyle();

} // namespace vt
