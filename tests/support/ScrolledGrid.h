#pragma once
// Scrolls a trader makes on a grid (keys, wheel, scroll bar, a scroll the program makes) and what
// the screen then shows: the pixels left there must be those a fresh paint of the grid gives.
#include "app/audit/Onscreen.h"
#include "widgets/GridView.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <string>
#include <vector>

namespace vttest {

struct GridScrollStep {
    std::string name;
    std::function<void(vt::GridView &)> act;
};

inline GridScrollStep gridKey(Qt::Key key, int times = 1)
{
    const std::string name = QKeySequence(key).toString().toStdString();
    return {name + (times > 1 ? " x" + std::to_string(times) : std::string()), [key, times](vt::GridView &g) {
                for (int i = 0; i < times; ++i)
                    QTest::keyClick(&g, key);
            }};
}

// A press on the row `row` places down, in the first column in view that is not a painted one.
inline GridScrollStep gridClickRow(int row)
{
    return {"click row " + std::to_string(row), [row](vt::GridView &g) {
                const int r = std::min(row, g.gridModel()->rowCount() - 1);
                const int column = g.columnAt(g.viewport()->width() / 2);
                const QRect cell = g.visualRect(g.gridModel()->index(r, std::max(0, column)));
                QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, cell.center());
            }};
}

// A wheel turned `notches` (negative: down or right), sideways with `horizontal`.
inline GridScrollStep gridWheel(int notches, bool horizontal)
{
    return {std::string(horizontal ? "wheel sideways " : "wheel ") + std::to_string(notches),
            [notches, horizontal](vt::GridView &g) {
                const QPoint at = g.viewport()->rect().center();
                const QPoint delta = horizontal ? QPoint(120 * notches, 0) : QPoint(0, 120 * notches);
                QWheelEvent wheel(at, g.viewport()->mapToGlobal(at), QPoint(), delta, Qt::NoButton, Qt::NoModifier,
                                  Qt::NoScrollPhase, false);
                QApplication::sendEvent(g.viewport(), &wheel);
            }};
}

// A scroll bar set `steps` single steps further, as dragging it or a program's scrollTo does.
inline GridScrollStep gridBar(Qt::Orientation orientation, int steps)
{
    return {std::string(orientation == Qt::Horizontal ? "bar sideways " : "bar ") + std::to_string(steps),
            [orientation, steps](vt::GridView &g) {
                QScrollBar *bar = orientation == Qt::Horizontal ? g.horizontalScrollBar() : g.verticalScrollBar();
                bar->setValue(bar->value() + steps * bar->singleStep());
            }};
}

// The path and the other ways a grid scrolls, in one run.
inline std::vector<GridScrollStep> everyGridScroll(std::function<void()> refresh)
{
    return {gridClickRow(2),
            gridKey(Qt::Key_End),
            {"refresh", [refresh](vt::GridView &) { refresh(); }},
            gridKey(Qt::Key_Left, 30),
            gridKey(Qt::Key_Right, 12),
            gridKey(Qt::Key_PageUp),
            gridKey(Qt::Key_PageDown),
            gridKey(Qt::Key_Home),
            gridWheel(-2, true),
            gridWheel(-3, false),
            gridBar(Qt::Horizontal, 3),
            gridBar(Qt::Vertical, -2),
            {"refresh again", [refresh](vt::GridView &) { refresh(); }},
            gridWheel(1, true)};
}

// Runs the steps on the shown grid; after each, where its cells or captions on screen differ
// from a fresh paint ("" when none does). `scrolled` tells whether any step moved it at all.
inline std::string staleAfterScrolls(vt::GridView &grid, const std::vector<GridScrollStep> &steps, bool *scrolled = nullptr)
{
    std::string out;
    bool moved = false;
    for (const GridScrollStep &step : steps) {
        const int h = grid.horizontalScrollBar()->value(), v = grid.verticalScrollBar()->value();
        step.act(grid);
        QApplication::processEvents();
        moved = moved || h != grid.horizontalScrollBar()->value() || v != grid.verticalScrollBar()->value();
        const std::pair<const char *, QWidget *> parts[] = {{"cells", grid.viewport()},
                                                            {"captions", grid.horizontalHeader()->viewport()}};
        for (const auto &[part, widget] : parts) {
            if (!widget->isVisible())
                continue;
            const vt::audit::OnscreenDiff d = vt::audit::diffOnscreen(widget);
            if (!d.read) {
                out += "\n  after " + step.name + ": the " + part + " could not be read from the screen";
            } else if (d.pixels > 0) {
                out += "\n  after " + step.name + ": " + std::to_string(d.pixels) + " pixels of the " + part +
                       " differ from a fresh paint, within (" + std::to_string(d.rect.x()) + "," +
                       std::to_string(d.rect.y()) + " " + std::to_string(d.rect.width()) + "x" +
                       std::to_string(d.rect.height()) + ")";
            }
        }
    }
    if (scrolled)
        *scrolled = moved;
    return out;
}

} // namespace vttest
