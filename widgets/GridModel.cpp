/*
 * Holds a shared, read-only table and shows it through a permutation, order_, which maps each
 * display row to a source row; sorting rewrites that permutation and leaves the table alone. A new
 * table or a released hold yields a candidate order, which is then either applied with single-cell
 * repaints or handed on as a layout change. Both ways remap the persistent indexes through the old
 * order before replacing it. Between calls order_ has one entry per table row, so lookups check
 * only the display row's range.
 */
#include "widgets/GridModel.h"

#include <algorithm>
#include <numeric>

namespace vt {

namespace {

// The same row keys in the same source order: a held display order still fits the new table.
bool sameKeys(const GridTable &before, const GridTable &after)
{
    if (before.rows.size() != after.rows.size())
        return false;
    for (size_t r = 0; r < after.rows.size(); ++r)
        if (after.rows[r].key != before.rows[r].key)
            return false;
    return true;
}

// The same rows (keys, groups, cell counts) in source order, whose cells a publish can repaint
// one by one. A grid with painted columns whose painter may read more than the cells does not
// qualify, nor one whose rows were added, removed or regrouped.
bool sameRows(const GridModel &model, const GridTable &before, const GridTable &after)
{
    const auto &now = after.rows;
    if (before.rows.size() != now.size())
        return false;
    // Without keyed cells, equal Painted cells don't prove an equal picture, so one such column
    // rules out cell-by-cell repainting for the whole grid.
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

// Starts with an empty table rather than a null pointer, because the methods dereference table_
// unchecked.
GridModel::GridModel(QObject *parent) : QAbstractTableModel(parent), table_(std::make_shared<GridTable>()) {}

void GridModel::setColumns(std::vector<GridColumn> columns)
{
    beginResetModel();
    columns_ = std::move(columns);
    // sortedOrder() indexes columns_ with sortColumn_, so a sort column that no longer exists must
    // be dropped here.
    if (sortColumn_ >= static_cast<int>(columns_.size()))
        sortColumn_ = -1;
    endResetModel();
}

void GridModel::setTable(GridTablePtr table)
{
    if (!table)
        table = std::make_shared<GridTable>();
    // A different row count can't be told as moved rows: order_ changes length, so views get a
    // reset, which also drops their persistent indexes.
    if (table->rows.size() != table_->rows.size()) {
        beginResetModel();
        table_ = std::move(table);
        order_ = sortedOrder();
        endResetModel();
        return;
    }
    // The old table stays alive through this call because repaintInPlace() compares its cells with
    // the new ones. table_ must be replaced before sortedOrder() runs, as that reads table_.
    GridTablePtr before = std::move(table_);
    table_ = std::move(table);
    std::vector<int> order = orderHeld_ && sameKeys(*before, *table_) ? order_ : sortedOrder();
    // When repaintInPlace() returns false it has changed nothing, so applyOrder() can still map
    // indexes from the old order_. A held order whose rows only changed group or cell count also
    // lands there, and takes a layout change with its order unchanged.
    if (sameRows(*this, *before, *table_) && repaintInPlace(*before, order))
        return;
    applyOrder(std::move(order));
}

void GridModel::setOrderHeld(bool held)
{
    if (held == orderHeld_)
        return;
    orderHeld_ = held;
    if (held)
        return;
    std::vector<int> order = sortedOrder();
    if (order == order_)
        return;
    // The current table serves as its own predecessor: no cell differs, so just the display rows
    // that now show another row are repainted.
    if (!repaintInPlace(*table_, order))
        applyOrder(std::move(order));
}

bool GridModel::repaintInPlace(const GridTable &before, const std::vector<int> &order)
{
    // Copied because order_ is overwritten below, while the repaint loop still needs to know which
    // source row each display row showed.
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
        // Inverts the permutation: order {1, 2, 0} gives displayOfSource {2, 0, 1}, so an index on
        // source row 0 moves to display row 2.
        for (size_t d = 0; d < order.size(); ++d)
            displayOfSource[static_cast<size_t>(order[d])] = static_cast<int>(d);
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        // sourceRow() reads the old order_ here, so this loop must finish before order_ is
        // assigned.
        for (const QModelIndex &i : from) {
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
        if (shownBefore[d] != order_[d]) {
            // A moved row is repainted in each column, even those for which it has no cell.
            for (int c = 0; c < columns; ++c) {
                const QModelIndex i = index(row, c);
                emit dataChanged(i, i);
            }
            continue;
        }
        const auto &a = before.rows[static_cast<size_t>(order_[d])].cells;
        // Both rows have equally many cells, since callers pass either a table that met sameRows()
        // or the current one; the second bound skips cells beyond the last column.
        for (size_t c = 0; c < b.size() && c < columns_.size(); ++c)
            if (!SameGridCell(a[c], b[c])) {
                const QModelIndex i = index(row, static_cast<int>(c));
                emit dataChanged(i, i);
            }
    }
    return true;
}

int GridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(order_.size());
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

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

// Null when the row is out of range or has fewer cells than columnId needs. The pointer reaches
// into the shared table, so don't keep it across setTable().
const GridCell *GridModel::cell(int displayRow, int columnId) const
{
    const GridRow *r = row(displayRow);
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
    // Scans in display order, so of duplicate keys the one shown highest wins.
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
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(col.align);
    // Answered before the cell lookup, from the display row: the top row reads 1 whatever the
    // sort, and the row needs no cell here.
    if (col.kind == GridCellKind::RowNumber && role == Qt::DisplayRole)
        return QString::number(index.row() + 1);
    const GridCell *c = cell(index.row(), index.column());
    if (!c)
        return {};
    switch (role) {
    case Qt::DisplayRole: return c->text;
    case kNumberRole: return c->number;
    case kTintRole: return static_cast<int>(c->tint);
    default: return {};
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

std::vector<int> GridModel::sortedOrder() const
{
    std::vector<int> order(table_->rows.size());
    std::iota(order.begin(), order.end(), 0);
    if (sortColumn_ < 0)
        return order;
    const GridCellKind kind = columns_[static_cast<size_t>(sortColumn_)].kind;
    const size_t c = static_cast<size_t>(sortColumn_);
    const auto &rows = table_->rows;
    // Stands in for cells a short row lacks; its NaN number and empty text make it sort as a
    // missing value.
    static const GridCell none;
    auto cellOf = [&](int r) -> const GridCell & {
        const auto &cells = rows[static_cast<size_t>(r)].cells;
        return c < cells.size() ? cells[c] : none;
    };
    // Missing numbers sort below every number; painted columns keep the source order.
    auto less = [&](int a, int b) {
        if (kind == GridCellKind::Number) {
            // NaN compared with < is false both ways, which would break the strict ordering
            // std::stable_sort requires. Numbers {5, NaN, 2} give the order {1, 2, 0} ascending
            // and {0, 2, 1} descending.
            const double x = cellOf(a).number, y = cellOf(b).number;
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
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Fetched after the signal, because views and selection models may create persistent indexes
    // in answer to it.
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
    // An id outside the columns, such as -1, clears the sort and restores the source order.
    sortColumn_ = (columnId >= 0 && columnId < static_cast<int>(columns_.size())) ? columnId : -1;
    sortOrder_ = order;
    applyOrder(sortedOrder());
}

} // namespace vt
