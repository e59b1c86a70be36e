// The shared grid: numeric sort, columns by identity, one-step publish, painting, keyboard.
#include "tests/support/CaseName.h"
#include "tests/support/Paints.h"
#include "tests/support/PanelPixels.h"
#include "chart/TextRecorder.h"
#include "tests/support/Legibility.h"
#include "tests/support/ScrolledGrid.h"
#include "widgets/GridView.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <set>

using namespace vt;

namespace {

enum Col { kNo, kCode, kPrice, kChart, kCount };

std::vector<GridColumn> columns()
{
    return {{"", 32, GridCellKind::RowNumber, Qt::AlignLeft},
            {"代码", 69, GridCellKind::Text, Qt::AlignLeft | Qt::AlignVCenter},
            {"最新", 80, GridCellKind::Number},
            {"迷你图", 157, GridCellKind::MiniChart}};
}

GridTablePtr table(const std::vector<std::pair<std::string, double>> &rows)
{
    auto t = std::make_shared<GridTable>();
    for (const auto &[code, price] : rows) {
        GridRow r;
        r.key = code;
        r.cells.resize(kCount);
        r.cells[kNo].tint = GridTint::Line1;
        r.cells[kCode] = GridCell::Text(QString::fromStdString(code));
        if (!std::isnan(price))
            r.cells[kPrice] = GridCell::Number(price, QString::number(price), price < 0 ? GridTint::Down : GridTint::Up);
        r.cells[kChart].chart = {1.f, 3.f, 2.f, static_cast<float>(price)};
        t->rows.push_back(std::move(r));
    }
    return t;
}

std::vector<std::string> keys(const GridModel &m)
{
    std::vector<std::string> k;
    for (int r = 0; r < m.rowCount(); ++r)
        k.push_back(m.rowKey(r));
    return k;
}

struct GridFixture : ::testing::Test {
    GridView view;
    void SetUp() override
    {
        view.setColumns(columns());
        view.setRowHeight(36);
        view.setHeaderHeight(26);
        view.resize(400, 300);
        view.publish(table({{"a", 10}, {"b", 9}, {"c", 100}, {"d", NAN}, {"e", -5}}));
    }
};

} // namespace

TEST_F(GridFixture, SortsNumbersByValueAndTextByText)
{
    struct Case {
        const char *name;
        int column;
        Qt::SortOrder order;
        std::vector<std::string> expect;
    } cases[] = {
        {"numbers ascending, missing lowest", kPrice, Qt::AscendingOrder, {"d", "e", "b", "a", "c"}},
        {"numbers descending", kPrice, Qt::DescendingOrder, {"c", "a", "b", "e", "d"}},
        {"text descending", kCode, Qt::DescendingOrder, {"e", "d", "c", "b", "a"}},
        {"painted column keeps source order", kChart, Qt::AscendingOrder, {"a", "b", "c", "d", "e"}},
    };
    for (const Case &c : cases) {
        view.sortByColumnId(c.column, c.order);
        EXPECT_EQ(keys(*view.gridModel()), c.expect) << c.name;
        // Row numbers run 1, 2, 3 ... from the top whatever the sort.
        EXPECT_EQ(view.gridModel()->data(view.gridModel()->index(0, kNo), Qt::DisplayRole).toString(), "1") << c.name;
    }
}

TEST(GridSameTable, SameOnlyWhenEveryRowAndCellShowsTheSame)
{
    const GridTablePtr base = table({{"a", 10}, {"b", NAN}, {"c", -5}});
    EXPECT_TRUE(SameGridTable(*base, *table({{"a", 10}, {"b", NAN}, {"c", -5}}))) << "a missing number is itself";
    struct Case {
        const char *what;
        std::function<void(GridTable &)> change;
    };
    const Case cases[] = {
        {"a row fewer", [](GridTable &t) { t.rows.pop_back(); }},
        {"another key", [](GridTable &t) { t.rows[1].key = "x"; }},
        {"a group row", [](GridTable &t) { t.rows[1].group = true; }},
        {"a text", [](GridTable &t) { t.rows[0].cells[kPrice].text = QStringLiteral("11"); }},
        {"a tint", [](GridTable &t) { t.rows[0].cells[kPrice].tint = GridTint::Down; }},
        // The sort key alone moves a row in a sorted grid though its text reads the same.
        {"a sort key", [](GridTable &t) { t.rows[0].cells[kPrice].number = 10.004; }},
        {"a chart point", [](GridTable &t) { t.rows[2].cells[kChart].chart.back() = 7.f; }},
        {"a cell fewer", [](GridTable &t) { t.rows[2].cells.pop_back(); }},
    };
    for (const Case &c : cases) {
        GridTable changed = *base;
        c.change(changed);
        EXPECT_FALSE(SameGridTable(*base, changed)) << c.what;
    }
}

TEST_F(GridFixture, PublishKeepsSelectionOnItsRowAndResetsForAnotherShape)
{
    view.sortByColumnId(kPrice, Qt::AscendingOrder);
    view.selectRow(view.gridModel()->displayRowOfKey("b"));
    QSignalSpy resets(view.gridModel(), &QAbstractItemModel::modelReset);
    QSignalSpy layouts(view.gridModel(), &QAbstractItemModel::layoutChanged);
    // b rises to the top of the price order.
    view.publish(table({{"a", 10}, {"b", 500}, {"c", 100}, {"d", NAN}, {"e", -5}}));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(layouts.count(), 0) << "the same rows in another order are repainted where they moved";
    EXPECT_EQ(keys(*view.gridModel()), (std::vector<std::string>{"d", "e", "a", "c", "b"}));
    EXPECT_EQ(view.rowKey(view.currentIndex().row()), "b");
    const QModelIndexList selected = view.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(view.rowKey(selected.front().row()), "b");
    // Other rows (another key in a place) take one layout change; another row count a reset.
    view.publish(table({{"a", 10}, {"x", 500}, {"c", 100}, {"d", NAN}, {"e", -5}}));
    EXPECT_EQ(layouts.count(), 1);
    view.publish(table({{"x", 1}}));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(view.gridModel()->rowCount(), 1);
}

TEST_F(GridFixture, PublishOfTheSameRowsInPlaceRepaintsOnlyTheChangedCells)
{
    view.sortByColumnId(kPrice, Qt::AscendingOrder); // d e b a c
    QSignalSpy layouts(view.gridModel(), &QAbstractItemModel::layoutChanged);
    QSignalSpy changed(view.gridModel(), &QAbstractItemModel::dataChanged);
    // a moves from 10 to 11 and keeps its place between b (9) and c (100).
    view.publish(table({{"a", 11}, {"b", 9}, {"c", 100}, {"d", NAN}, {"e", -5}}));
    EXPECT_EQ(layouts.count(), 0) << "nothing moved: no whole-grid layout change";
    ASSERT_EQ(changed.count(), 2) << "its price and its mini chart, nothing else";
    const int row = view.gridModel()->displayRowOfKey("a");
    std::vector<int> columnsChanged;
    for (const QList<QVariant> &signal : changed) {
        const auto from = signal.at(0).value<QModelIndex>(), to = signal.at(1).value<QModelIndex>();
        EXPECT_EQ(from, to) << "one cell at a time";
        EXPECT_EQ(from.row(), row);
        columnsChanged.push_back(from.column());
    }
    EXPECT_EQ(columnsChanged, (std::vector<int>{kPrice, kChart}));
    EXPECT_EQ(view.gridModel()->data(view.gridModel()->index(row, kPrice), Qt::DisplayRole).toString(), "11");

    // The same values again change nothing; a row that overtakes another moves by a layout change.
    changed.clear();
    view.publish(table({{"a", 11}, {"b", 9}, {"c", 100}, {"d", NAN}, {"e", -5}}));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(layouts.count(), 0);
    // b overtakes a: the two places they swap are repainted whole, the other rows not at all.
    view.show();
    QApplication::processEvents();
    vttest::PaintWatch watch;
    view.viewport()->installEventFilter(&watch);
    view.publish(table({{"a", 11}, {"b", 90}, {"c", 100}, {"d", NAN}, {"e", -5}}));
    EXPECT_EQ(layouts.count(), 0);
    EXPECT_EQ(keys(*view.gridModel()), (std::vector<std::string>{"d", "e", "a", "b", "c"}));
    std::set<int> rowsChanged;
    for (const QList<QVariant> &signal : changed)
        rowsChanged.insert(signal.at(0).value<QModelIndex>().row());
    EXPECT_EQ(rowsChanged, (std::set<int>{2, 3}));
    EXPECT_EQ(changed.count(), 2 * kCount);
    QApplication::processEvents();
    EXPECT_GE(watch.n, 1);
    const QRect moved =
        view.visualRect(view.gridModel()->index(2, 0)).united(view.visualRect(view.gridModel()->index(3, kCount - 1)));
    EXPECT_TRUE(QRegion(moved).contains(watch.region.boundingRect()))
        << "repainted beyond the two rows that swapped places";
    // What is on screen is the whole grid drawn anew.
    const auto onScreen = [&] { return view.screen()->grabWindow(view.winId()).toImage(); };
    const QImage stepped = onScreen();
    view.viewport()->repaint();
    EXPECT_EQ(stepped, onScreen());
}

// A grouped grid whose painted cells carry their drawing's keys: a publish of the same rows
// repaints only the painted cell whose key changed, and leaves the group spans as they are.
TEST(GridPainted, KeyedPaintedCellsRepaintAlone)
{
    GridView view;
    view.setColumns({{"名称", 60, GridCellKind::Painted}, {"迷你图", 80, GridCellKind::Painted}});
    view.gridModel()->setPaintedCellsKeyed(true);
    const auto grouped = [](float last) {
        auto t = std::make_shared<GridTable>();
        for (const char *key : {"\x01"
                                "sc",
                                "rb", "hc",
                                "\x01"
                                "dc",
                                "m"}) {
            GridRow r;
            r.key = key;
            r.group = key[0] == '\x01';
            r.cells.resize(2);
            r.cells[0] = GridCell::Text(QString::fromLatin1(key));
            r.cells[1].chart = {1.f, 2.f, r.key == "hc" ? last : 3.f};
            t->rows.push_back(std::move(r));
        }
        return t;
    };
    view.publish(grouped(3));
    EXPECT_EQ(view.columnSpan(0, 0), 2);
    EXPECT_EQ(view.columnSpan(3, 0), 2);
    QSignalSpy layouts(view.gridModel(), &QAbstractItemModel::layoutChanged);
    QSignalSpy changed(view.gridModel(), &QAbstractItemModel::dataChanged);
    view.publish(grouped(4));
    EXPECT_EQ(layouts.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>(), view.gridModel()->index(2, 1));
    EXPECT_EQ(view.columnSpan(3, 0), 2) << "the group rows keep their spans";

    // Unkeyed, the painter may read more than the cells: the whole grid is laid out again.
    view.gridModel()->setPaintedCellsKeyed(false);
    view.publish(grouped(5));
    EXPECT_EQ(layouts.count(), 1);
}

TEST_F(GridFixture, MovedColumnKeepsItsValuesClicksAndSort)
{
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSignalSpy moved(&view, &GridView::columnMoved);
    view.moveColumn(kPrice, 0);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.at(0).at(0).toInt(), kPrice);
    EXPECT_EQ(view.visualColumnIds(), (std::vector<int>{kPrice, kNo, kCode, kChart}));
    EXPECT_EQ(view.gridModel()->data(view.gridModel()->index(0, kPrice), Qt::DisplayRole).toString(), "10");

    // A click on the leftmost place reaches the price column by its identity.
    QSignalSpy clicks(&view, &GridView::rowClicked);
    const QPoint at(view.columnViewportPosition(kPrice) + 5, view.rowViewportPosition(1) + 5);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toInt(), 1);
    EXPECT_EQ(clicks.at(0).at(1).toInt(), kPrice);

    // A header click on the moved column sorts by it and scrolls back to the top.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    QSignalSpy sorts(&view, &GridView::sortChanged);
    QHeaderView *h = view.horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(kPrice) + 30, 10));
    ASSERT_EQ(sorts.count(), 1);
    EXPECT_EQ(sorts.at(0).at(0).toInt(), kPrice);
    EXPECT_EQ(view.gridModel()->sortColumn(), kPrice);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    EXPECT_EQ(view.rowKey(0), "d");
}

// A live sort moves rows while the user aims at them: a click and a double click act on the row
// under the mouse when the button went down, whatever a publish moved there before the release
// (or between the two clicks); once a double click can no longer come, the rows sort again and
// the row picked stays the current one.
TEST_F(GridFixture, ClickActsOnTheRowPressedWhileALiveSortMovesRows)
{
    view.sortByColumnId(kPrice, Qt::DescendingOrder); // c a b e d
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSignalSpy clicks(&view, &GridView::rowClicked);
    QSignalSpy activations(&view, &GridView::rowActivated);
    const QPoint at(view.columnViewportPosition(kCode) + 5, view.rowViewportPosition(1) + 5);
    ASSERT_EQ(view.rowKey(1), "a");
    // b jumps to the top between press and release, then e between the two clicks of a double click.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at);
    view.publish(table({{"a", 10}, {"b", 900}, {"c", 100}, {"d", NAN}, {"e", -5}}));
    EXPECT_EQ(view.rowKey(1), "a") << "the rows hold still while the button is down";
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(view.rowKey(clicks.at(0).at(0).toInt()), "a");
    view.publish(table({{"a", 10}, {"b", 900}, {"c", 100}, {"d", NAN}, {"e", 9000}}));
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(activations.count(), 1);
    EXPECT_EQ(view.rowKey(activations.at(0).at(0).toInt()), "a");
    // The hold ends a double-click interval after the last release: the order is the sort's again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.gridModel()->orderHeld(); }, QApplication::doubleClickInterval() + 2000));
    EXPECT_EQ(keys(*view.gridModel()), (std::vector<std::string>{"e", "b", "c", "a", "d"}));
    EXPECT_EQ(view.rowKey(view.currentIndex().row()), "a");
    // A right press holds nothing (its menu acts at once).
    QTest::mousePress(view.viewport(), Qt::RightButton, {}, at);
    EXPECT_FALSE(view.gridModel()->orderHeld());
    QTest::mouseRelease(view.viewport(), Qt::RightButton, {}, at);
}

namespace {
// A table of `count` rows k0, k1, ... priced by their number, but for the rows `moved` gives a price
// of their own: a live ranking's next table.
GridTablePtr ranked(int count, const std::vector<std::pair<std::string, double>> &moved = {})
{
    std::vector<std::pair<std::string, double>> rows;
    for (int i = 0; i < count; ++i) {
        const std::string key = "k" + std::to_string(i);
        double price = double(i);
        for (const auto &[k, p] : moved)
            if (k == key)
                price = p;
        rows.emplace_back(key, price);
    }
    return table(rows);
}

// A grid sorted by price, ten rows wholly in view.
void rankedGrid(GridView &view, int count)
{
    view.setColumns(columns());
    view.setRowHeight(36);
    view.setHeaderHeight(26);
    view.resize(400, 26 + 10 * 36);
    view.publish(ranked(count));
    view.sortByColumnId(kPrice, Qt::AscendingOrder);
    view.show();
}
} // namespace

// The current row follows its contract through re-sorts and resets, wherever the ranking puts it,
// while the rows in view stay in view: only the trader scrolls the grid.
TEST(GridCurrentRow, FollowsItsKeyWhileTheRowsInViewStay)
{
    GridView view;
    rankedGrid(view, 30);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.verticalScrollBar()->setValue(3);
    view.selectRow(5);
    ASSERT_EQ(view.rowKey(view.currentIndex().row()), "k5");
    const struct {
        const char *name;
        int count;
        double price; // k5's new price
        int row;      // where k5 then stands
    } steps[] = {
        {"re-sorted to the bottom", 30, 1000, 29},
        {"re-sorted back to the top", 30, -1, 0},
        {"another row count (a reset)", 31, 1000, 30},
        {"back into the rows in view", 31, 6.5, 6},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.name);
        view.publish(ranked(s.count, {{"k5", s.price}}));
        QApplication::processEvents();
        ASSERT_TRUE(view.currentIndex().isValid());
        EXPECT_EQ(view.currentIndex().row(), s.row);
        EXPECT_EQ(view.rowKey(view.currentIndex().row()), "k5");
        EXPECT_TRUE(view.selectionModel()->isRowSelected(s.row, {}));
        EXPECT_EQ(view.verticalScrollBar()->value(), 3) << "the rows in view stay";
    }
}

// PageDown and PageUp go one page from the page shown, also after the ranking has moved the
// current row elsewhere: the current row keeps its place on screen, or takes the new page's first
// row when it was not on the page shown; on the last and the first page, the last and first row.
TEST(GridCurrentRow, PageKeysGoAPageFromThePageShownWhileTheRowsReRank)
{
    GridView view;
    rankedGrid(view, 60);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setFocus();
    view.verticalScrollBar()->setValue(20);
    view.selectRow(24);
    const struct {
        const char *name;
        std::function<void()> act;
        int top;     // the first row in view
        int current; // the current row
    } steps[] = {
        {"the ranking moves the current row below",
         [&] {
             view.publish(ranked(60, {{"k24", 1000}}));
         },
         20, 59},
        {"PageDown", [&] { QTest::keyClick(&view, Qt::Key_PageDown); }, 30, 30},
        {"PageDown again", [&] { QTest::keyClick(&view, Qt::Key_PageDown); }, 40, 40},
        {"PageUp after two PageDowns", [&] { QTest::keyClick(&view, Qt::Key_PageUp); }, 30, 30},
        {"the ranking moves the current row above",
         [&] {
             view.publish(ranked(60, {{"k24", 1000}, {"k31", -1}}));
         },
         30, 0},
        {"PageUp", [&] { QTest::keyClick(&view, Qt::Key_PageUp); }, 20, 20},
        {"Ctrl+End", [&] { QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier); }, 50, 59},
        {"PageDown on the last page", [&] { QTest::keyClick(&view, Qt::Key_PageDown); }, 50, 59},
        {"PageUp from its last row", [&] { QTest::keyClick(&view, Qt::Key_PageUp); }, 40, 49},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        QApplication::processEvents();
        EXPECT_EQ(view.rowAt(0), s.top);
        EXPECT_EQ(view.currentIndex().row(), s.current);
    }
}

// A column the scroll edge cuts: its texts and caption are drawn in the part in view when they fit
// there, else not at all; the edge never cuts 1.54 into 1.5.
TEST(GridScrollEdge, CutColumnsShowWholeTextsOrNone)
{
    GridView view;
    view.setColumns(columns());
    view.setRowHeight(36);
    view.setHeaderHeight(26);
    auto t = std::const_pointer_cast<GridTable>(table({{"a", 1.54}, {"b", -12345.5}}));
    view.publish(t);
    const int priceLeft = view.columnViewportPosition(kPrice);
    const struct {
        const char *name;
        int visible; // pixels of the price column in view
    } rows[] = {
        {"most of the column", 60}, {"room for 1.54 only", 34}, {"room for 1.54 but not its caption", 26}, {"a sliver", 6}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        view.resize(priceLeft + r.visible, 150);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        ASSERT_LT(view.viewport()->width(), priceLeft + view.columnWidth(kPrice)) << "the price column is cut";
        vttest::expectLegible(&view);
        const int edge = view.viewport()->mapTo(&view, QPoint(view.viewport()->width(), 0)).x();
        // A value of the cut column shows only under its caption: "8.33" under no header reads as
        // a value of the column beside it.
        const QString caption = view.gridModel()->headerData(kPrice, Qt::Horizontal, Qt::DisplayRole).toString();
        bool captioned = false, valued = false;
        for (const vt::DrawnText &d : vt::TextLayoutRecorder::texts()) {
            const QRect at(d.owner->mapTo(&view, d.rect.topLeft()), d.rect.size());
            if (at.left() < view.viewport()->mapTo(&view, QPoint(priceLeft, 0)).x())
                continue;
            captioned = captioned || d.text == caption;
            valued = valued || d.text != caption;
        }
        EXPECT_TRUE(!valued || captioned) << "values of the cut column without its caption";
        // Nor a caption over empty cells, nor the one short value that fits among others that do not:
        // the cut column shows whole (caption and every value) or not at all.
        int drawnValues = 0;
        for (const vt::DrawnText &d : vt::TextLayoutRecorder::texts()) {
            const QRect at(d.owner->mapTo(&view, d.rect.topLeft()), d.rect.size());
            if (at.left() >= view.viewport()->mapTo(&view, QPoint(priceLeft, 0)).x() && d.text != caption)
                ++drawnValues;
        }
        EXPECT_TRUE((!captioned && drawnValues == 0) || (captioned && drawnValues == int(t->rows.size())))
            << (captioned ? "captioned" : "no caption") << " with " << drawnValues << " of " << t->rows.size() << " values";
        for (const vt::DrawnText &d : vt::TextLayoutRecorder::texts()) {
            const QRect at(d.owner->mapTo(&view, d.rect.topLeft()), d.rect.size());
            EXPECT_LE(at.right(), edge) << d.text.toStdString() << " reaches past the edge";
            EXPECT_NE(d.text, QStringLiteral("1.5")) << "a shortened number";
            EXPECT_FALSE(d.elided) << d.text.toStdString() << ": the edge shows texts whole or not at all";
        }
    }
}

TEST_F(GridFixture, KeyboardMovesAndEnterActivates)
{
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setFocus();
    view.setCurrentIndex(view.gridModel()->index(0, kCode));
    QSignalSpy current(&view, &GridView::currentRowChanged);
    QSignalSpy activated(&view, &GridView::rowActivated);
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(view.currentIndex().row(), 1);
    QTest::keyClick(&view, Qt::Key_PageDown);
    EXPECT_GT(view.currentIndex().row(), 1);
    QTest::keyClick(&view, Qt::Key_PageUp);
    EXPECT_EQ(view.currentIndex().row(), 0);
    EXPECT_GE(current.count(), 3);
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0).toInt(), 0);
}

TEST(GridMiniChart, PointsFollowThePlotRules)
{
    std::vector<float> v(180);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<float>(i % 37);
    const QRect cell(0, 0, 157, 36);
    const auto pts = MiniChartPoints(cell, v);
    ASSERT_EQ(pts.size(), 180u);
    int lo = 1000, hi = -1;
    for (const QPoint &p : pts) {
        lo = std::min(lo, p.y());
        hi = std::max(hi, p.y());
    }
    EXPECT_EQ(hi, 36 - 4); // lowest value on the line 4 pixels above the bottom
    EXPECT_EQ(lo, 4);      // highest 4 pixels below the top
    EXPECT_EQ(pts.back().x(), static_cast<int>(179 * (147.0 / 180)));

    EXPECT_TRUE(MiniChartPoints(cell, {5.f}).empty());
    EXPECT_TRUE(MiniChartPoints(cell, {}).empty());
    // A zero spread draws a flat line instead of dividing by zero.
    const auto flat = MiniChartPoints(cell, {2.f, 2.f, 2.f});
    ASSERT_EQ(flat.size(), 3u);
    EXPECT_EQ(flat[0].y(), flat[2].y());
    EXPECT_EQ(flat[0].y(), 18);
    // A missing value neither breaks the scale nor leaves the cell.
    const auto gap = MiniChartPoints(cell, {1.f, NAN, 3.f});
    ASSERT_EQ(gap.size(), 3u);
    EXPECT_EQ(gap[0].y(), 32);
    EXPECT_EQ(gap[1].y(), 18);
    EXPECT_EQ(gap[2].y(), 4);
}

TEST(GridMiniChart, SignedChartColoursEachSegmentByItsFirstPoint)
{
    // 300, -200, 500: the first segment starts at a rise, the second at a fall.
    const QRect cell(0, 0, 130, 36);
    const std::vector<float> v{300.f, -200.f, 500.f};
    QImage img(cell.size(), QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    PaintSignedMiniChart(p, cell, v, QColor(255, 0, 0), QColor(0, 255, 0));
    p.end();
    const auto pts = MiniChartPoints(cell, v);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_EQ(pts[1].y(), 36 - 4); // -200 on the bottom margin
    EXPECT_EQ(pts[2].y(), 4);      // 500 on the top margin
    auto mid = [](QPoint a, QPoint b) { return QPoint((a.x() + b.x()) / 2, (a.y() + b.y()) / 2); };
    auto near = [&](QPoint at, QRgb want) {
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (img.rect().contains(at + QPoint(dx, dy)) && img.pixel(at + QPoint(dx, dy)) == want)
                    return true;
        return false;
    };
    EXPECT_TRUE(near(mid(pts[0], pts[1]), qRgb(255, 0, 0)));
    EXPECT_TRUE(near(mid(pts[1], pts[2]), qRgb(0, 255, 0)));
}

TEST_F(GridFixture, PaintsHeaderMarksTintsAndSaves)
{
    GridPalette p;
    p.headerBackground = QColor(10, 10, 10);
    p.headerPressed = QColor(200, 0, 200);
    p.tints[static_cast<size_t>(GridTint::Up)] = QColor(255, 0, 0);
    p.tints[static_cast<size_t>(GridTint::Down)] = QColor(0, 255, 0);
    view.setGridPalette(p);
    view.sortByColumnId(kPrice, Qt::AscendingOrder);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QImage shot = view.grab().toImage();
    QDir().mkpath(VT_BINARY_DIR "/screenshots");
    shot.save(VT_BINARY_DIR "/screenshots/gridkit.png");

    QHeaderView *h = view.horizontalHeader();
    auto countColour = [&](const QImage &img, const QRect &r, const QColor &c) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor p(img.pixel(x, y)); // glyphs are antialiased: near the colour counts
                n += std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < 120;
            }
        return n;
    };
    // The ascending mark sits in the right 20 pixels of the sorted header only.
    const int right = h->sectionViewportPosition(kPrice) + h->sectionSize(kPrice);
    EXPECT_GT(countColour(shot, QRect(right - 20, 0, 20, 26), QColor(255, 0, 0)), 0);
    const int codeRight = h->sectionViewportPosition(kCode) + h->sectionSize(kCode);
    EXPECT_EQ(countColour(shot, QRect(codeRight - 20, 0, 20, 26), QColor(255, 0, 0)), 0);

    // A pressed header is one plain block.
    QTest::mousePress(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(kCode) + 30, 10));
    EXPECT_EQ(view.gridHeader()->pressedSection(), kCode);
    const QImage pressed = h->grab().toImage();
    const QRect sec(h->sectionViewportPosition(kCode), 0, h->sectionSize(kCode), 26);
    EXPECT_EQ(countColour(pressed, sec, QColor(200, 0, 200)), sec.width() * sec.height());
    QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(kCode) + 30, 10));
    EXPECT_EQ(view.gridHeader()->pressedSection(), -1);
}

namespace {

QStyleOptionViewItem cellOption(const GridView &view, const QRect &rect)
{
    QStyleOptionViewItem option;
    option.rect = rect;
    option.font = view.font();
    option.fontMetrics = QFontMetrics(option.font);
    option.widget = &view;
    return option;
}

} // namespace

// The line under a cell is the one a thin pen draws there, in whatever state the painter comes:
// on whole pixels it is filled as one span, which must cover the same pixels.
TEST_F(GridFixture, CellLinesComeOutAsAPenDrawsThem)
{
    struct Stance {
        const char *name;
        std::function<void(QPainter &)> set;
    };
    const Stance stances[] = {
        {"plain", [](QPainter &) {}},
        {"moved and clipped",
         [](QPainter &p) {
             p.translate(3, 2);
             p.setClipRect(QRect(0, 0, 60, 70));
         }},
        {"antialiased", [](QPainter &p) { p.setRenderHint(QPainter::Antialiasing); }},
        {"scaled", [](QPainter &p) { p.scale(1.5, 1.5); }},
        {"moved by half a pixel", [](QPainter &p) { p.translate(0.5, 0.5); }},
    };
    GridPalette palette;
    palette.gridLine = QColor(200, 200, 0);
    view.setGridPalette(palette);
    // d has no price: its price cell is its fill and its line.
    const QModelIndex empty = view.gridModel()->index(view.gridModel()->displayRowOfKey("d"), kPrice);
    const QRect cell(4, 5, 80, 36);
    for (const Stance &stance : stances) {
        QImage drawn(140, 70, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::black);
        QImage expected = drawn;
        {
            QPainter p(&drawn);
            stance.set(p);
            view.itemDelegate()->paint(&p, cellOption(view, cell), empty);
        }
        {
            QPainter p(&expected);
            stance.set(p);
            p.fillRect(cell, palette.background);
            p.setPen(palette.gridLine);
            p.drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
        }
        EXPECT_EQ(drawn, expected) << stance.name;
    }
}

// A caption in a section about as wide as it is elided exactly as Qt elides it: kept whole while
// it fits (to the part of a pixel), shortened from the first width it does not.
TEST(GridHeaderCaption, ElidesAsQtDoesAtEveryWidthAroundTheCaption)
{
    const QString captions[] = {QStringLiteral("成交量"), QStringLiteral("Open interest"),
                                QStringLiteral("最新价 (元)"), QStringLiteral("Bid/Ask")};
    GridView view;
    std::vector<GridColumn> columns;
    for (const QString &caption : captions)
        columns.push_back({caption, 60, GridCellKind::Text});
    view.setColumns(columns);
    view.resize(900, 80);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QWidget *header = view.horizontalHeader()->viewport();
    const QFontMetrics fm(header->font());
    for (int c = 0; c < static_cast<int>(std::size(captions)); ++c) {
        const QString &caption = captions[c];
        const int width = fm.horizontalAdvance(caption);
        for (int room = width - 3; room <= width + 2; ++room) {
            view.setColumnWidth(c, room + 4); // the caption keeps 2 pixels free on either side
            vt::TextLayoutRecorder::start();
            (void)header->grab();
            vt::TextLayoutRecorder::stop();
            QString shown;
            for (const vt::DrawnText &d : vt::TextLayoutRecorder::texts())
                if (d.owner == header && (d.text == caption || d.whole == caption))
                    shown = d.text;
            const QString elided = fm.elidedText(caption, Qt::ElideRight, room);
            EXPECT_EQ(shown, elided.size() > 1 || elided == caption ? elided : QString())
                << caption.toStdString() << " in " << room << " pixels";
        }
    }
}

// A cell hands the painter back as it came (the pen is all it changes; a view's cell painter may
// change anything), in every kind of cell and in a group row.
TEST(GridCellPaint, GivesThePainterBackAsItCame)
{
    GridView view;
    view.setColumns({{"", 32, GridCellKind::RowNumber, Qt::AlignLeft},
                     {"代码", 69, GridCellKind::Text, Qt::AlignLeft | Qt::AlignVCenter},
                     {"最新", 80, GridCellKind::Number},
                     {"迷你图", 100, GridCellKind::MiniChart},
                     {"画", 40, GridCellKind::Painted}});
    view.setCellPainter([](QPainter &p, const QRect &r, const GridRow &, int, int) {
        p.setPen(Qt::magenta);
        p.setBrush(Qt::cyan);
        p.setFont(QFont(QStringLiteral("DejaVu Serif"), 30));
        p.setClipRect(r.adjusted(2, 2, -2, -2));
        p.drawEllipse(r);
    });
    auto t = std::make_shared<GridTable>();
    GridRow quote;
    quote.key = "rb2705";
    quote.cells = {GridCell(), GridCell::Text("rb2705", GridTint::Accent),
                   GridCell::Number(3650.5, "3650.5", GridTint::Up), GridCell(), GridCell()};
    quote.cells[3].chart = {1.f, 3.f, 2.f};
    GridRow group;
    group.key = "group";
    group.group = true;
    group.cells.resize(5);
    group.cells[0] = GridCell::Text(QStringLiteral("黑色系"), GridTint::Line1);
    t->rows = {quote, group};
    view.publish(t);

    QImage image(200, 60, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    const QPen pen(QColor(1, 2, 3), 2);
    p.setPen(pen);
    p.setBrush(Qt::darkRed);
    const QFont font = p.font();
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 5; ++column) {
            const QModelIndex cell = view.gridModel()->index(row, column);
            view.itemDelegate()->paint(&p, cellOption(view, QRect(10, 10, 80, 36)), cell);
            EXPECT_EQ(p.pen(), pen) << "row " << row << ", column " << column;
            EXPECT_EQ(p.brush(), QBrush(Qt::darkRed)) << "row " << row << ", column " << column;
            EXPECT_FALSE(p.hasClipping()) << "row " << row << ", column " << column;
            EXPECT_EQ(p.font(), font) << "row " << row << ", column " << column;
        }
}


namespace {

// Cells and captions that do not fit their column: a text is elided, a number shows a shorter form
// or its column grows, a sort mark never covers its caption; nothing is drawn over or past its cell.
struct FitRow {
    const char *name;
    int priceWidth; // the price column's width
    QString priceCaption;
    QString priceText; // the text of the first row's price cell
    QString codeText;  // the text of the first row's code cell
    bool sorted;       // sorted by the price column
    std::function<void(const GridView &, const std::vector<vt::DrawnText> &)> check;
};

bool drawnStartsWith(const std::vector<vt::DrawnText> &texts, const QString &start)
{
    return std::any_of(texts.begin(), texts.end(), [&](const vt::DrawnText &t) { return t.text.startsWith(start); });
}

const FitRow kFitRows[] = {
    {"a wide number shows a shorter form", 70, "最新", "123,456,789.25", "a", false,
     [](const GridView &v, const std::vector<vt::DrawnText> &texts) {
         EXPECT_FALSE(drawnStartsWith(texts, "123,456,789.25"));
         EXPECT_TRUE(drawnStartsWith(texts, "123456789") || drawnStartsWith(texts, "1.23亿") ||
                     drawnStartsWith(texts, "1.2亿") || drawnStartsWith(texts, "1亿"));
     }},
    {"a number no form of which fits widens its column", 20, "最新", "-17,584.395", "a", false,
     [](const GridView &v, const std::vector<vt::DrawnText> &) { EXPECT_GT(v.columnWidth(kPrice), 20); }},
    {"a long name is elided", 80, "最新", "1", "低硫燃料油主力连续合约", false,
     [](const GridView &, const std::vector<vt::DrawnText> &texts) {
         const bool elided = std::any_of(texts.begin(), texts.end(), [](const vt::DrawnText &t) {
             return t.elided && t.text.startsWith(QStringLiteral("低"));
         });
         EXPECT_TRUE(elided);
     }},
    {"a name a little longer than its column widens it", 80, "最新", "1", "丁二烯橡胶2703", false,
     [](const GridView &v, const std::vector<vt::DrawnText> &texts) {
         EXPECT_TRUE(drawnStartsWith(texts, QStringLiteral("丁二烯橡胶2703")));
         EXPECT_GT(v.columnWidth(kCode), 69);
     }},
    {"a sorted caption clears the sort mark", 70, "持仓量变化", "1", "a", true,
     [](const GridView &, const std::vector<vt::DrawnText> &) {}},
};

class GridFit : public ::testing::TestWithParam<FitRow> {};

TEST_P(GridFit, CellsAndCaptionsStayReadable)
{
    const FitRow &row = GetParam();
    GridView view;
    auto cols = columns();
    cols[kPrice].width = row.priceWidth;
    cols[kPrice].caption = row.priceCaption;
    view.setColumns(cols);
    view.setRowHeight(36);
    view.setHeaderHeight(26);
    view.resize(500, 200);
    auto t = std::const_pointer_cast<GridTable>(table({{"a", 1}, {"b", 2}}));
    t->rows[0].cells[kPrice].text = row.priceText;
    t->rows[0].cells[kCode].text = row.codeText;
    view.publish(t);
    if (row.sorted)
        view.sortByColumnId(kPrice, Qt::AscendingOrder);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    vttest::expectLegible(&view);
    row.check(view, vt::TextLayoutRecorder::texts());
}

INSTANTIATE_TEST_SUITE_P(Rows, GridFit, ::testing::ValuesIn(kFitRows), vttest::CaseName());

} // namespace

// A name is shaped once and its width kept, for the refresh after refresh that shows it again; the
// width kept is the font's: in a larger font the same name widens its column as a new one would.
TEST(GridFitMeasures, ANameMeasuredBeforeIsMeasuredAgainInAnotherFont)
{
    GridView view;
    view.setColumns(columns());
    view.resize(600, 200);
    const QString name = QStringLiteral("橡胶2703");
    const auto named = [&] {
        auto t = std::const_pointer_cast<GridTable>(table({{"a", 1}, {"b", 2}}));
        t->rows[0].cells[kCode].text = name;
        return t;
    };
    view.publish(named());
    const int given = view.columnWidth(kCode);
    ASSERT_LE(QFontMetrics(view.font()).horizontalAdvance(name) + 2 * kCellPadding, given)
        << "the name fits its column in the grid's own font";
    view.publish(named()); // measured before: kept

    QFont larger = view.font();
    if (larger.pixelSize() > 0)
        larger.setPixelSize(larger.pixelSize() * 3 / 2);
    else
        larger.setPointSizeF(larger.pointSizeF() * 1.5);
    view.setFont(larger);
    view.publish(named());
    const int need = QFontMetrics(larger).horizontalAdvance(name) + 2 * kCellPadding;
    ASSERT_GT(need, given) << "the larger font needs more than the column had";
    EXPECT_GE(view.columnWidth(kCode), need) << "the name is measured in the font it is drawn in";
}

// Columns sized by what they hold: enough room gives each its need and spreads the rest, the
// sorted column keeps room for its mark; too little room keeps every need (the grid scrolls
// sideways) rather than cutting codes and changes.
TEST(GridColumnWidths, ColumnsShareTheGridsWidthAndNeverShrinkBelowTheirContent)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    const QFontMetrics fm(font);
    const std::vector<vt::GridColumn> columns = {{QString(), 36, vt::GridCellKind::RowNumber},
                                                 {QStringLiteral("名称"), 80, vt::GridCellKind::Text},
                                                 {QStringLiteral("成交量"), 80, vt::GridCellKind::Number}};
    vt::GridTable table;
    for (const char *volume : {"1,204,099", "0"}) {
        vt::GridRow row;
        row.cells = {vt::GridCell(), vt::GridCell::Text(QStringLiteral("有色金属")),
                     vt::GridCell::Number(1, QString::fromLatin1(volume))};
        table.rows.push_back(row);
    }
    const int name = fm.horizontalAdvance(QStringLiteral("有色金属")) + 10;
    const int volume = fm.horizontalAdvance(QStringLiteral("1204099")) + 10; // its narrowest whole form
    const int number = fm.horizontalAdvance(QStringLiteral("2")) + 9;
    const struct {
        const char *label;
        int room, sorted;
    } rows[] = {
        {"room to spare", 600, -1},
        {"just enough", number + name + volume, -1},
        {"too narrow: the grid scrolls", (number + name + volume) / 2, -1},
        {"no room at all", 0, -1},
        {"sorted by volume", 600, 2},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        const std::vector<int> w = vt::FitColumnWidths(columns, &table, fm, fm, r.room, r.sorted);
        ASSERT_EQ(w.size(), 3u);
        EXPECT_GE(w[0], number);
        EXPECT_GE(w[1], name);
        EXPECT_GE(w[2], volume);
        EXPECT_EQ(w[0] + w[1] + w[2], std::max(r.room, number + name + volume)) << "spare room is shared out";
        if (r.sorted == 2) {
            EXPECT_GE(w[2], fm.horizontalAdvance(QStringLiteral("成交量")) + 40) << "the caption clears the sort mark";
        }
    }
}

namespace {

// Grids that scroll both ways, as the terminal's tables do: numbers that stay the same from one
// refresh to the next beside a few that change, cut by the scroll edge wherever it falls.
struct ScrollGridRow {
    const char *name;
    std::function<void(GridView &)> setUp; // after the columns, before the first table
    bool groups;                           // group caption rows among the rows
    bool painted;                          // painted cells (a view's own painter) in the second column
    int width;                             // the grid's width once shown
};

void PrintTo(const ScrollGridRow &row, std::ostream *os)
{
    *os << row.name;
}

constexpr int kScrollColumns = 16;

GridTablePtr scrollTable(bool groups, int refresh, bool namesChange = false)
{
    auto t = std::make_shared<GridTable>();
    for (int r = 0; r < 60; ++r) {
        GridRow row;
        row.key = "k" + std::to_string(r);
        row.group = groups && r % 12 == 0;
        row.cells.resize(kScrollColumns);
        row.cells[0].tint = GridTint::Line1;
        // A refresh may also change the names of every fifth row (the painted cells of a side panel).
        row.cells[1] = GridCell::Text(QStringLiteral("合约%1").arg(r) +
                                      (namesChange && r % 5 == 0 ? QStringLiteral("·%1").arg(refresh) : QString()));
        for (int c = 2; c < kScrollColumns; ++c) {
            // A refresh changes the fourth column of every fifth row only.
            const double v = (c % 3 == 0 ? 0.18 * (r + 1) : 1234567.0 + r * 111 + c) + (c == 4 && r % 5 == 0 ? refresh : 0);
            row.cells[size_t(c)] = GridCell::Number(v, QString::number(v, 'f', c % 3 == 0 ? 2 : 0),
                                                    v > 100 ? GridTint::Up : GridTint::Down);
        }
        t->rows.push_back(std::move(row));
    }
    return t;
}

const ScrollGridRow kScrollGrids[] = {
    {"numbers and texts", [](GridView &) {}, false, false, 431},
    {"group caption rows", [](GridView &) {}, true, false, 431},
    {"painted cells", [](GridView &) {}, false, true, 431},
    // Too narrow for what the fitted columns need: the grid scrolls sideways.
    {"columns fitted to the width", [](GridView &g) { g.setFitToWidth(true); }, false, false, 331},
    {"sorted by a number", [](GridView &g) { g.sortByColumnId(5, Qt::DescendingOrder); }, false, false, 431},
};

class GridScrollPaint : public ::testing::TestWithParam<ScrollGridRow> {};

TEST_P(GridScrollPaint, ScreenShowsAFreshPaintAfterEveryScroll)
{
    const ScrollGridRow &row = GetParam();
    GridView view;
    std::vector<GridColumn> cols{{"", 32, GridCellKind::RowNumber, Qt::AlignLeft},
                                 {"代码", 69, row.painted ? GridCellKind::Painted : GridCellKind::Text,
                                  Qt::AlignLeft | Qt::AlignVCenter}};
    for (int c = 2; c < kScrollColumns; ++c)
        cols.push_back({QStringLiteral("列%1").arg(c), 57 + c % 4 * 9, GridCellKind::Number});
    view.setColumns(cols);
    if (row.painted)
        view.setCellPainter([](QPainter &p, const QRect &r, const GridRow &gridRow, int, int) {
            p.fillRect(r, QColor(0x20, 0x24, 0x2a));
            p.setPen(QColor(0xe0, 0xe0, 0x40));
            p.drawText(r.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, QString::fromStdString(gridRow.key));
        });
    view.setRowHeight(24);
    view.setHeaderHeight(26);
    view.resize(431, 307); // an edge that cuts a column and a row
    row.setUp(view);
    view.publish(scrollTable(row.groups, 0));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.resize(row.width, 307);
    int refresh = 0;
    bool scrolled = false;
    const std::string stale = vttest::staleAfterScrolls(
        view, vttest::everyGridScroll([&] { view.publish(scrollTable(row.groups, ++refresh)); }), &scrolled);
    EXPECT_TRUE(scrolled);
    EXPECT_TRUE(stale.empty()) << stale;
}

INSTANTIATE_TEST_SUITE_P(Grids, GridScrollPaint, ::testing::ValuesIn(kScrollGrids), vttest::CaseName());

} // namespace

namespace {

// On a screen scaled by a fraction (QT_SCALE_FACTOR=1.5, see extra.cmake) a cell's edges fall
// between the screen's pixels. A grid placed where its own origin does too, as the terminal's pages
// place theirs: each refresh that changes some cells, each selection and each scroll must leave in
// the window's pixels exactly what a paint of the whole window gives.
struct ScaledGridRow {
    const char *name;
    bool painted; // the side panel's way: a painter of its own, keyed cells, tall rows
    bool groups;
};

void PrintTo(const ScaledGridRow &row, std::ostream *os)
{
    *os << row.name;
}

// Where the pixels `part` left differ from those a repaint of the whole window gives ("" when none).
std::string staleAgainstWholePaint(QWidget *part, const std::string &when)
{
    const QImage shown = vttest::shownPixels(part);
    part->window()->repaint();
    const QImage whole = vttest::shownPixels(part);
    if (shown.isNull() || shown.size() != whole.size())
        return "\n  " + when + ": the window's pixels could not be read";
    int pixels = 0;
    QRect bad;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if ((shown.pixel(x, y) ^ whole.pixel(x, y)) & 0x00ffffffu) {
                ++pixels;
                bad |= QRect(x, y, 1, 1);
            }
    if (pixels == 0)
        return {};
    return "\n  " + when + ": " + std::to_string(pixels) + " pixels of " + part->objectName().toStdString() +
           " differ, within device pixels (" + std::to_string(bad.x()) + "," + std::to_string(bad.y()) + " " +
           std::to_string(bad.width()) + "x" + std::to_string(bad.height()) + ")";
}

class GridFractionalScale : public ::testing::TestWithParam<ScaledGridRow> {};

TEST_P(GridFractionalScale, ChangedCellsAndScrollsRepaintWhole)
{
    const ScaledGridRow &row = GetParam();
    QWidget window;
    window.resize(900, 560);
    const qreal dpr = window.devicePixelRatioF();
    if (dpr == std::floor(dpr))
        GTEST_SKIP() << "a screen scaled by a whole factor (" << dpr << "); run with QT_SCALE_FACTOR=1.5";
    auto *view = new GridView(&window);
    view->viewport()->setObjectName(QStringLiteral("cells"));
    view->horizontalHeader()->viewport()->setObjectName(QStringLiteral("captions"));
    // Cells of an odd width from a left edge between two screen pixels (the fourth column, which
    // the refreshes change, and the painted names), each with a painted cell of its own ground
    // right of it when painted.
    std::vector<GridColumn> cols{{"", 32, GridCellKind::RowNumber, Qt::AlignLeft},
                                 {"代码", 69, row.painted ? GridCellKind::Painted : GridCellKind::Text,
                                  Qt::AlignLeft | Qt::AlignVCenter}};
    for (int c = 2; c < kScrollColumns; ++c)
        cols.push_back({QStringLiteral("列%1").arg(c), 57 + c % 4 * 9,
                        row.painted && (c == 2 || c == 5) ? GridCellKind::Painted : GridCellKind::Number});
    view->setColumns(cols);
    if (row.painted) {
        view->gridModel()->setPaintedCellsKeyed(true);
        view->setCellPainter([](QPainter &p, const QRect &r, const GridRow &gridRow, int column, int) {
            // A ground of its own, unlike the grid's, to the cell's edges, and a line on its left
            // edge (the side panel's mini chart starts there): on this screen a pen a pixel wide
            // covers a pixel and a half, part of it left of the cell.
            p.fillRect(r, QColor(0x30, 0x34, 0x5a));
            p.setPen(QPen(QColor(0xf0, 0x60, 0x60), 1));
            p.drawLine(r.left(), r.top() + 4, r.left(), r.bottom() - 4);
            p.setPen(QColor(0xe0, 0xe0, 0x40));
            p.drawText(r.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, gridRow.cells[size_t(column)].text);
        });
    }
    view->setRowHeight(row.painted ? 47 : 23);
    view->setHeaderHeight(25);
    // Left of it a panel as wide as the side panel: the grid's origin is half a screen pixel off.
    view->setGeometry(229, 57, 433, 307);
    int refresh = 0;
    view->publish(scrollTable(row.groups, refresh, row.painted));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    // What the screen audit holds (the pixels on screen against a fresh render of the window
    // there), and against a repaint of the whole window.
    std::string stale;
    auto look = [&](const std::string &when) {
        for (QWidget *part : {view->viewport(), view->horizontalHeader()->viewport()}) {
            const vt::audit::OnscreenDiff d = vt::audit::diffOnscreen(part);
            if (!d.read)
                stale += "\n  " + when + ": the " + part->objectName().toStdString() + " could not be read";
            else if (d.pixels > 0)
                stale += "\n  " + when + ": " + std::to_string(d.pixels) + " pixels of the " +
                         part->objectName().toStdString() + " differ from a fresh paint, within (" +
                         std::to_string(d.rect.x()) + "," + std::to_string(d.rect.y()) + " " +
                         std::to_string(d.rect.width()) + "x" + std::to_string(d.rect.height()) + ")";
            stale += staleAgainstWholePaint(part, when);
        }
    };
    look("first paint");
    for (int k = 0; k < 3; ++k) {
        view->publish(scrollTable(row.groups, ++refresh, row.painted));
        look("refresh " + std::to_string(refresh));
    }
    for (const vttest::GridScrollStep &step :
         vttest::everyGridScroll([&] { view->publish(scrollTable(row.groups, ++refresh, row.painted)); })) {
        step.act(*view);
        QApplication::processEvents();
        look("after " + step.name);
    }
    EXPECT_EQ(stale, "");
}

const ScaledGridRow kScaledGrids[] = {{"numbers and texts", false, false},
                                      {"painted cells in tall rows", true, false},
                                      {"group caption rows", false, true}};

INSTANTIATE_TEST_SUITE_P(Grids, GridFractionalScale, ::testing::ValuesIn(kScaledGrids), vttest::CaseName());

} // namespace
