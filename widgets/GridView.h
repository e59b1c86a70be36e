#pragma once
// The one grid every table view uses: a QTableView (GridView) over a GridModel, with a header
// that paints its own captions and sort marks and a delegate that paints row numbers, mini
// charts and tinted texts. It knows cells (text, number, tint, mini-chart values), not futures.
//
// Threading: a worker builds a whole new GridTable and the GUI thread publishes it in one step
// (GridView::publish); painting reads only the published table.
// Columns are addressed by their id (the index in the column list given to setColumns), never by
// their place on screen: after the user drags a column, values, tints, clicks and sorting follow it.
#include <QColor>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QString>
#include <QStyledItemDelegate>
#include <QTableView>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTimer;

namespace vt {

enum class GridCellKind : std::uint8_t {
    Text,      // sorted by text
    Number,    // sorted by GridCell::number
    RowNumber, // painted: the row's place in the display order, counted from 1
    MiniChart, // painted: a line through GridCell::chart
    Painted,   // painted by the view's cell painter (GridView::setCellPainter); unsorted
};

// Colour roles of a cell's text; the palette turns them into colours, so a theme change
// recolours the published table without a new one.
enum class GridTint : std::uint8_t { Content, Up, Down, Accent, Line1, Line2, Line3, Line4, Line5, Silver, Count };
inline constexpr int kGridTintCount = static_cast<int>(GridTint::Count);

struct GridColumn {
    QString caption;
    int width = 0; // 0: the grid's default width
    GridCellKind kind = GridCellKind::Text;
    Qt::Alignment align = Qt::AlignRight | Qt::AlignVCenter;
};

struct GridCell {
    QString text;                                           // as shown; empty means no value
    double number = std::numeric_limits<double>::quiet_NaN(); // sort key of Number columns
    GridTint tint = GridTint::Content;
    std::vector<float> chart; // MiniChart cells: the values painted, oldest first
    bool chartBySign = false; // each segment in the up colour when it starts at >= 0, else down

    static GridCell Text(QString text, GridTint tint = GridTint::Content);
    static GridCell Number(double value, QString text, GridTint tint = GridTint::Content);
    bool hasValue() const { return !text.isEmpty(); }
};

struct GridRow {
    std::string key;             // the row's identity (for example a contract code)
    std::vector<GridCell> cells; // one per column id
    bool group = false;          // a group caption row: cells[0].text across the whole row
};

struct GridTable {
    std::vector<GridRow> rows; // in source order; the model sorts a permutation of them
};
using GridTablePtr = std::shared_ptr<const GridTable>;

// Whether two tables show the same: the same rows (keys, groups) with the same cells, their sort
// keys compared by their bits (a missing number is the same as itself). A worker whose new table
// is the one it handed over last has nothing to hand over.
bool SameGridTable(const GridTable &a, const GridTable &b);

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

struct GridPalette {
    QColor background{0x16, 0x18, 0x1d};
    QColor text{0xd0, 0xd0, 0xd0};
    QColor gridLine{0x33, 0x36, 0x3d};
    QColor headerBackground{0x1e, 0x21, 0x27};
    QColor headerLine{0x33, 0x36, 0x3d};
    QColor headerText{0xc0, 0xc0, 0xc0};
    QColor headerPressed{0x44, 0x48, 0x50};
    QColor paintedBackground{0x1e, 0x21, 0x27}; // row-number and mini-chart cells
    QColor chartLine{0xc0, 0xc0, 0xc0};
    QColor chartUp{0xff, 0x40, 0x40};   // sign-coloured mini charts (kup_color, kdown_color)
    QColor chartDown{0x20, 0xc0, 0x60};
    QColor selection; // invalid: the selected row looks like any other
    std::array<QColor, kGridTintCount> tints{
        QColor(0xd0, 0xd0, 0xd0), QColor(0xff, 0x40, 0x40), QColor(0x20, 0xc0, 0x60), QColor(0xff, 0xd0, 0x40),
        QColor(0xff, 0x80, 0x40), QColor(0x40, 0xa0, 0xff), QColor(0xe0, 0x60, 0xe0), QColor(0x40, 0xe0, 0xe0),
        QColor(0xe0, 0xe0, 0x40), QColor(0xc0, 0xc0, 0xc0)};

    QColor tint(GridTint t) const;
};

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kNumberRole = Qt::UserRole + 1; // double, the sort key
    static constexpr int kTintRole = Qt::UserRole + 2;   // int, a GridTint

    explicit GridModel(QObject *parent = nullptr);

    void setColumns(std::vector<GridColumn> columns);
    const std::vector<GridColumn> &columns() const { return columns_; }
    // Publishes a new table. The same rows again (by key, in source order) repaint only the cells
    // that changed and the display rows that now show another row (after the sort applied again);
    // other tables take one layout change, or a reset when the row count changed. Selections
    // follow their source row.
    void setTable(GridTablePtr table);
    const GridTablePtr &table() const { return table_; }
    // The painted cells carry everything their painter draws (as change keys), so a new table
    // repaints just the painted cells that differ, as it does text cells.
    void setPaintedCellsKeyed(bool keyed) { paintedCellsKeyed_ = keyed; }
    bool paintedCellsKeyed() const { return paintedCellsKeyed_; }
    // While held, a new table of the same rows keeps the display order (the rows the user sees stay
    // where they are); releasing sorts again at once.
    void setOrderHeld(bool held);
    bool orderHeld() const { return orderHeld_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int columnId, Qt::SortOrder order) override;

    int sortColumn() const { return sortColumn_; } // -1: unsorted
    Qt::SortOrder sortOrder() const { return sortOrder_; }
    int sourceRow(int displayRow) const;
    const GridRow *row(int displayRow) const;
    const GridCell *cell(int displayRow, int columnId) const;
    std::string rowKey(int displayRow) const;
    int displayRowOfKey(const std::string &key) const; // -1 when absent

private:
    std::vector<int> sortedOrder() const;
    void applyOrder(std::vector<int> order);
    // The same rows as `before`: takes the new display order and repaints what changed (false:
    // rows moved under group spans, the caller lays the grid out again).
    bool repaintInPlace(const GridTable &before, const std::vector<int> &order);

    std::vector<GridColumn> columns_;
    GridTablePtr table_;
    std::vector<int> order_; // display row -> source row
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    bool paintedCellsKeyed_ = false;
    bool orderHeld_ = false;
};

// The header: fill, top and bottom line, centred caption, sort mark in the right 20 pixels,
// and a plain block while pressed.
class GridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit GridHeader(QWidget *parent = nullptr);
    void setGridPalette(const GridPalette &palette);
    int pressedSection() const { return pressed_; }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    GridPalette palette_;
    int pressed_ = -1;
};

// Paints one cell of a Painted column (background included); the row and column id say which.
using GridCellPainter = std::function<void(QPainter &painter, const QRect &rect, const GridRow &row, int columnId,
                                           int displayRow)>;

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
                                        const QFontMetrics &cells, const QFontMetrics &header, int room,
                                        int sortedColumn)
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
