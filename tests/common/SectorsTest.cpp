/*
 * Checks how sector definitions are split, read from a fixture and registered in a TSectorTable.
 * SplitCodeList cuts the code lists, ReadSectorDefs fills a plain list in file order, and
 * LoadSectorDefs builds the lookups by id and by name, with the composite index "dp" added after
 * the sectors of the file.
 */
#include "common/Commbk.h"
#include "common/Codetable.h"
#include "common/Commfun.h"

#include "platform/Gbk.h"

#include <gtest/gtest.h>

namespace {
const std::string stem = std::string(VT_SOURCE_DIR) + "/tests/common/fixtures/block";
}

TEST(Sectors, SplitCodeList)
{
    // Empty parts in front or in the middle are kept, one trailing comma adds none, and spaces
    // stay: "rb,hc," gives two codes, ",rb" gives an empty one and then "rb".
    const struct {
        const char *text;
        TTextList expected;
    } rows[] = {
        {"rb,hc,,i2", {"rb", "hc", "", "i2"}}, {"rb,hc,", {"rb", "hc"}}, {"", {}}, {",rb", {"", "rb"}},
        {" rb , hc", {" rb ", " hc"}},
    };
    for (const auto &r : rows)
        EXPECT_EQ(SplitCodeList(r.text, ","), r.expected) << r.text;
}

TEST(Sectors, ReadFixture)
{
    // The stale entry must be gone afterwards: the read replaces the list and does not append to
    // it.
    std::vector<TSectorDef> defs{{"stale", "", {}}};
    ReadSectorDefs(stem, defs);
    ASSERT_EQ(defs.size(), 5u);
    EXPECT_EQ(defs[0].Id, "block_3");
    EXPECT_EQ(defs[0].ChineseName, vt::gbk("黑色系"));
    EXPECT_EQ(defs[0].Codes, (TTextList{"rb", "hc", "i2", "j2", "jm"}));
    EXPECT_EQ(defs[1].Id, "block_1"); // file order, not id order; Block_9 ignored
    EXPECT_EQ(defs[1].Codes, (TTextList{"cu", "al", "zn"}));
    EXPECT_EQ(defs[2].Id, "block_");
    EXPECT_EQ(defs[2].Codes, (TTextList{"rb", "hc", "", "i2"}));
    EXPECT_EQ(defs[3].Id, "block_empty"); // a section without keys: no name, no products
    EXPECT_EQ(defs[3].ChineseName, "");
    EXPECT_TRUE(defs[3].Codes.empty());
    EXPECT_TRUE(defs[4].Codes.empty());
}

TEST(Sectors, LoadRegistersCompositeIndexLastAndReloadsCleanly)
{
    TSectorTable t;
    LoadSectorDefs(t, stem);
    LoadSectorDefs(t, stem);
    // Six ids stand against five definitions, since "dp" has no entry in SectorDefs; the second
    // load must not double either count.
    EXPECT_EQ(t.SectorIds, (TTextList{"block_3", "block_1", "block_", "block_empty", "block_dup", "dp"}));
    EXPECT_EQ(t.SectorDefs.size(), 5u);
    EXPECT_EQ(LookupText(t.SectorIdByName, vt::gbk("黑色系")), "block_dup"); // the later one
    EXPECT_EQ(LookupText(t.SectorNameById, "dp"), vt::gbk("商品大盘"));
    EXPECT_EQ(LookupText(t.SectorIdByName, vt::gbk("商品大盘")), "dp");
    ASSERT_TRUE(t.SectorProductsById.count("dp"));
    EXPECT_EQ(t.SectorProductsById.at("dp").size(), 34u);
    EXPECT_EQ(t.SectorProductsById.at("dp").front(), "CF");
    EXPECT_EQ(t.SectorProductsById.at("dp").back(), "zn");
}

TEST(Sectors, MissingFileGivesOnlyCompositeIndex)
{
    TSectorTable t;
    LoadSectorDefs(t, "no/such/block");
    EXPECT_TRUE(t.SectorDefs.empty());
    EXPECT_EQ(t.SectorIds, TTextList{"dp"});
}
