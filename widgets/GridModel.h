#pragma once
// The grid kit's model: the published table in the display order of the current sort.
#include "widgets/GridTable.h"

#include <QAbstractTableModel>

#include <string>
#include <vector>

namespace vt {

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

} // namespace vt
