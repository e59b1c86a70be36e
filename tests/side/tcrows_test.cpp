// The hot-topics page's contract tables: which text sits under which caption, and the bar page's
// muted columns.
#include "platform/Gbk.h"
#include "side/Tcrows.h"

#include <gtest/gtest.h>

using namespace tc;

TEST(HotTopicsRows, ContractTablesPutCodeAndNameUnderTheirCaptionsAndMuteTheBarPage)
{
    auto data = std::make_unique<TMainData>();
    data->SectorProductsById["block_1"] = {"rb", "zz"}; // "zz": a product without a contract
    data->MainCodeByProduct["rb"] = "rb2410";
    data->NameByCode["rb2410"] = vt::gbk("螺纹钢");
    TQuotes quotes;
    TTickRecord t;
    t.Code = "rb2410";
    t.Last = 3600, t.PrevSettle = 3650, t.Volume = 1200, t.OpenInterest = 5000;
    quotes.contracts["rb2410"] = t;

    const auto contracts = BuildContractTable(*data, quotes, "block_1", false);
    ASSERT_GE(contracts->rows.size(), 1u);
    const vt::GridRow &row = contracts->rows[0];
    EXPECT_EQ(row.key, "rb2410");
    EXPECT_EQ(row.cells[pz::Code].text, QStringLiteral("rb2410"));
    EXPECT_EQ(row.cells[pz::Name].text, QStringLiteral("螺纹钢"));
    EXPECT_EQ(row.cells[pz::Volume].tint, vt::GridTint::Content);

    const auto bars = BuildContractTable(*data, quotes, "block_1", true);
    ASSERT_GE(bars->rows.size(), 1u);
    const vt::GridRow &bar = bars->rows[0];
    for (int col : {pz2::Code, pz2::Name, pz2::Volume, pz2::Interest})
        EXPECT_EQ(bar.cells[size_t(col)].tint, vt::GridTint::Silver) << col;
    EXPECT_EQ(bar.cells[pz2::Last].tint, vt::GridTint::Down); // below the reference price
    EXPECT_TRUE(BuildContractTable(*data, quotes, "block_9", true)->rows.empty());
}

// The grids' columns share the grid's width: enough room gives each what it holds and spreads the
// rest, too little scales all down together, the sorted column keeps room for its mark; the
// widths always add up to the room, so no column is cut at the grid's edge.
TEST(HotTopicsRows, ColumnsShareTheGridsWidth)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    const QFontMetrics fm(font);
    const std::vector<vt::GridColumn> columns = {{QString(), 36, vt::GridCellKind::RowNumber},
                                                 {QStringLiteral("名称"), 80, vt::GridCellKind::Text},
                                                 {QStringLiteral("成交量"), 80, vt::GridCellKind::Number}};
    vt::GridTable table;
    for (const char *volume : {"1204099", "0"}) {
        vt::GridRow row;
        row.cells = {vt::GridCell(), vt::GridCell::Text(QStringLiteral("有色金属")),
                     vt::GridCell::Text(QString::fromLatin1(volume))};
        table.rows.push_back(row);
    }
    const int name = fm.horizontalAdvance(QStringLiteral("有色金属")) + 10;
    const int volume = fm.horizontalAdvance(QStringLiteral("1204099")) + 10;
    const int number = fm.horizontalAdvance(QStringLiteral("2")) + 9;
    const struct {
        const char *label;
        int room, sorted;
        bool holdsAll;
    } rows[] = {
        {"room to spare", 600, -1, true},
        {"just enough", number + name + volume, -1, true},
        {"too narrow", (number + name + volume) / 2, -1, false},
        {"sorted by volume", 600, 2, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        const std::vector<int> w = tc::FitColumnWidths(columns, &table, fm, fm, r.room, r.sorted);
        ASSERT_EQ(w.size(), 3u);
        EXPECT_EQ(w[0] + w[1] + w[2], r.room);
        if (r.holdsAll) {
            EXPECT_GE(w[0], number);
            EXPECT_GE(w[1], name);
            EXPECT_GE(w[2], volume);
        } else {
            EXPECT_LT(w[1], name);
        }
        if (r.sorted == 2)
            EXPECT_GE(w[2], fm.horizontalAdvance(QStringLiteral("成交量")) + 40) << "the caption clears the sort mark";
    }
    EXPECT_EQ(tc::FitColumnWidths(columns, &table, fm, fm, 0, -1), (std::vector<int>{0, 0, 0}));
}
