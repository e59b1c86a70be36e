#include "widgets/Gridkit.h"

#include "chart/ChartCanvas.h"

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

namespace {

// What a grid measures in one font: the advance of each ASCII character, and the widths of the
// other texts it has shaped (names in Chinese), which a refresh meets again each second.
struct FontWidths {
    std::array<float, 128> ascii{};
    QHash<QString, int> shaped;
};

// The widths kept for `font`. The font asked last is kept at hand: a refresh measures thousands of
// cells in one font, and naming a font (its key) costs more than measuring a number. GUI thread only.
FontWidths &widthsOf(const QFont &font)
{
    static std::unordered_map<QString, FontWidths> byFont;
    static QFont lastFont;
    static FontWidths *last = nullptr;
    if (!last || !(font == lastFont)) {
        auto [it, added] = byFont.try_emplace(font.key());
        if (added) {
            const QFontMetricsF f(font);
            for (int ch = 0; ch < 128; ++ch)
                it->second.ascii[static_cast<size_t>(ch)] =
                    ch < 32 ? -1.0f : static_cast<float>(f.horizontalAdvance(QChar(ch)));
        }
        lastFont = font;
        last = &it->second;
    }
    return *last;
}

// The width of a text as fm (of `font`) shapes it; a text shaped before is not shaped again.
int textAdvance(const QFontMetrics &fm, const QFont &font, const QString &text)
{
    QHash<QString, int> &shaped = widthsOf(font).shaped;
    if (const auto it = shaped.constFind(text); it != shaped.cend())
        return *it;
    // Bounded: the texts of a few tables, not every number a day of quotes produces.
    if (shaped.size() >= 4096)
        shaped.clear();
    const int w = fm.horizontalAdvance(text);
    shaped.insert(text, w);
    return w;
}

// Whether a cell text fits in `room` pixels. Shaping a text is the costly part of a grid's
// refresh, and most numbers fit by far: an ASCII text is first judged by the sum of its
// characters' advances (rounded up, with a pixel to spare; kerning only narrows), and shaped
// only when that sum does not fit. GUI thread only.
bool textFits(const QFontMetrics &fm, const QFont &font, const QString &text, int room)
{
    const std::array<float, 128> &advances = widthsOf(font).ascii;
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
    if (ascii && std::ceil(sum) + 1 <= room)
        return true;
    return textAdvance(fm, font, text) <= room;
}

// fm.elidedText(text, Qt::ElideRight, room), without shaping a text that is a pixel narrower than
// its room (elidedText gives such a text back whole). GUI thread only.
QString elidedToFit(const QFontMetrics &fm, const QFont &font, const QString &text, int room)
{
    if (textAdvance(fm, font, text) < room && !text.contains(QChar(0x9c)))
        return text;
    return fm.elidedText(text, Qt::ElideRight, std::max(0, room));
}

// A horizontal line from left to right (both included) as a thin pen draws it. On whole pixels and
// without antialiasing it is one filled span: a pen's line is stroked pixel by pixel, which costs
// a cell more than its fill.
void horizontalLine(QPainter *p, int left, int right, int y, const QColor &color)
{
    const QTransform &t = p->deviceTransform();
    if (!p->testRenderHint(QPainter::Antialiasing) && t.type() <= QTransform::TxTranslate &&
        t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy())) {
        p->fillRect(QRect(QPoint(left, y), QPoint(right, y)), color);
        return;
    }
    p->setPen(color);
    p->drawLine(left, y, right, y);
}

// Chart values compare by their bits: a missing value (NaN) is the same as itself.
bool sameCell(const GridCell &a, const GridCell &b)
{
    return a.text == b.text && a.tint == b.tint && a.chartBySign == b.chartBySign && a.chart.size() == b.chart.size() &&
           (a.chart.empty() || std::memcmp(a.chart.data(), b.chart.data(), a.chart.size() * sizeof(float)) == 0);
}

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
    for (const GridColumn &c : model.columns())
        if (c.kind == GridCellKind::Painted && !model.paintedCellsKeyed())
            return false;
    for (size_t r = 0; r < now.size(); ++r)
        if (now[r].key != before.rows[r].key || now[r].group != before.rows[r].group ||
            now[r].cells.size() != before.rows[r].cells.size())
            return false;
    return true;
}

// An elided text worth drawing: the whole text, or some of it before the ellipsis (a lone
// ellipsis says nothing).
bool readable(const QString &shown, const QString &whole)
{
    return !shown.isEmpty() && (shown == whole || shown.size() > 1);
}

// A number as the grid may show it in a narrow cell: whole, or without its thousands separators
// (which loses nothing); never with fewer decimals or a sign dropped.
QString withoutSeparators(const QString &number)
{
    QString t = number;
    t.remove(QLatin1Char(','));
    return t;
}

// The horizontal part of `cell` inside the view's viewport (the whole cell when it is in view).
QRect partInView(const QRect &cell, const QWidget *view)
{
    const auto *area = qobject_cast<const QAbstractScrollArea *>(view);
    if (!area)
        return cell;
    const QRect port = area->viewport()->rect();
    return cell.intersected(QRect(port.left(), cell.top(), port.width(), cell.height()));
}

// Whether a column the scroll edge cuts shows in the `width` pixels of it in view: a grid's column
// only whole (caption and values), another table's when its caption fits.
bool cutColumnShows(const QWidget *view, int column, int width)
{
    if (const auto *grid = qobject_cast<const GridView *>(view))
        return grid->cutColumnShows(column, width);
    const auto *table = qobject_cast<const QTableView *>(view);
    const QHeaderView *header = table ? table->horizontalHeader() : nullptr;
    if (!header || header->isHidden() || !header->model())
        return true;
    const QString caption = header->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    return caption.isEmpty() || textAdvance(header->fontMetrics(), header->font(), caption) <= width - 4;
}

} // namespace

bool SameGridTable(const GridTable &a, const GridTable &b)
{
    if (a.rows.size() != b.rows.size())
        return false;
    for (size_t r = 0; r < a.rows.size(); ++r) {
        const GridRow &x = a.rows[r], &y = b.rows[r];
        if (x.key != y.key || x.group != y.group || x.cells.size() != y.cells.size())
            return false;
        for (size_t c = 0; c < x.cells.size(); ++c)
            if (!sameCell(x.cells[c], y.cells[c]) ||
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
    const QColor &c = tints[static_cast<size_t>(std::clamp(i, 0, kGridTintCount - 1))];
    return c.isValid() ? c : text;
}

// ---- model ----

GridModel::GridModel(QObject *parent) : QAbstractTableModel(parent), table_(std::make_shared<GridTable>()) {}

void GridModel::setColumns(std::vector<GridColumn> columns)
{
    beginResetModel();
    columns_ = std::move(columns);
    if (sortColumn_ >= static_cast<int>(columns_.size()))
        sortColumn_ = -1;
    endResetModel();
}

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
    GridTablePtr before = std::move(table_);
    table_ = std::move(table);
    std::vector<int> order = orderHeld_ && sameKeys(*before, *table_) ? order_ : sortedOrder();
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
    if (!repaintInPlace(*table_, order))
        applyOrder(std::move(order));
}

bool GridModel::repaintInPlace(const GridTable &before, const std::vector<int> &order)
{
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
        for (size_t d = 0; d < order.size(); ++d)
            displayOfSource[static_cast<size_t>(order[d])] = static_cast<int>(d);
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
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
            for (int c = 0; c < columns; ++c) {
                const QModelIndex i = index(row, c);
                emit dataChanged(i, i);
            }
            continue;
        }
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

std::vector<int> GridModel::sortedOrder() const
{
    std::vector<int> order(table_->rows.size());
    std::iota(order.begin(), order.end(), 0);
    if (sortColumn_ < 0)
        return order;
    const GridCellKind kind = columns_[static_cast<size_t>(sortColumn_)].kind;
    const size_t c = static_cast<size_t>(sortColumn_);
    const auto &rows = table_->rows;
    static const GridCell none;
    auto cellOf = [&](int r) -> const GridCell & {
        const auto &cells = rows[static_cast<size_t>(r)].cells;
        return c < cells.size() ? cells[c] : none;
    };
    // Missing numbers sort below every number; painted columns keep the source order.
    auto less = [&](int a, int b) {
        if (kind == GridCellKind::Number) {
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
    sortColumn_ = (columnId >= 0 && columnId < static_cast<int>(columns_.size())) ? columnId : -1;
    sortOrder_ = order;
    applyOrder(sortedOrder());
}

// ---- header ----

GridHeader::GridHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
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
    horizontalLine(painter, rect.left(), rect.right(), rect.top(), palette_.headerLine);
    horizontalLine(painter, rect.left(), rect.right(), rect.bottom(), palette_.headerLine);

    const QString caption = model() ? model()->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString()
                                    : QString();
    // A section the scroll edge cuts shows its caption and mark only in the part in view.
    const QRect seen = rect.intersected(QRect(viewport()->rect().left(), rect.top(), viewport()->width(), rect.height()));
    // A grid's cut column shows its caption only over its values.
    const auto *grid = qobject_cast<const GridView *>(parentWidget());
    const bool edgeHides = seen != rect && grid && !grid->cutColumnShows(logicalIndex, seen.width());
    const QRect box(rect.right() + 1 - 20, rect.top(), 20, rect.height());
    const bool marked =
        !edgeHides && isSortIndicatorShown() && sortIndicatorSection() == logicalIndex && seen.contains(box);
    QRect textRect = seen.adjusted(2, 0, -2, 0);
    const QFontMetrics fm = painter->fontMetrics();
    const int captionWidth = textAdvance(fm, painter->font(), caption);
    // The sort mark takes the right 20 pixels; a caption that would reach them is centred in what is left.
    if (marked && (textRect.width() + captionWidth) / 2 > textRect.width() - 20)
        textRect.setRight(rect.right() - 20);
    painter->setPen(palette_.headerText);
    // A caption the scroll edge cuts shows whole or not at all; a narrow section elides it.
    const QString shown = edgeHides || (seen != rect && captionWidth > textRect.width())
                              ? QString()
                              : elidedToFit(fm, painter->font(), caption, textRect.width());
    if (readable(shown, caption))
        drawChartText(painter, textRect, Qt::AlignCenter, shown, caption);

    if (marked) {
        const bool up = sortIndicatorOrder() == Qt::AscendingOrder;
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
        if (x - left > grip && right - x > grip)
            pressed_ = section;
    }
    QHeaderView::mousePressEvent(event);
    viewport()->update();
}

void GridHeader::mouseReleaseEvent(QMouseEvent *event)
{
    pressed_ = -1;
    QHeaderView::mouseReleaseEvent(event);
    viewport()->update();
}

// ---- painting ----

std::vector<QPoint> MiniChartPoints(const QRect &rect, const std::vector<float> &values)
{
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
        double part = spread > 0 ? (static_cast<double>(values[k]) - min) / spread : 0.5;
        if (!std::isfinite(part))
            part = 0.5;
        const double x = left + static_cast<double>(k) * step;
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
        painter.setPen(values[i] >= 0 ? upPen : downPen);
        painter.drawLine(points[i], points[i + 1]);
    }
    painter.restore();
}

GridDelegate::GridDelegate(const GridModel *model, QObject *parent) : QStyledItemDelegate(parent), model_(model) {}

void GridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto &columns = model_->columns();
    if (index.column() >= static_cast<int>(columns.size()))
        return;
    const GridColumn &col = columns[static_cast<size_t>(index.column())];
    const QRect r = option.rect;
    const GridCell *c = model_->cell(index.row(), index.column());
    const GridRow *gridRow = model_->row(index.row());
    // The pen is all a cell changes of the painter (a view's cell painter gets a state of its own):
    // given back as it came, without saving and restoring the whole state for each cell.
    const QPen pen = painter->pen();
    if (gridRow && gridRow->group) {
        // A group caption across the row (the view spans it over every column).
        painter->fillRect(r, palette_.paintedBackground);
        painter->setPen(palette_.tint(c ? c->tint : GridTint::Content));
        const QRect seen = partInView(r, option.widget).adjusted(6, 0, -4, 0);
        const QString caption = gridRow->cells.empty() ? QString() : gridRow->cells.front().text;
        const QString shown = elidedToFit(option.fontMetrics, option.font, caption, seen.width());
        if (readable(shown, caption))
            drawChartText(painter, seen, Qt::AlignLeft | Qt::AlignVCenter, shown, caption);
        horizontalLine(painter, r.left(), r.right(), r.bottom(), palette_.gridLine);
        painter->setPen(pen);
        return;
    }
    switch (col.kind) {
    case GridCellKind::Painted:
        if (cellPainter_ && gridRow) {
            painter->save();
            // Nothing of a cell's own drawing falls on its neighbours: a line on its edge (a pen a
            // pixel wide covers a pixel and a half of a screen scaled by 1.5) would show beside it
            // after a whole paint and be gone after the neighbour alone was repainted.
            painter->setClipRect(r, Qt::IntersectClip);
            cellPainter_(*painter, r, *gridRow, index.column(), index.row());
            painter->restore();
        } else {
            painter->fillRect(r, palette_.paintedBackground);
        }
        break;
    case GridCellKind::RowNumber: {
        painter->fillRect(r, palette_.paintedBackground);
        painter->setPen(c ? palette_.tint(c->tint) : palette_.text);
        const QString number = QString::number(index.row() + 1);
        const QRect at = r.adjusted(5, 9, 0, 0);
        const QRect seen = partInView(at, option.widget);
        if (seen.left() == at.left() && textAdvance(option.fontMetrics, option.font, number) <= seen.width())
            drawChartText(painter, at, Qt::AlignLeft | Qt::AlignTop, number);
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
        const bool selected = (option.state & QStyle::State_Selected) && palette_.selection.isValid();
        painter->fillRect(r, selected ? palette_.selection : palette_.background);
        if (c && c->hasValue()) {
            // The text goes in the part of the cell in view: a cell the scroll edge cuts shows its
            // text there when it fits, so the edge never cuts a number into another number.
            const QRect seen = partInView(r, option.widget);
            const QRect t(seen.left() + (seen.left() == r.left() ? kCellPadding : 0), r.top(),
                          seen.width() - (seen.left() == r.left() ? kCellPadding : 0) -
                              (seen.right() == r.right() ? kCellPadding : 0),
                          r.height());
            painter->setPen(palette_.tint(c->tint));
            const QFontMetrics &fm = option.fontMetrics;
            QString shown = c->text;
            bool elided = false;
            if (!textFits(fm, option.font, shown, t.width())) {
                // A number shows whole, or without its separators (its column is sized for that
                // when published), else not at all; a text is elided.
                if (col.kind == GridCellKind::Number) {
                    shown = withoutSeparators(shown);
                    if (shown == c->text || !textFits(fm, option.font, shown, t.width()))
                        shown.clear();
                } else if (seen != r) {
                    shown.clear(); // the scroll edge cuts it: whole or not at all
                } else {
                    shown = fm.elidedText(c->text, Qt::ElideRight, std::max(0, t.width()));
                    elided = true;
                    if (!readable(shown, c->text))
                        shown.clear();
                }
            }
            if (seen != r && !cutColumnShows(option.widget, index.column(), seen.width()))
                shown.clear();
            if (!shown.isEmpty())
                drawChartText(painter, t, static_cast<int>(col.align), shown, elided ? c->text : QString());
        }
        break;
    }
    }
    // Horizontal grid lines only.
    horizontalLine(painter, r.left(), r.right(), r.bottom(), palette_.gridLine);
    painter->setPen(pen);
}

// ---- view ----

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

    connect(this, &QTableView::clicked, this,
            [this](const QModelIndex &i) { emit rowClicked(i.row(), i.column()); });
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
                    widest = std::max(widest, textAdvance(fm, font(), kind == GridCellKind::Number
                                                                          ? withoutSeparators(text)
                                                                          : text));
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
