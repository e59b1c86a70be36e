#pragma once
// The one grid every table view uses: a QTableView (GridView) over a GridModel, with a header
// that paints its own captions and sort marks and a delegate that paints row numbers, mini
// charts and tinted texts. It knows cells (text, number, tint, mini-chart values), not futures.
//
// Threading: a worker builds a whole new GridTable and the GUI thread publishes it in one step
// (GridView::publish); painting reads only the published table.
// Columns are addressed by their id (the index in the column list given to setColumns), never by
// their place on screen: after the user drags a column, values, tints, clicks and sorting follow it.
#include "widgets/GridDelegate.h"
#include "widgets/GridHeader.h"
#include "widgets/GridModel.h"
#include "widgets/GridTable.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <QTableView>

#include <optional>
#include <string>
#include <vector>

class QTimer;

namespace vt {

// A scroll bar in its view's colours: the track in the background, the handle in the line colour and
// the arrows in the text colour, not the style's light grey on a dark view.
void paletteScrollBar(QWidget *bar, const QColor &background, const QColor &handle, const QColor &arrows);

// A scroll bar that repaints only when what it draws moves. A list that drops its oldest row as the
// newest arrives changes the range at every pass while the handle, at its least length and pinned to
// the end, stays where it was to the pixel; a plain bar fills itself again each time, and a fill that
// tall the raster engine splits across its thread pool, waking every pooled thread.
class SteadyScrollBar : public QScrollBar {
public:
    explicit SteadyScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // What a paint shows: the handle's place and which ends it touches (the arrows' look).
    struct Look {
        QRect handle;
        bool atStart = false, atEnd = false, enabled = false;
        bool operator==(const Look &) const = default;
    };
    Look look() const;
    std::optional<Look> painted_;
};

// What each column needs to be read whole: its caption in the header font (centred clear of the
// sort mark on the sorted column), the row numbers, every cell text in the cells' font with its
// padding (a number without its thousands separators, the narrowest form the grid shows of it).
// Painted and mini-chart columns need only their caption.
std::vector<int> GridColumnNeeds(const std::vector<GridColumn> &columns, const GridTable *table,
                                 const QFontMetrics &cells, const QFontMetrics &header, int sortedColumn);
// Widths for a grid `room` pixels wide: each column gets at least what it needs; room to spare is
// spread over the columns in proportion to their needs, so the widths then add up to room. When
// the needs add up to more than room, the columns keep their needs and the grid scrolls.
std::vector<int> ShareColumnWidths(const std::vector<int> &needs, int room);
inline std::vector<int> FitColumnWidths(const std::vector<GridColumn> &columns, const GridTable *table,
                                        const QFontMetrics &cells, const QFontMetrics &header, int room, int sortedColumn)
{
    return ShareColumnWidths(GridColumnNeeds(columns, table, cells, header, sortedColumn), room);
}

class GridView : public QTableView {
    Q_OBJECT
public:
    explicit GridView(QWidget *parent = nullptr);

    void setColumns(std::vector<GridColumn> columns);
    void setGridPalette(const GridPalette &palette);
    const GridPalette &gridPalette() const { return palette_; }
    void setRowHeight(int px);
    void setHeaderHeight(int px);
    // The GUI-thread step of a refresh: swap in the worker's table; the grid repaints once.
    // Group rows span the whole row.
    void publish(GridTablePtr table);
    // Who paints the cells of Painted columns (a view that draws its own cells).
    void setCellPainter(GridCellPainter painter);
    // The columns share the grid's width by their content (FitColumnWidths) at every publish, sort
    // and resize, instead of keeping the widths they were given; the grid scrolls sideways when
    // they need more than it has.
    void setFitToWidth(bool fit);

    // Whether a column the scroll edge cuts shows in the `width` pixels of it in view: only when its
    // caption and each of its values fit there whole. A column cut short shows nothing, neither a
    // caption over empty cells nor the few short values that fit, which would pass for the column.
    bool cutColumnShows(int columnId, int width) const;

    GridModel *gridModel() const { return model_; }
    GridHeader *gridHeader() const { return header_; }
    void sortByColumnId(int columnId, Qt::SortOrder order);
    void moveColumn(int columnId, int toVisual);
    int visualIndexOf(int columnId) const;
    std::vector<int> visualColumnIds() const; // column ids from left to right
    std::string rowKey(int displayRow) const { return model_->rowKey(displayRow); }

signals:
    void rowClicked(int displayRow, int columnId);
    void rowActivated(int displayRow); // Enter, Return or a double click
    void currentRowChanged(int displayRow);
    void columnMoved(int columnId, int fromVisual, int toVisual);
    void sortChanged(int columnId, Qt::SortOrder order); // the grid has scrolled back to its first row

protected:
    // PageUp / PageDown go a page from the page shown (pageBy); the other keys as the table view's.
    void keyPressEvent(QKeyEvent *event) override;
    // A press holds the display order (GridModel::setOrderHeld) until a double click can no longer
    // follow its release: a click or double click acts on the row that was under the mouse when
    // the button went down, whatever a live sort would have moved there meanwhile.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Every scroll (keys, wheel, bar, a scroll the program makes) repaints the cells and captions
    // whole: a cell the scroll edge cuts is painted for its part in view, so pixels moved along
    // with the scroll would keep an earlier edge's text beside the new one.
    void scrollContentsBy(int dx, int dy) override;

private:
    // The key of the current row before a change of order ("" when none).
    std::string currentKey() const;
    // After a change of order: the current row (found by its key after a reset) stays current,
    // wherever the order put it, while the rows in view stay in view: a live ranking never scrolls
    // the grid, only the trader does.
    void followCurrentRow(const std::string &key);
    // PageDown (+1) or PageUp (-1): the page after or before the one shown, the current row keeping
    // its place on screen (the new page's first row when it was not on the page shown); on the
    // first or last page, the first or last row.
    void pageBy(int direction);
    void releaseOrder();
    // Widens each column to what it needs (GridColumnNeeds); with fitToWidth, shares the width.
    void fitColumns();
    // The palette's colours on the grid, its viewport and its scroll bars.
    void applyPalette();
    GridModel *model_;
    GridHeader *header_;
    GridDelegate *delegate_;
    GridPalette palette_;
    std::vector<int> spannedRows_; // the group rows spanned across the grid, as last set
    int spannedColumns_ = 0, spannedRowCount_ = 0;
    QTimer *orderRelease_ = nullptr;
    bool fitToWidth_ = false;
    bool repaletteQueued_ = false;
    // Per column, the width that shows its caption and every value whole; -1 until a paint of the
    // column cut by the scroll edge asks. Measured again after each publish.
    mutable std::vector<int> wholeWidths_;
};

} // namespace vt
