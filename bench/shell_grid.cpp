// The grid kit's repaint while the live market runs and nobody touches the terminal: a quote table
// of 20 rows by 18 columns in the tables' font, every number changed since the last paint (to a
// value shown before, as prices move to and fro; or to one never shown, as volumes grow). Beside
// the first, by turns in the same loop, the textbook way to paint the same cells: a fill,
// QPainter::drawText in the cell's box and the grid line, for each cell.
#include "bench/guibenchmain.h"
#include "widgets/GridView.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kRows = 20;
constexpr int kColumns = 18;
constexpr int kFirstNumber = 3; // row number, code and name come first

std::vector<vt::GridColumn> gridColumns()
{
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    std::vector<vt::GridColumn> c = {{QString(), 32, vt::GridCellKind::RowNumber, Qt::AlignLeft},
                                     {QStringLiteral("代码"), 69, vt::GridCellKind::Text, left},
                                     {QStringLiteral("名称"), 90, vt::GridCellKind::Text, left}};
    const char *captions[] = {"最新", "涨跌", "涨幅", "成交量", "持仓量", "日增仓", "开盘", "最高",
                              "最低", "昨结", "买价", "卖价",   "超大单", "大单",   "散户"};
    for (const char *caption : captions)
        c.push_back({QString::fromUtf8(caption), 80, vt::GridCellKind::Number});
    return c;
}

// One pass's table; tables of different passes differ in every number.
vt::GridTablePtr quoteTable(int pass)
{
    const char *names[] = {"螺纹钢", "铜", "白糖", "豆粕", "原油", "碳酸锂", "棉花"};
    auto t = std::make_shared<vt::GridTable>();
    for (int r = 0; r < kRows; ++r) {
        vt::GridRow row;
        row.key = "rb" + std::to_string(2405 + r);
        row.cells.resize(kColumns);
        row.cells[1] = vt::GridCell::Text(QString::fromStdString(row.key));
        row.cells[2] = vt::GridCell::Text(QString::fromUtf8(names[r % 7]) + QString::number(2405 + r));
        for (int c = kFirstNumber; c < kColumns; ++c) {
            const double v = 3000 + 97.5 * r + 13 * c + pass * 0.5;
            QString text;
            switch (c % 3) {
            case 0: text = QString::number(v, 'f', 1); break;
            case 1: text = QString::number((v - 3500) / 100, 'f', 2) + QLatin1Char('%'); break;
            default: text = QLocale(QLocale::English).toString(qlonglong(v * 397)); break;
            }
            row.cells[size_t(c)] = vt::GridCell::Number(v, text, v >= 3500 ? vt::GridTint::Up : vt::GridTint::Down);
        }
        t->rows.push_back(std::move(row));
    }
    return t;
}

struct ShownGrid {
    vt::GridView view;
    QPixmap target;
    std::vector<vt::GridTablePtr> tables{quoteTable(0), quoteTable(1)};
    size_t pass = 0, anchorPass = 0;

    ShownGrid()
    {
        view.setColumns(gridColumns());
        view.setRowHeight(36);
        view.setHeaderHeight(26);
        QFont f(QStringLiteral("微软雅黑"));
        f.setPixelSize(13);
        view.setFont(f);
        view.horizontalHeader()->setFont(f);
        view.resize(1500, 26 + 36 * kRows + 20);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        view.publish(tables[0]);
        QApplication::processEvents();
        target = QPixmap(view.size());
    }

    // The hand-over of the next pass and the one repaint of the grid, header included.
    void repaint()
    {
        view.publish(tables[++pass % 2]);
        view.doItemsLayout(); // what the deferred layout does
        view.render(&target);
    }

    // The same cells the textbook way, each text shaped and laid out where it is drawn.
    void paintByDrawText()
    {
        const vt::GridTable &t = *tables[++anchorPass % 2];
        const std::vector<vt::GridColumn> &columns = view.gridModel()->columns();
        const vt::GridPalette &palette = view.gridPalette();
        QPainter p(&target);
        p.setFont(view.font());
        for (int r = 0; r < kRows; ++r)
            for (int c = 1; c < kColumns; ++c) {
                const QRect cell(view.columnViewportPosition(c), 26 + view.rowViewportPosition(r), view.columnWidth(c),
                                 view.rowHeight(r));
                p.fillRect(cell, palette.background);
                const vt::GridCell &g = t.rows[size_t(r)].cells[size_t(c)];
                p.setPen(palette.tint(g.tint));
                p.drawText(cell.adjusted(vt::kCellPadding, 0, -vt::kCellPadding, 0),
                           static_cast<int>(columns[size_t(c)].align), g.text);
                p.setPen(palette.gridLine);
                p.drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
            }
    }
};

ShownGrid &shownGrid()
{
    static ShownGrid *g = new ShownGrid;
    return *g;
}

void BM_GridRepaintEveryNumberChanged(benchmark::State &state)
{
    ShownGrid &g = shownGrid();
    for (auto _ : state)
        g.repaint();
}
BENCHMARK(BM_GridRepaintEveryNumberChanged)->Unit(benchmark::kMicrosecond);

// A market that moves on: each pass's numbers are new to the grid, as volumes and open interest
// always are, so the texts are shaped for the first time.
void BM_GridRepaintEveryNumberNew(benchmark::State &state)
{
    ShownGrid &g = shownGrid();
    std::vector<vt::GridTablePtr> passes;
    for (int k = 0; k < 400; ++k)
        passes.push_back(quoteTable(1000 + k * 7));
    size_t k = 0;
    for (auto _ : state) {
        g.view.publish(passes[k++ % passes.size()]);
        g.view.doItemsLayout();
        g.view.render(&g.target);
    }
}
BENCHMARK(BM_GridRepaintEveryNumberNew)->Unit(benchmark::kMicrosecond)->Iterations(400);

void BM_GridRepaint_vs_DrawTextCells(benchmark::State &state)
{
    ShownGrid &g = shownGrid();
    vtbench::runVersus(
        state, [&] { g.repaint(); }, [&] { g.paintByDrawText(); });
}
BENCHMARK(BM_GridRepaint_vs_DrawTextCells)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return vtbench::runWidgetBenchmarks(argc, argv);
}
