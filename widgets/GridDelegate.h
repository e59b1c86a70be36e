#pragma once
// The grid kit's painting: the delegate that paints row numbers, mini charts and tinted texts
// (shortened to fit, never cut), and the mini charts' drawing.
#include "widgets/GridModel.h"

#include <QPoint>
#include <QRect>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

class QPainter;

namespace vt {

// Paints one cell of a Painted column (background included); the row and column id say which.
using GridCellPainter =
    std::function<void(QPainter &painter, const QRect &rect, const GridRow &row, int columnId, int displayRow)>;

// Pixels kept free on either side of a cell's text.
inline constexpr int kCellPadding = 4;

class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridDelegate(const GridModel *model, QObject *parent = nullptr);
    void setGridPalette(const GridPalette &palette) { palette_ = palette; }
    void setCellPainter(GridCellPainter painter) { cellPainter_ = std::move(painter); }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    const GridModel *model_;
    GridPalette palette_;
    GridCellPainter cellPainter_;
};

// Draws a mini chart of values into rect: the plot leaves 10 pixels free on the right and 4 at top
// and bottom; n values step plot width / n apart; a zero spread draws a flat line across the middle.
// Fewer than two values draw nothing.
void PaintMiniChart(QPainter &painter, const QRect &rect, const std::vector<float> &values, const QColor &line);
// The same line with segment i..i+1 in up when value i >= 0, else in down.
void PaintSignedMiniChart(QPainter &painter, const QRect &rect, const std::vector<float> &values, const QColor &up,
                          const QColor &down);
// The points PaintMiniChart joins (whole pixels, truncated toward zero).
std::vector<QPoint> MiniChartPoints(const QRect &rect, const std::vector<float> &values);

} // namespace vt
