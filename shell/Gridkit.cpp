/*
 * Shows published tables of rows in a sortable grid whose cells and header are painted here.
 * GridView::publish hands a table to GridModel, which keeps the rows in source order and a
 * separate list, order_, that says which source row each display row shows. GridDelegate and
 * GridHeader then paint from the model and from their own copies of the palette. A publish
 * repaints only the changed cells when the rows are the same, and falls back to a layout change or
 * a full reset otherwise. Column ids are logical positions in the column list and stay the same
 * when the user drags columns about.
 */
#include "shell/Gridkit.h"

#include "shell/ThemeColors.h"

#include "chart/ChartCanvas.h"
#include "chart/ChartFormat.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <QFontMetricsF>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <unordered_map>

namespace vt {

namespace {

// Whether a cell text fits in `room` pixels. Shaping a text is the costly part of a grid's
// refresh, and most numbers fit by far: an ASCII text is first judged by the sum of its
// characters' advances (rounded up, with a pixel to spare; kerning only narrows), and shaped
// only when that sum does not fit. GUI thread only (the advances are kept per font).
bool textFits(const QFontMetrics &fm, const QFont &font, const QString &text, int room)
{
    // The advances of the font asked last are kept at hand: a refresh measures thousands of
    // cells in one font, and naming a font (its key) costs more than measuring a number.
    static std::unordered_map<QString, std::array<float, 128>> advancesByFont;
    // The pointer kept beside the font stays valid as more fonts are added, because an
    // unordered_map does not move its elements when it grows.
    static QFont lastFont;
    static const std::array<float, 128> *lastAdvances = nullptr;
    if (!lastAdvances || !(font == lastFont)) {
        auto [it, added] = advancesByFont.try_emplace(font.key());
        if (added) {
            const QFontMetricsF f(font);
            // Control characters get -1, which sends a text holding one, such as a tab, to the
            // full measurement below.
            for (int ch = 0; ch < 128; ++ch)
                it->second[static_cast<size_t>(ch)] = ch < 32 ? -1.0f : static_cast<float>(f.horizontalAdvance(QChar(ch)));
        }
        lastFont = font;
        lastAdvances = &it->second;
    }
    const std::array<float, 128> &advances = *lastAdvances;
    float sum = 0;
    bool ascii = true;
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        if (u >= 128 || advances[u] < 0) {
            ascii = false;
            break;
        }
        sum += advances[u];
    }
    // With advances that add up to 38.4 the text is taken to need 39 + 1 = 40 pixels, so it passes
    // at once in a room of 40 and is shaped in a room of 39.
    if (ascii && std::ceil(sum) + 1 <= room)
        return true;
    return fm.horizontalAdvance(text) <= room;
}

// Chart values compare by their bits: a missing value (NaN) is the same as itself.
bool sameCell(const GridCell &a, const GridCell &b)
{
    // The number field is left out because the delegate draws the text. The sizes are compared
    // before memcmp reads both charts, and the empty test keeps null pointers away from it.
    // Comparing bits also makes 0 and -0 differ, which costs one needless repaint at most.
    return a.text == b.text && a.tint == b.tint && a.chartBySign == b.chartBySign && a.chart.size() == b.chart.size() &&
           (a.chart.empty() || std::memcmp(a.chart.data(), b.chart.data(), a.chart.size() * sizeof(float)) == 0);
}

// The same rows (keys, groups, cell counts) in source order, whose cells a publish can repaint
// one by one. A grid with painted columns whose painter may read more than the cells does not
// qualify, nor one whose rows were added, removed or regrouped.
bool sameRows(const GridModel &model, const GridTable &before, const GridTable &after)
{
    // Rows are compared by place, so the same keys in another source order do not count as the
    // same rows. repaintInPlace relies on the equal cell counts checked here when it reads old and
    // new cells side by side.
    const auto &now = after.rows;
    if (before.rows.size() != now.size())
        return false;
    for (const GridColumn &c : model.columns())
        if (c.kind == GridCellKind::Painted && !model.paintedCellsKeyed())
            return false;
    for (size_t r = 0; r < now.size(); ++r)
        if (now[r].key != before.rows[r].key || now[r].group != before.rows[r].group ||
            now[r].cells.size() != before.rows[r].cells.size())
            return false;
    return true;
}

} // namespace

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
    // A value outside the tint range is clamped to the nearest slot, and a slot without a valid
    // colour gives the text colour, so a caller gets a usable colour as long as text is valid.
    const QColor &c = tints[static_cast<size_t>(std::clamp(i, 0, kGridTintCount - 1))];
    return c.isValid() ? c : text;
}

GridPalette GridPalette::fromTheme(const TThemeColors &theme)
{
    GridPalette p;
    // A colour the theme leaves invalid does not overwrite the palette's default.
    auto take = [](QColor &to, const QColor &from) {
        if (from.isValid())
            to = from;
    };
    take(p.background, theme.tableview_content_bg_color);
    take(p.text, theme.tableview_content_text_color);
    take(p.gridLine, theme.splitter_color);
    take(p.headerBackground, theme.form_color);
    take(p.headerLine, theme.splitter_color);
    take(p.headerText, theme.label_bt);
    take(p.headerPressed, theme.form_border_color);
    take(p.paintedBackground, theme.form_color);
    take(p.chartLine, theme.tabfont_color);
    take(p.chartUp, theme.kup_color);
    take(p.chartDown, theme.kdown_color);
    // Must follow the take of p.text, or content cells would keep the default text colour.
    p.tints[static_cast<size_t>(GridTint::Content)] = p.text;
    // The nine colours fill tint slots 1 to 9 in this order, slot 0 being left to the content
    // colour if Content is 0. Inserting a colour in the middle shifts the ones after it.
    const QColor *named[] = {&theme.tableview_content_up, &theme.tableview_content_down, &theme.label_bt_yellow,
                             &theme.series_line1,         &theme.series_line2,           &theme.series_line3,
                             &theme.series_line4,         &theme.series_line5,           &theme.silver_color};
    for (size_t i = 0; i < std::size(named); ++i)
        take(p.tints[i + 1], *named[i]);
    return p;
}

// ---- model ----

GridModel::GridModel(QObject *parent) : QAbstractTableModel(parent), table_(std::make_shared<GridTable>()) {}

void GridModel::setColumns(std::vector<GridColumn> columns)
{
    beginResetModel();
    columns_ = std::move(columns);
    // sortedOrder indexes columns_ with sortColumn_, so a sort column beyond the new list has to
    // be dropped before the next sort.
    if (sortColumn_ >= static_cast<int>(columns_.size()))
        sortColumn_ = -1;
    endResetModel();
}

// Picks the cheapest way to show the new table. Another row count resets the model, which drops
// selection and current row; the same rows are repainted cell by cell; anything else becomes a
// layout change. A null table counts as an empty one, so table_ is never null afterwards.
void GridModel::setTable(GridTablePtr table)
{
    if (!table)
        table = std::make_shared<GridTable>();
    if (table->rows.size() != table_->rows.size()) {
        beginResetModel();
        table_ = std::move(table);
        order_ = sortedOrder();
        endResetModel();
        return;
    }
    // The old table is kept alive until the end of the call, because its cells are what the new
    // ones are compared with.
    GridTablePtr before = std::move(table_);
    table_ = std::move(table);
    std::vector<int> order = sortedOrder();
    // repaintInPlace returns false only before it has changed anything, so applyOrder can still
    // start from the old order_.
    if (sameRows(*this, *before, *table_) && repaintInPlace(*before, order))
        return;
    applyOrder(std::move(order));
}

// Shows the new table without a layout change and returns false, with nothing touched, when group
// rows would have to move. It expects sameRows to have passed and table_ to hold the new table
// already; order_ still holds the order on screen.
bool GridModel::repaintInPlace(const GridTable &before, const std::vector<int> &order)
{
    // Copied because order_ may be replaced below, while the last loop still has to know which row
    // each line showed before.
    const std::vector<int> shownBefore = order_;
    if (order != order_) {
        // Group rows hold spans by their place: a grid whose rows move under them is laid out again.
        for (const GridRow &r : table_->rows)
            if (r.group)
                return false;
        // The rows change places without a layout change (which repaints the whole grid): the
        // persistent indexes (selection, current row) follow their rows, and each display row that
        // now shows another row is repainted below.
        std::vector<int> displayOfSource(order.size());
        // Inverts the order. For {2, 0, 1} display row 0 shows source row 2, and displayOfSource
        // becomes {1, 2, 0}; a selection on source row 0 therefore moves to display row 1.
        for (size_t d = 0; d < order.size(); ++d)
            displayOfSource[static_cast<size_t>(order[d])] = static_cast<int>(d);
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex &i : from) {
            // sourceRow reads order_, so the old indexes have to be translated before the new
            // order is stored.
            const int s = sourceRow(i.row());
            to.append(s < 0 ? QModelIndex() : index(displayOfSource[static_cast<size_t>(s)], i.column()));
        }
        order_ = order;
        changePersistentIndexList(from, to);
    }
    const int columns = static_cast<int>(columns_.size());
    for (size_t d = 0; d < order_.size(); ++d) {
        const int row = static_cast<int>(d);
        const auto &b = table_->rows[static_cast<size_t>(order_[d])].cells;
        // A line that now shows another row gets all its columns repainted, including those
        // without a cell, such as row numbers and painted columns. One signal per cell keeps each
        // repaint to that cell.
        if (shownBefore[d] != order_[d]) {
            for (int c = 0; c < columns; ++c) {
                const QModelIndex i = index(row, c);
                emit dataChanged(i, i);
            }
            continue;
        }
        // The line shows the same source row as before, so one index finds the old and the new
        // cells. A text that goes from 10.5 to 10.6 repaints that cell alone.
        const auto &a = before.rows[static_cast<size_t>(order_[d])].cells;
        for (size_t c = 0; c < b.size() && c < columns_.size(); ++c)
            if (!sameCell(a[c], b[c])) {
                const QModelIndex i = index(row, static_cast<int>(c));
                emit dataChanged(i, i);
            }
    }
    return true;
}

int GridModel::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, so a valid parent gives 0. The count comes from order_, which has
    // one entry for each row of table_ once setTable is done.
    return parent.isValid() ? 0 : static_cast<int>(order_.size());
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// The one step from screen rows to table rows; the methods that look up a row or cell go through
// it. It gives -1 outside the grid, which row, cell and rowKey turn into null or an empty key.
int GridModel::sourceRow(int displayRow) const
{
    if (displayRow < 0 || displayRow >= static_cast<int>(order_.size()))
        return -1;
    return order_[static_cast<size_t>(displayRow)];
}

const GridRow *GridModel::row(int displayRow) const
{
    const int s = sourceRow(displayRow);
    return s < 0 ? nullptr : &table_->rows[static_cast<size_t>(s)];
}

const GridCell *GridModel::cell(int displayRow, int columnId) const
{
    const GridRow *r = row(displayRow);
    // A row may hold fewer cells than there are columns, so callers must be ready for null even
    // for a column that exists.
    if (!r || columnId < 0 || columnId >= static_cast<int>(r->cells.size()))
        return nullptr;
    return &r->cells[static_cast<size_t>(columnId)];
}

std::string GridModel::rowKey(int displayRow) const
{
    const GridRow *r = row(displayRow);
    return r ? r->key : std::string();
}

int GridModel::displayRowOfKey(const std::string &key) const
{
    // Searches in display order, so with duplicate keys the topmost row on screen wins. The time
    // grows with the number of rows.
    for (size_t d = 0; d < order_.size(); ++d)
        if (table_->rows[static_cast<size_t>(order_[d])].key == key)
            return static_cast<int>(d);
    return -1;
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= static_cast<int>(columns_.size()))
        return {};
    const GridColumn &col = columns_[static_cast<size_t>(index.column())];
    // Alignment and row number are answered before the cell lookup because they do not need a
    // cell. The row number comes from the display row, so it runs 1, 2, 3 down the screen whatever
    // the sort.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(col.align);
    if (col.kind == GridCellKind::RowNumber && role == Qt::DisplayRole)
        return QString::number(index.row() + 1);
    const GridCell *c = cell(index.row(), index.column());
    if (!c)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return c->text;
    case kNumberRole:
        return c->number;
    case kTintRole:
        return static_cast<int>(c->tint);
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns_.size()))
        return {};
    if (role == Qt::DisplayRole)
        return columns_[static_cast<size_t>(section)].caption;
    return {};
}

// Computes a new order from table_ and the sort settings without storing it; setTable and sort
// decide how it is applied. With no sort column it is the source order 0, 1, 2 and so on.
std::vector<int> GridModel::sortedOrder() const
{
    std::vector<int> order(table_->rows.size());
    std::iota(order.begin(), order.end(), 0);
    if (sortColumn_ < 0)
        return order;
    const GridCellKind kind = columns_[static_cast<size_t>(sortColumn_)].kind;
    const size_t c = static_cast<size_t>(sortColumn_);
    const auto &rows = table_->rows;
    // Stands in for the cell of a row too short to reach the sort column. It is static because
    // cellOf returns a reference to it.
    static const GridCell none;
    auto cellOf = [&](int r) -> const GridCell & {
        const auto &cells = rows[static_cast<size_t>(r)].cells;
        return c < cells.size() ? cells[c] : none;
    };
    // Missing numbers sort below every number; painted columns keep the source order.
    auto less = [&](int a, int b) {
        if (kind == GridCellKind::Number) {
            const double x = cellOf(a).number, y = cellOf(b).number;
            // A plain x < y with NaN would break the strict ordering that stable_sort needs.
            // Numbers 3, NaN, 1 ascending give the order {1, 2, 0}, that is NaN, 1, 3.
            if (std::isnan(x) || std::isnan(y))
                return std::isnan(x) && !std::isnan(y);
            return x < y;
        }
        if (kind == GridCellKind::Text)
            return cellOf(a).text < cellOf(b).text;
        return false;
    };
    if (sortOrder_ == Qt::AscendingOrder)
        std::stable_sort(order.begin(), order.end(), less);
    else
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return less(b, a); });
    return order;
}

void GridModel::applyOrder(std::vector<int> order)
{
    // The sequence matters: views store what they need on this signal, the persistent indexes are
    // read and translated with the old order_, and only then is the new order put in place and
    // announced. Selection and current row so follow their source row by its position in the
    // table, not by its key. The order passed in must have as many entries as order_.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList from = persistentIndexList();
    std::vector<int> displayOfSource(order.size());
    for (size_t d = 0; d < order.size(); ++d)
        displayOfSource[static_cast<size_t>(order[d])] = static_cast<int>(d);
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &i : from) {
        const int s = sourceRow(i.row());
        to.append(s < 0 ? QModelIndex() : index(displayOfSource[static_cast<size_t>(s)], i.column()));
    }
    order_ = std::move(order);
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void GridModel::sort(int columnId, Qt::SortOrder order)
{
    // A column outside the list, such as -1, switches sorting off and brings back the source
    // order. The settings are kept, so later calls of setTable sort new tables the same way.
    sortColumn_ = (columnId >= 0 && columnId < static_cast<int>(columns_.size())) ? columnId : -1;
    sortOrder_ = order;
    applyOrder(sortedOrder());
}

// ---- header ----

GridHeader::GridHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    // A QHeaderView created on its own is neither clickable nor movable; without these two lines a
    // click would not sort and a drag would not move a column.
    setSectionsClickable(true);
    setSectionsMovable(true);
    setSortIndicatorShown(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
}

void GridHeader::setGridPalette(const GridPalette &palette)
{
    palette_ = palette;
    viewport()->update();
}

void GridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    painter->save();
    painter->fillRect(rect, palette_.headerBackground);
    painter->setPen(palette_.headerLine);
    painter->drawLine(rect.left(), rect.top(), rect.right(), rect.top());
    painter->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());

    const QString caption = model() ? model()->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString()
                                    : QString();
    const bool marked = isSortIndicatorShown() && sortIndicatorSection() == logicalIndex;
    QRect textRect = rect.adjusted(2, 0, -2, 0);
    const QFontMetrics fm = painter->fontMetrics();
    // The sort mark takes the right 20 pixels; a caption that would reach them is centred in what is left.
    if (marked && (textRect.width() + fm.horizontalAdvance(caption)) / 2 > textRect.width() - 20)
        textRect.setRight(rect.right() - 20);
    painter->setPen(palette_.headerText);
    const QString shown = fm.elidedText(caption, Qt::ElideRight, textRect.width());
    drawChartText(painter, textRect, Qt::AlignCenter, shown, shown != caption);

    if (marked) {
        const bool up = sortIndicatorOrder() == Qt::AscendingOrder;
        // QRect::right() is the last pixel inside, hence the + 1: for a section from 0 to 99 the
        // box covers 80 to 99.
        const QRect box(rect.right() + 1 - 20, rect.top(), 20, rect.height());
        painter->setPen(palette_.tint(up ? GridTint::Up : GridTint::Down));
        drawChartText(painter, box, Qt::AlignCenter, up ? QStringLiteral("△") : QStringLiteral("▽"));
    }
    if (pressed_ == logicalIndex)
        painter->fillRect(rect, palette_.headerPressed);
    painter->restore();
}

void GridHeader::mousePressEvent(QMouseEvent *event)
{
    const int x = event->position().toPoint().x();
    const int section = logicalIndexAt(x);
    // A press on a section's edge starts a resize, not a press of the section.
    const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    pressed_ = -1;
    if (section >= 0 && event->button() == Qt::LeftButton) {
        const int left = sectionViewportPosition(section);
        const int right = left + sectionSize(section);
        // With a section from 100 to 180 and a grip of 4, presses from 105 to 175 count as a press
        // of the section.
        if (x - left > grip && right - x > grip)
            pressed_ = section;
    }
    QHeaderView::mousePressEvent(event);
    viewport()->update();
}

void GridHeader::mouseReleaseEvent(QMouseEvent *event)
{
    // Cleared before the base class handles the release, so a repaint caused by the sort it may
    // start no longer shows the section as pressed.
    pressed_ = -1;
    QHeaderView::mouseReleaseEvent(event);
    viewport()->update();
}

// ---- painting ----

std::vector<QPoint> MiniChartPoints(const QRect &rect, const std::vector<float> &values)
{
    // Spreads the values from left to right and scales them between their smallest and largest.
    // For a 110x30 cell at the origin and the values 1, 3, 2, NaN the step is 25 and the points
    // are (0,26), (25,4), (50,15), (75,15). Fewer than two values give no points, which the
    // painting functions take as nothing to draw.
    std::vector<QPoint> points;
    const size_t n = values.size();
    if (n < 2)
        return points;
    // Non-finite values take no part in the scale and sit on the middle line.
    float min = std::numeric_limits<float>::infinity(), max = -min;
    for (float v : values)
        if (std::isfinite(v)) {
            min = std::min(min, v);
            max = std::max(max, v);
        }
    const double left = rect.x();
    const double bottom = rect.y() + rect.height(); // the edge below the cell, as the plot counts it
    const double height = rect.height();
    const double step = (rect.width() - 10) / static_cast<double>(n);
    const double spread = static_cast<double>(max) - static_cast<double>(min);
    points.reserve(n);
    for (size_t k = 0; k < n; ++k) {
        // Equal values have no spread and lie on the middle line. With no finite value at all the
        // spread is minus infinity, which fails the same test.
        double part = spread > 0 ? (static_cast<double>(values[k]) - min) / spread : 0.5;
        if (!std::isfinite(part))
            part = 0.5;
        const double x = left + static_cast<double>(k) * step;
        // Leaves 4 pixels free above and below; y grows downwards, so the largest value gets the
        // smallest y.
        const double y = (bottom - 4) - (height - 8) * part;
        points.emplace_back(static_cast<int>(std::trunc(x)), static_cast<int>(std::trunc(y)));
    }
    return points;
}

void PaintMiniChart(QPainter &painter, const QRect &rect, const std::vector<float> &values, const QColor &line)
{
    const std::vector<QPoint> points = MiniChartPoints(rect, values);
    if (points.size() < 2)
        return;
    painter.save();
    // Without antialiasing the 1-pixel line keeps its full colour and sharp edges.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(line, 1));
    painter.setClipRect(rect);
    painter.drawPolyline(points.data(), static_cast<int>(points.size()));
    painter.restore();
}

void PaintSignedMiniChart(QPainter &painter, const QRect &rect, const std::vector<float> &values, const QColor &up,
                          const QColor &down)
{
    const std::vector<QPoint> points = MiniChartPoints(rect, values);
    if (points.size() < 2)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipRect(rect);
    const QPen upPen(up, 1), downPen(down, 1);
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        // Each segment takes its colour from the value it starts at: 0.5, -0.2, 0.3 draws one up
        // and one down segment, and the last value colours nothing. Zero counts as up, NaN as
        // down.
        painter.setPen(values[i] >= 0 ? upPen : downPen);
        painter.drawLine(points[i], points[i + 1]);
    }
    painter.restore();
}

GridDelegate::GridDelegate(const GridModel *model, QObject *parent) : QStyledItemDelegate(parent), model_(model) {}

void GridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cell is fetched from the model directly rather than through data(), since the chart
    // values and the whole row are not offered by any role.
    const auto &columns = model_->columns();
    if (index.column() >= static_cast<int>(columns.size()))
        return;
    const GridColumn &col = columns[static_cast<size_t>(index.column())];
    const QRect r = option.rect;
    const GridCell *c = model_->cell(index.row(), index.column());
    const GridRow *gridRow = model_->row(index.row());
    painter->save();
    if (gridRow && gridRow->group) {
        // A group caption across the row (the view spans it over every column).
        painter->fillRect(r, palette_.paintedBackground);
        painter->setPen(palette_.tint(c ? c->tint : GridTint::Content));
        drawChartText(painter, r.adjusted(6, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      gridRow->cells.empty() ? QString() : gridRow->cells.front().text);
        painter->setPen(palette_.gridLine);
        painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        // This early return needs its own restore to match the save above, or the pen would leak
        // into the next cell.
        painter->restore();
        return;
    }
    switch (col.kind) {
    case GridCellKind::Painted:
        // The cell painter gets the bare rectangle and has to fill the background itself. Its
        // column argument is the logical id and its last argument the display row, not the source
        // row.
        if (cellPainter_ && gridRow)
            cellPainter_(*painter, r, *gridRow, index.column(), index.row());
        else
            painter->fillRect(r, palette_.paintedBackground);
        break;
    case GridCellKind::RowNumber: {
        painter->fillRect(r, palette_.paintedBackground);
        painter->setPen(c ? palette_.tint(c->tint) : palette_.text);
        drawChartText(painter, r.adjusted(5, 9, 0, 0), Qt::AlignLeft | Qt::AlignTop, QString::number(index.row() + 1));
        break;
    }
    case GridCellKind::MiniChart:
        painter->fillRect(r, palette_.paintedBackground);
        if (c && c->chartBySign)
            PaintSignedMiniChart(*painter, r, c->chart, palette_.chartUp, palette_.chartDown);
        else if (c)
            PaintMiniChart(*painter, r, c->chart, palette_.chartLine);
        break;
    case GridCellKind::Text:
    case GridCellKind::Number: {
        // Without a valid selection colour in the palette a selected row looks like any other,
        // though the view still tracks the selection.
        const bool selected = (option.state & QStyle::State_Selected) && palette_.selection.isValid();
        painter->fillRect(r, selected ? palette_.selection : palette_.background);
        if (c && c->hasValue()) {
            const QRect t = r.adjusted(kCellPadding, 0, -kCellPadding, 0);
            painter->setPen(palette_.tint(c->tint));
            const QFontMetrics &fm = option.fontMetrics;
            QString shown = c->text;
            bool elided = false;
            if (!textFits(fm, option.font, shown, t.width())) {
                // A number is never cut: a shorter form of it, else the whole of it (the column is
                // sized for it when published); a text is elided.
                const QString shorter =
                    col.kind == GridCellKind::Number
                        ? shorterNumberText(shown, [&](const QString &s) { return fm.horizontalAdvance(s) <= t.width(); })
                        : QString();
                // An empty result means that no shorter form fits, and a number is then drawn
                // whole.
                if (!shorter.isEmpty())
                    shown = shorter;
                else if (col.kind != GridCellKind::Number) {
                    shown = fm.elidedText(c->text, Qt::ElideRight, t.width());
                    elided = true;
                }
            }
            drawChartText(painter, t, static_cast<int>(col.align), shown, elided);
        }
        break;
    }
    }
    // Horizontal grid lines only.
    painter->setPen(palette_.gridLine);
    // Drawn after the cell so that neither its background nor a cell painter covers the line.
    painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    painter->restore();
}

// ---- view ----

GridView::GridView(QWidget *parent)
    : QTableView(parent), model_(new GridModel(this)), header_(new GridHeader(this)),
      delegate_(new GridDelegate(model_, this))
{
    setHorizontalHeader(header_);
    // Has to come before the connections below: setModel gives the view a new selection model, and
    // a connection made to an earlier one would hear nothing.
    setModel(model_);
    setItemDelegate(delegate_);
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setSortingEnabled(true);
    // Switching sorting on sorts at once by the header's current section; -1 returns the grid to
    // source order. The sort signal is connected further down, so neither step emits sortChanged.
    sortByColumn(-1, Qt::AscendingOrder);

    connect(this, &QTableView::clicked, this,
            [this](const QModelIndex &i) { emit rowClicked(i.row(), i.column()); });
    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex &i) { emit rowActivated(i.row()); });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &now, const QModelIndex &before) {
                // The new row is -1 when no row is current any more, for instance after a reset,
                // so receivers must accept that.
                if (now.row() != before.row())
                    emit currentRowChanged(now.row());
            });
    connect(header_, &QHeaderView::sectionMoved, this,
            [this](int logical, int from, int to) { emit columnMoved(logical, from, to); });
    connect(header_, &QHeaderView::sortIndicatorChanged, this, [this](int logical, Qt::SortOrder order) {
        scrollToTop();
        emit sortChanged(logical, order);
    });
    // Hands the default palette to header and delegate, so the grid has its colours before a theme
    // is set.
    setGridPalette(palette_);
}

void GridView::setColumns(std::vector<GridColumn> columns)
{
    // The widths are copied first because the column list is moved into the model, and set
    // afterwards because the header has no sections to size before the model knows the columns. A
    // width of 0 or less keeps the header's own default.
    std::vector<int> widths;
    for (const GridColumn &c : columns)
        widths.push_back(c.width);
    model_->setColumns(std::move(columns));
    for (size_t i = 0; i < widths.size(); ++i)
        if (widths[i] > 0)
            setColumnWidth(static_cast<int>(i), widths[i]);
}

void GridView::setGridPalette(const GridPalette &palette)
{
    palette_ = palette;
    header_->setGridPalette(palette);
    delegate_->setGridPalette(palette);
    // The delegate paints cells only; the area below the last row takes its colour from the
    // widget's own palette.
    QPalette p = this->palette();
    p.setColor(QPalette::Base, palette.background);
    p.setColor(QPalette::Window, palette.background);
    p.setColor(QPalette::Text, palette.text);
    setPalette(p);
    viewport()->update();
}

void GridView::setRowHeight(int px)
{
    // The style's minimum section size would otherwise hold small row heights up.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(px);
}

void GridView::setHeaderHeight(int px)
{
    header_->setFixedHeight(px);
}

void GridView::publish(GridTablePtr table)
{
    // The table goes in first, since the spans are set by display row and the column fit measures
    // the new texts.
    model_->setTable(std::move(table));
    // Spans are set again only when the group rows or the grid's shape moved: each change
    // repaints the whole grid.
    std::vector<int> groups;
    const int rows = model_->rowCount();
    for (int r = 0; r < rows; ++r)
        if (const GridRow *row = model_->row(r); row && row->group)
            groups.push_back(r);
    const int columns = model_->columnCount();
    if (groups != spannedRows_ || columns != spannedColumns_ || rows != spannedRowCount_) {
        if (!spannedRows_.empty())
            clearSpans();
        // Qt refuses a span of one cell with a warning, so a single-column grid gets none.
        if (columns > 1)
            for (int r : groups)
                setSpan(r, 0, 1, columns);
        spannedRows_ = std::move(groups);
        spannedColumns_ = columns;
        spannedRowCount_ = rows;
    }
    fitNumberColumns();
}

namespace {

// The narrowest form of a shown number: no separators, no decimals, 万 or 亿 units.
int narrowestNumberWidth(const QFontMetrics &fm, const QString &text)
{
    int narrowest = fm.horizontalAdvance(text);
    // The test answers false to each form it is offered, so no form is accepted and the next one
    // is tried; the useful result is the smallest width noted on the way.
    shorterNumberText(text, [&](const QString &s) {
        narrowest = std::min(narrowest, fm.horizontalAdvance(s));
        return false;
    });
    return narrowest;
}

} // namespace

// Widens number columns so that at least the narrowest form of each number fits; it never narrows
// one, so a width set by the user is only ever raised. Group rows are skipped because their
// caption spans the columns.
void GridView::fitNumberColumns()
{
    const auto &columns = model_->columns();
    const GridTablePtr &table = model_->table();
    if (!table)
        return;
    const QFontMetrics fm(font());
    for (size_t id = 0; id < columns.size(); ++id) {
        if (columns[id].kind != GridCellKind::Number)
            continue;
        const int room = columnWidth(static_cast<int>(id)) - 2 * kCellPadding;
        int need = 0;
        for (const GridRow &row : table->rows) {
            if (row.group || id >= row.cells.size())
                continue;
            const QString &text = row.cells[id].text;
            // Most numbers fit as they are; only those that do not are measured in their shorter forms.
            if (!text.isEmpty() && !textFits(fm, font(), text, room))
                need = std::max(need, narrowestNumberWidth(fm, text));
        }
        // With a room of 50, a 70-pixel number whose narrowest form takes 45 changes nothing,
        // since the delegate can draw the short form. If that form takes 58, the column grows to
        // 58 plus the padding on both sides.
        if (need > room)
            setColumnWidth(static_cast<int>(id), need + 2 * kCellPadding);
    }
}

void GridView::setCellPainter(GridCellPainter painter)
{
    delegate_->setCellPainter(std::move(painter));
    // The model's data has not changed, so no signal would repaint the painted cells.
    viewport()->update();
}

void GridView::sortByColumnId(int columnId, Qt::SortOrder order)
{
    // Goes through the view rather than the model, so that the header's sort mark and the row
    // order stay together and sortChanged is emitted as for a click.
    sortByColumn(columnId, order);
}

void GridView::moveColumn(int columnId, int toVisual)
{
    // moveSection counts screen positions, so the column id is translated first. The id must
    // belong to an existing column, as visualIndex gives -1 for others.
    header_->moveSection(header_->visualIndex(columnId), toVisual);
}

int GridView::visualIndexOf(int columnId) const
{
    return header_->visualIndex(columnId);
}

std::vector<int> GridView::visualColumnIds() const
{
    // Lists the ids from left to right: with columns 0, 1, 2 and the last one dragged to the front
    // the result is {2, 0, 1}.
    std::vector<int> ids;
    for (int v = 0; v < header_->count(); ++v)
        ids.push_back(header_->logicalIndex(v));
    return ids;
}

void GridView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const QModelIndex i = currentIndex();
        if (i.isValid())
            emit rowActivated(i.row());
        // Enter is consumed even when no row is current, so it does not travel on to the parent,
        // where it could press a dialog's default button.
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace vt
