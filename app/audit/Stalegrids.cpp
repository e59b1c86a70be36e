// A grid's screen against a fresh paint of it.
#include "app/audit/Checks.h"

#include "app/audit/Onscreen.h"

#include <QHeaderView>
#include <QTableView>
#include <QWidget>

namespace vt::audit {

// Every grid's cells and captions as the screen shows them equal a fresh paint of the grid.
std::vector<WindowFinding> checkStaleGrids(const WindowShot &s)
{
    std::vector<WindowFinding> out;
    for (QTableView *grid : s.top->findChildren<QTableView *>()) {
        if (!grid->isVisible())
            continue;
        for (QWidget *part : {grid->viewport(), grid->horizontalHeader()->viewport()}) {
            if (!part->isVisible())
                continue;
            const OnscreenDiff d = diffOnscreen(part);
            if (d.pixels == 0)
                continue;
            const QRect inTop(part->mapTo(s.top, d.rect.topLeft()), d.rect.size());
            add(out, FaultKind::Stale, grid, inTop, QString(),
                QStringLiteral("%1 pixels of the %2 differ from a fresh paint")
                    .arg(d.pixels)
                    .arg(part == grid->viewport() ? QStringLiteral("cells") : QStringLiteral("captions")));
        }
    }
    return out;
}

} // namespace vt::audit
