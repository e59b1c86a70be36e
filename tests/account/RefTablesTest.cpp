/*
 * Checks two loaders that fill maps with parsed rows. Each text in the first test goes into a
 * fresh map, so a key that is absent can be told from a key stored with an empty list. The other
 * tests call a loader on a map that already holds entries: one loader adds to them, the other
 * replaces them.
 */
#include "common/Reftables.h"

#include <gtest/gtest.h>

TEST(RefTablesTest, YlzcLines)
{
    struct Row {
        const char *label, *text, *key;
        std::vector<double> want;
        bool present;
    } rows[] = {
        {"numbers with gaps and junk", "rb|||x|||3500,3600,,abc,3700", "rb", {3500, 3600, 3700}, true},
        {"two fields only", "rb|||x", "rb", {}, false},
        {"no separator", "rb 3500,3600", "rb", {}, false},
        {"no number in field 2", "cu|||x|||abc", "cu", {}, true},
        {"later line wins", "rb|||x|||1\r\nrb|||y|||2,3", "rb", {2, 3}, true},
        {"fourth field not read", "ag|||x|||5.5|||9", "ag", {5.5}, true},
        {"CR and LF line ends", "ma|||x|||1\rsr|||x|||2\ncf|||x|||3", "cf", {3}, true},
        {"exponents are not decimals", "au|||x|||1e3,4", "au", {4}, true},
    };
    for (const Row &r : rows) {
        std::map<std::string, std::vector<double>> levels;
        LoadYlzcText(r.text, levels);
        // Looks the key up with find, since operator[] would insert it and make an absent key look
        // present.
        auto it = levels.find(r.key);
        EXPECT_EQ(it != levels.end(), r.present) << r.label;
        if (it != levels.end()) {
            EXPECT_EQ(it->second, r.want) << r.label;
        }
    }
}

TEST(RefTablesTest, YlzcAddsWithoutClearingAndEmptyTextChangesNothing)
{
    std::map<std::string, std::vector<double>> levels{{"zn", {1}}};
    LoadYlzcText("", levels);
    LoadYlzcText("rb|||x|||2", levels);
    EXPECT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels["zn"], std::vector<double>{1});
}

TEST(RefTablesTest, AiParamsRefilledLaterRowWins)
{
    std::map<QString, QString> params{{"stale", "x"}};
    // para_kx_read_1 comes twice, so three rows leave two entries, and "stale" is gone.
    LoadAiParamRows({{"para_kx_read_1", "a"}, {"para_kx_sm_1", ""}, {"para_kx_read_1", "b"}}, params);
    EXPECT_EQ(params.size(), 2u);
    EXPECT_EQ(params["para_kx_read_1"], "b");
    EXPECT_EQ(params["para_kx_sm_1"], "");
    LoadAiParamRows({}, params);
    EXPECT_TRUE(params.empty());
}
