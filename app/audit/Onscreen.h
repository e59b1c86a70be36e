#pragma once
// Whether the pixels a widget left on screen are the ones a fresh paint of it gives: a widget that
// moves its pixels when it scrolls and repaints only the strip it uncovers shows, where its painting
// depends on where it stands, texts of an earlier place beside the new ones.
#include <QRect>

class QWidget;

namespace vt::audit {

struct OnscreenDiff {
    bool read = false; // false: nothing of the widget could be read from the screen
    int pixels = 0;    // pixels that differ from a fresh paint
    QRect rect;        // their bounding box, in the widget's coordinates
    int drift = 0;     // pixels of a line drawn a pixel from its place in a fresh paint, not counted above
};

// Paints what is pending first (the screen then shows every update asked for), reads the widget's
// part of its window from the screen and renders the window afresh there (the widget and its
// children where the window paints them, to the screen pixel on a screen scaled by a fraction); compares
// them where the widget is not covered by another widget or by another of the program's windows,
// its outer two pixels left out. Outside the texts the fresh paint draws, a line a pixel from its
// place (each picture's colour a pixel beside the place in the other) is drift, not a stale pixel:
// a mini chart repainted with its newest point a pixel higher reads the same to a trader, while a
// text of an earlier place is stale to the pixel.
OnscreenDiff diffOnscreen(QWidget *widget);

} // namespace vt::audit
