/*
 * Builds cells, compares cells and tables, and resolves tints to colours. Table comparison rests
 * on the cell comparison and adds the sort keys, which a cell's look doesn't depend on.
 */
#include "widgets/GridTable.h"

#include <algorithm>
#include <cstring>

namespace vt {

bool SameGridCell(const GridCell &a, const GridCell &b)
{
    // The sort key is left out because it isn't drawn. The empty check keeps memcmp away from a
    // possibly null data pointer.
    return a.text == b.text && a.tint == b.tint && a.chartBySign == b.chartBySign && a.chart.size() == b.chart.size() &&
           (a.chart.empty() || std::memcmp(a.chart.data(), b.chart.data(), a.chart.size() * sizeof(float)) == 0);
}

bool SameGridTable(const GridTable &a, const GridTable &b)
{
    if (a.rows.size() != b.rows.size())
        return false;
    for (size_t r = 0; r < a.rows.size(); ++r) {
        const GridRow &x = a.rows[r], &y = b.rows[r];
        if (x.key != y.key || x.group != y.group || x.cells.size() != y.cells.size())
            return false;
        for (size_t c = 0; c < x.cells.size(); ++c)
            if (!SameGridCell(x.cells[c], y.cells[c]) ||
                std::memcmp(&x.cells[c].number, &y.cells[c].number, sizeof(double)) != 0)
                return false;
    }
    return true;
}

GridCell GridCell::Text(QString text, GridTint tint)
{
    GridCell c;
    c.text = std::move(text);
    c.tint = tint;
    return c;
}

GridCell GridCell::Number(double value, QString text, GridTint tint)
{
    GridCell c;
    c.text = std::move(text);
    c.number = value;
    c.tint = tint;
    return c;
}

QColor GridPalette::tint(GridTint t) const
{
    const int i = static_cast<int>(t);
    // Clamping keeps a stray value inside the array: Count, 10, reads entry 9. An unset colour
    // falls back to the text colour.
    const QColor &c = tints[static_cast<size_t>(std::clamp(i, 0, kGridTintCount - 1))];
    return c.isValid() ? c : text;
}

} // namespace vt
