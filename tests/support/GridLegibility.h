#pragma once
// Legibility of a scrolled grid: every problem legibilityProblems finds, except the cells and
// header sections its scroll edges cut. A column the user scrolls to stands partly in view by
// design, as in any table; what is wholly in view must read well.
#include "tests/support/Legibility.h"

#include <QAbstractScrollArea>
#include <QRegularExpression>

namespace vttest {

inline std::vector<std::string> scrolledGridProblems(QAbstractScrollArea *grid)
{
    std::vector<std::string> kept;
    if (!grid)
        return kept;
    const int edge = grid->viewport()->geometry().right() + 1; // grid coordinates
    const int bottom = grid->viewport()->geometry().bottom() + 1;
    static const QRegularExpression room(QStringLiteral("room \\((-?\\d+),(-?\\d+) (\\d+)x(\\d+)\\)$"));
    static const QRegularExpression text(QStringLiteral("\" \\((-?\\d+),(-?\\d+) (\\d+)x(\\d+)\\) on "));
    for (const std::string &p : legibilityProblems(grid)) {
        const QString line = QString::fromStdString(p);
        const QRegularExpressionMatch m = room.match(line);
        const QRegularExpressionMatch t = text.match(line);
        if (p.rfind("outside its room", 0) == 0 && m.hasMatch() && m.captured(1).toInt() + m.captured(3).toInt() >= edge)
            continue; // a cell the scroll edge cuts
        if (p.rfind("outside its room", 0) == 0 && t.hasMatch() && t.captured(2).toInt() + t.captured(4).toInt() > bottom)
            continue; // the last row, partly in view above the bottom edge
        kept.push_back(p);
    }
    return kept;
}

inline void expectScrolledGridLegible(QAbstractScrollArea *grid, const std::string &what)
{
    const std::vector<std::string> problems = scrolledGridProblems(grid);
    std::string all;
    for (const std::string &p : problems)
        all += "\n  " + p;
    EXPECT_TRUE(problems.empty()) << what << " is not legible:" << all;
}

} // namespace vttest
