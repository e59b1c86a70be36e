#pragma once
// What the grid kit shows: columns, cells, rows and whole tables, built by a worker and published
// whole (GridView::publish), and the palette that turns a cell's tint into a colour.
#include <QColor>
#include <QString>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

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
    QString text;                                             // as shown; empty means no value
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
    QColor chartUp{0xff, 0x40, 0x40}; // sign-coloured mini charts (kup_color, kdown_color)
    QColor chartDown{0x20, 0xc0, 0x60};
    QColor selection; // invalid: the selected row looks like any other
    std::array<QColor, kGridTintCount> tints{QColor(0xd0, 0xd0, 0xd0), QColor(0xff, 0x40, 0x40),
                                             QColor(0x20, 0xc0, 0x60), QColor(0xff, 0xd0, 0x40),
                                             QColor(0xff, 0x80, 0x40), QColor(0x40, 0xa0, 0xff),
                                             QColor(0xe0, 0x60, 0xe0), QColor(0x40, 0xe0, 0xe0),
                                             QColor(0xe0, 0xe0, 0x40), QColor(0xc0, 0xc0, 0xc0)};

    QColor tint(GridTint t) const;
};

// Two cells as the grid shows them: text, tint and chart values, the values compared by their bits
// (a missing value, NaN, is the same as itself).
bool SameGridCell(const GridCell &a, const GridCell &b);

} // namespace vt
