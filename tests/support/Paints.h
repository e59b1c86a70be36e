#pragma once
// Watching what Qt asks a widget to repaint: tests of "repaint only what changed" install it on
// the widget (or its viewport) and read how many paints came and the region they covered.
#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>

namespace vttest {

struct PaintWatch : QObject {
    QRegion region;
    int n = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) {
            ++n;
            region += static_cast<QPaintEvent *>(e)->region();
        }
        return false;
    }
};

} // namespace vttest
