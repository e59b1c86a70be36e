// The hot-topics page's contract tables: which text sits under which caption, and the bar page's
// muted columns.
#include "platform/Gbk.h"
#include "side/Tcrows.h"

#include <gtest/gtest.h>

using namespace tc;

// Builds the table twice from one set of data, the last argument choosing between the pz and the
// pz2 column layout. A row is reached from sector to product to main code, and that code keys both
// the name and the quote.
TEST(HotTopicsRows, ContractTablesPutCodeAndNameUnderTheirCaptionsAndMuteTheBarPage)
{
    auto data = std::make_unique<TMainData>();
    data->SectorProductsById["block_1"] = {"rb", "zz"}; // "zz": a product without a contract
    data->MainCodeByProduct["rb"] = "rb2410";
    data->NameByCode["rb2410"] = vt::gbk("螺纹钢");
    TQuotes quotes;
    TTickRecord t;
    t.Code = "rb2410";
    // Last is 50 under PrevSettle, which gives the Down tint expected further on.
    t.Last = 3600, t.PrevSettle = 3650, t.Volume = 1200, t.OpenInterest = 5000;
    quotes.contracts["rb2410"] = t;

    const auto contracts = BuildContractTable(*data, quotes, "block_1", false);
    // ASSERT stops the test before rows[0] is read from an empty table; the lower bound leaves
    // open whether "zz" gets a row.
    ASSERT_GE(contracts->rows.size(), 1u);
    const vt::GridRow &row = contracts->rows[0];
    EXPECT_EQ(row.key, "rb2410");
    EXPECT_EQ(row.cells[pz::Code].text, QStringLiteral("rb2410"));
    EXPECT_EQ(row.cells[pz::Name].text, QStringLiteral("螺纹钢"));
    EXPECT_EQ(row.cells[pz::Volume].tint, vt::GridTint::Content);

    const auto bars = BuildContractTable(*data, quotes, "block_1", true);
    ASSERT_GE(bars->rows.size(), 1u);
    const vt::GridRow &bar = bars->rows[0];
    // Last is left out because it keeps its price-direction tint here.
    for (int col : {pz2::Code, pz2::Name, pz2::Volume, pz2::Interest})
        EXPECT_EQ(bar.cells[size_t(col)].tint, vt::GridTint::Silver) << col;
    EXPECT_EQ(bar.cells[pz2::Last].tint, vt::GridTint::Down); // below the reference price
    // An unknown sector must still give a table, since the result is dereferenced.
    EXPECT_TRUE(BuildContractTable(*data, quotes, "block_9", true)->rows.empty());
}
