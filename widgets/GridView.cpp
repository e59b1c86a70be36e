#include "widgets/GridView.h"

#include "platform/ThreadChecks.h"
#include "widgets/GridText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QFontMetricsF>
#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <unordered_map>

namespace vt {

using namespace gridtext;

GridView::GridView(QWidget *parent)
    : QTableView(parent), model_(new GridModel(this)), header_(new GridHeader(this)),
      delegate_(new GridDelegate(model_, this))
{
    setHorizontalHeader(header_);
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
    sortByColumn(-1, Qt::AscendingOrder);

    connect(this, &QTableView::clicked, this, [this](const QModelIndex &i) { emit rowClicked(i.row(), i.column()); });
    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex &i) { emit rowActivated(i.row()); });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &now, const QModelIndex &before) {
                if (now.row() != before.row())
                    emit currentRowChanged(now.row());
            });
    connect(header_, &QHeaderView::sectionMoved, this,
            [this](int logical, int from, int to) { emit columnMoved(logical, from, to); });
    connect(header_, &QHeaderView::sortIndicatorChanged, this, [this](int logical, Qt::SortOrder order) {
        scrollToTop();
        fitColumns(); // the sorted caption makes room for its mark
        emit sortChanged(logical, order);
    });
    orderRelease_ = new QTimer(this);
    orderRelease_->setSingleShot(true);
    connect(orderRelease_, &QTimer::timeout, this, [this] { releaseOrder(); });
    setGridPalette(palette_);
}

void GridView::setColumns(std::vector<GridColumn> columns)
{
    std::vector<int> widths;
    for (const GridColumn &c : columns)
        widths.push_back(c.width);
    model_->setColumns(std::move(columns));
    wholeWidths_.clear();
    for (size_t i = 0; i < widths.size(); ++i)
        if (widths[i] > 0)
            setColumnWidth(static_cast<int>(i), widths[i]);
}

void GridView::setGridPalette(const GridPalette &palette)
{
    palette_ = palette;
    header_->setGridPalette(palette);
    delegate_->setGridPalette(palette);
    applyPalette();
    viewport()->update();
}

void GridView::applyPalette()
{
    // Each part by name: under a parent's style sheet the parts keep palettes of their own.
    for (QWidget *w : {static_cast<QWidget *>(this), viewport()}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, palette_.background);
        p.setColor(QPalette::Window, palette_.background);
        p.setColor(QPalette::Text, palette_.text);
        w->setPalette(p);
    }
    for (QWidget *bar : {static_cast<QWidget *>(horizontalScrollBar()), static_cast<QWidget *>(verticalScrollBar())})
        paletteScrollBar(bar, palette_.background, palette_.gridLine, palette_.text);
}

void paletteScrollBar(QWidget *bar, const QColor &background, const QColor &handle, const QColor &arrows)
{
    QPalette p = bar->palette();
    p.setColor(QPalette::Base, background);
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::Text, arrows);
    p.setColor(QPalette::Button, handle);
    p.setColor(QPalette::WindowText, arrows);
    p.setColor(QPalette::ButtonText, arrows);
    bar->setPalette(p);
}

SteadyScrollBar::SteadyScrollBar(Qt::Orientation orientation, QWidget *parent) : QScrollBar(orientation, parent) {}

SteadyScrollBar::Look SteadyScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
            value() <= minimum(), value() >= maximum(), minimum() < maximum()};
}

void SteadyScrollBar::sliderChange(SliderChange change)
{
    if (painted_ && *painted_ == look())
        return; // the same pixels: a repaint would only fill them again
    QScrollBar::sliderChange(change);
}

void SteadyScrollBar::paintEvent(QPaintEvent *event)
{
    QScrollBar::paintEvent(event);
    // Only a whole paint says what the bar shows; after a part, the next change repaints.
    painted_.reset();
    if (event->rect().contains(rect()))
        painted_ = look();
}

void GridView::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        wholeWidths_.clear();
    // A style sheet set on a parent repolishes the grid and its parts, and each polish puts back the
    // palette a part had at the polish before, an earlier theme's: the colours go on again once the
    // repolish is over.
    if (event->type() == QEvent::StyleChange && !repaletteQueued_) {
        repaletteQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                repaletteQueued_ = false;
                applyPalette();
            },
            Qt::QueuedConnection);
    }
}

void GridView::setRowHeight(int px)
{
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(px);
}

void GridView::setHeaderHeight(int px)
{
    header_->setFixedHeight(px);
}

void GridView::publish(GridTablePtr table)
{
    VT_ASSERT_GUI_THREAD();
    const std::string current = currentKey();
    model_->setTable(std::move(table));
    wholeWidths_.clear();
    followCurrentRow(current);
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
        if (columns > 1)
            for (int r : groups)
                setSpan(r, 0, 1, columns);
        spannedRows_ = std::move(groups);
        spannedColumns_ = columns;
        spannedRowCount_ = rows;
    }
    fitColumns();
}

std::vector<int> GridColumnNeeds(const std::vector<GridColumn> &columns, const GridTable *table,
                                 const QFontMetrics &cells, const QFontMetrics &header, int sortedColumn)
{
    const size_t n = columns.size();
    std::vector<int> need(n, 0);
    for (size_t c = 0; c < n; ++c) {
        // The header centres its caption in the section less 2 pixels a side; the sort mark takes
        // the right 20 pixels, so a sorted caption keeps 20 on both sides.
        need[c] = header.horizontalAdvance(columns[c].caption) + (int(c) == sortedColumn ? 44 : 8);
        if (!table)
            continue;
        const GridCellKind kind = columns[c].kind;
        if (kind == GridCellKind::RowNumber) {
            // Drawn 5 pixels in from the left.
            need[c] = std::max(need[c], cells.horizontalAdvance(QString::number(table->rows.size())) + 9);
            continue;
        }
        if (kind != GridCellKind::Text && kind != GridCellKind::Number)
            continue;
        for (const GridRow &row : table->rows) {
            if (row.group || c >= row.cells.size() || row.cells[c].text.isEmpty())
                continue;
            const QString &text = row.cells[c].text;
            const int w = cells.horizontalAdvance(kind == GridCellKind::Number ? withoutSeparators(text) : text);
            need[c] = std::max(need[c], w + 2 * kCellPadding + 2); // a pixel of air a side
        }
    }
    return need;
}

std::vector<int> ShareColumnWidths(const std::vector<int> &needs, int room)
{
    std::vector<int> widths = needs;
    long total = 0;
    for (int w : needs)
        total += w;
    if (needs.empty() || total <= 0 || total >= room)
        return widths;
    // Spare room in proportion to the needs; the last column takes what rounding leaves.
    long given = 0;
    for (size_t c = 0; c + 1 < needs.size(); ++c) {
        widths[c] = int(long(needs[c]) * room / total);
        given += widths[c];
    }
    widths.back() = int(room - given);
    return widths;
}

void GridView::fitColumns()
{
    const auto &columns = model_->columns();
    const GridTablePtr &table = model_->table();
    const int sorted = header_->isSortIndicatorShown() ? model_->sortColumn() : -1;
    const QFontMetrics fm(font()), hfm(header_->font());
    const bool captions = !header_->isHidden();
    if (fitToWidth_) {
        std::vector<int> need = GridColumnNeeds(columns, table.get(), fm, hfm, sorted);
        for (size_t id = 0; id < need.size(); ++id)
            if (isColumnHidden(int(id)))
                need[id] = 0;
        const std::vector<int> widths = ShareColumnWidths(need, viewport()->width());
        for (size_t id = 0; id < widths.size(); ++id)
            if (!isColumnHidden(int(id)) && columnWidth(int(id)) != widths[id])
                setColumnWidth(int(id), widths[id]);
        return;
    }
    // The captions through the shaped-width cache (every publish comes here, and a caption never
    // changes), all in the header's font before the cells in theirs: the cache keeps one font at hand.
    std::vector<int> captionNeed(columns.size(), 0);
    if (captions) {
        const QFont headerFont = header_->font();
        for (size_t id = 0; id < columns.size(); ++id)
            if (!isColumnHidden(int(id)))
                captionNeed[id] = textAdvance(hfm, headerFont, columns[id].caption) + (int(id) == sorted ? 44 : 8);
    }
    // Each column keeps its width unless its caption or a number of it would not fit: most
    // numbers fit by far, and only those that do not are measured.
    for (size_t id = 0; id < columns.size(); ++id) {
        if (isColumnHidden(int(id)))
            continue;
        const int width = columnWidth(static_cast<int>(id));
        int need = captionNeed[id];
        const GridCellKind kind = columns[id].kind;
        if ((kind == GridCellKind::Number || kind == GridCellKind::Text) && table) {
            const int room = width - 2 * kCellPadding;
            int widest = 0;
            for (const GridRow &row : table->rows) {
                if (row.group || id >= row.cells.size())
                    continue;
                const QString &text = row.cells[id].text;
                if (!text.isEmpty() && !textFits(fm, font(), text, room))
                    widest = std::max(widest, textAdvance(fm, font(),
                                                          kind == GridCellKind::Number ? withoutSeparators(text) : text));
            }
            const int textNeed = widest > 0 ? widest + 2 * kCellPadding + 2 : 0;
            // A text grows its column by half its given width at most; a longer one is elided.
            need = std::max(need, kind == GridCellKind::Text && columns[id].width > 0
                                      ? std::min(textNeed, columns[id].width * 3 / 2)
                                      : textNeed);
        }
        if (need > width)
            setColumnWidth(static_cast<int>(id), need);
    }
}

bool GridView::cutColumnShows(int columnId, int width) const
{
    const auto &columns = model_->columns();
    if (columnId < 0 || size_t(columnId) >= columns.size())
        return false;
    if (wholeWidths_.size() != columns.size())
        wholeWidths_.assign(columns.size(), -1);
    int &whole = wholeWidths_[size_t(columnId)];
    if (whole < 0) {
        const GridColumn &col = columns[size_t(columnId)];
        // The header centres its caption in the section less 2 pixels a side.
        whole = header_->isHidden() || col.caption.isEmpty()
                    ? 0
                    : textAdvance(header_->fontMetrics(), header_->font(), col.caption) + 4;
        const GridTablePtr &table = model_->table();
        if (table && (col.kind == GridCellKind::Text || col.kind == GridCellKind::Number)) {
            // A cut cell keeps its padding on the side in view only; a number may drop its separators.
            const QFont f = font();
            const QFontMetrics fm(f);
            for (const GridRow &row : table->rows) {
                if (row.group || size_t(columnId) >= row.cells.size() || row.cells[size_t(columnId)].text.isEmpty())
                    continue;
                const QString &text = row.cells[size_t(columnId)].text;
                whole = std::max(whole, textAdvance(fm, f, col.kind == GridCellKind::Number ? withoutSeparators(text) : text) +
                                            kCellPadding);
            }
        }
    }
    return whole <= width;
}

void GridView::setFitToWidth(bool fit)
{
    fitToWidth_ = fit;
    setHorizontalScrollBarPolicy(fit ? Qt::ScrollBarAsNeeded : horizontalScrollBarPolicy());
    fitColumns();
}

std::string GridView::currentKey() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? model_->rowKey(i.row()) : std::string();
}

void GridView::followCurrentRow(const std::string &key)
{
    if (key.empty())
        return;
    const QModelIndex now = currentIndex();
    if (now.isValid() && model_->rowKey(now.row()) == key)
        return;
    // A reset (other rows) forgets the current row: it is found again by its key, and made current
    // without the scroll to it that a new current row brings.
    const int row = model_->displayRowOfKey(key);
    if (row < 0)
        return;
    const int column = now.isValid() ? now.column() : std::max(0, columnAt(0));
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    selectionModel()->setCurrentIndex(model_->index(row, column),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    setAutoScroll(scrolls);
}

void GridView::pageBy(int direction)
{
    const int rows = model_->rowCount();
    if (rows == 0)
        return;
    const int height = viewport()->height();
    auto wholeInView = [&](int row) {
        const int top = rowViewportPosition(row);
        return row >= 0 && top >= 0 && top + rowHeight(row) <= height;
    };
    // A page: the rows wholly in view (below a row the pixel scroll cuts at the top).
    const auto next = [&](int r) { return rowAt(rowViewportPosition(r) + rowHeight(r)); };
    int first = rowAt(0);
    if (first >= 0 && !wholeInView(first))
        first = next(first);
    int page = 0;
    for (int r = first; r >= 0 && wholeInView(r); r = next(r))
        ++page;
    const QModelIndex current = currentIndex();
    const int column = current.isValid() ? current.column() : std::max(0, columnAt(0));
    const bool onPage = current.isValid() && wholeInView(current.row());
    const int placeOnScreen = onPage ? rowViewportPosition(current.row()) : 0;
    QScrollBar *bar = verticalScrollBar();
    const int before = bar->value();
    // The bar counts rows, or pixels on a grid scrolled by the pixel (rows of one height).
    const int rowsStep = std::max(1, page);
    bar->setValue(before + direction * (verticalScrollMode() == QAbstractItemView::ScrollPerItem
                                            ? rowsStep
                                            : rowsStep * verticalHeader()->defaultSectionSize()));
    int row;
    if (bar->value() == before) {
        // The first or the last page is shown: to its first or last row.
        row = direction > 0 ? rows - 1 : 0;
        while (isRowHidden(row) && row - direction >= 0 && row - direction < rows)
            row -= direction;
    } else {
        row = rowAt(placeOnScreen);
    }
    if (row < 0)
        return;
    selectionModel()->setCurrentIndex(model_->index(row, column),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void GridView::releaseOrder()
{
    orderRelease_->stop();
    if (!model_->orderHeld())
        return;
    const std::string current = currentKey();
    model_->setOrderHeld(false);
    followCurrentRow(current);
}

void GridView::mousePressEvent(QMouseEvent *event)
{
    // Only a left press holds: a right press opens a menu at once, on the row pressed.
    if (event->button() == Qt::LeftButton) {
        orderRelease_->stop();
        model_->setOrderHeld(true);
    }
    QTableView::mousePressEvent(event);
}

void GridView::mouseReleaseEvent(QMouseEvent *event)
{
    QTableView::mouseReleaseEvent(event);
    if (model_->orderHeld())
        orderRelease_->start(QApplication::doubleClickInterval());
}

void GridView::hideEvent(QHideEvent *event)
{
    releaseOrder(); // a press whose release the grid never saw holds nothing
    QTableView::hideEvent(event);
}

bool GridView::viewportEvent(QEvent *event)
{
    const bool done = QTableView::viewportEvent(event);
    // The viewport narrows also when the vertical scroll bar comes, without the grid resizing.
    if (event->type() == QEvent::Resize && fitToWidth_)
        fitColumns();
    return done;
}

void GridView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (dx == 0 && dy == 0)
        return;
    viewport()->update();
    if (dx != 0)
        header_->viewport()->update();
}

void GridView::setCellPainter(GridCellPainter painter)
{
    delegate_->setCellPainter(std::move(painter));
    viewport()->update();
}

void GridView::sortByColumnId(int columnId, Qt::SortOrder order)
{
    sortByColumn(columnId, order);
}

void GridView::moveColumn(int columnId, int toVisual)
{
    header_->moveSection(header_->visualIndex(columnId), toVisual);
}

int GridView::visualIndexOf(int columnId) const
{
    return header_->visualIndex(columnId);
}

std::vector<int> GridView::visualColumnIds() const
{
    std::vector<int> ids;
    for (int v = 0; v < header_->count(); ++v)
        ids.push_back(header_->logicalIndex(v));
    return ids;
}

void GridView::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_PageDown || event->key() == Qt::Key_PageUp) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        pageBy(event->key() == Qt::Key_PageDown ? 1 : -1);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const QModelIndex i = currentIndex();
        if (i.isValid())
            emit rowActivated(i.row());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace vt
