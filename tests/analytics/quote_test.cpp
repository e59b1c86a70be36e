// The quote snapshot line: field order and types, leading blanks, failures.
#include "analytics/Quotesnapshot.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Builds a valid line's 36 fields in order: 16 single values (0-15), then four groups of five,
// namely bid prices 16-20, bid volumes 21-25, ask prices 26-30 and ask volumes 31-35. The tests
// overwrite fields by these indices, so an inserted or moved entry shifts what they hit.
std::vector<std::string> goodFields()
{
    std::vector<std::string> f = {"sc",     "rb2405", "2024-03-11 10:01:02.500",
                                  "3650.1", "3600",   "3660",
                                  "3590",   "3650.5", "35811",
                                  "1200.0", "7",      "3620",
                                  "3610",   "12",     "0",
                                  "0"};
    for (int i = 0; i < 5; ++i)
        f.push_back(std::to_string(3650 - i));
    for (int i = 0; i < 5; ++i)
        f.push_back(std::to_string(10 + i));
    for (int i = 0; i < 5; ++i)
        f.push_back(std::to_string(3651 + i));
    for (int i = 0; i < 5; ++i)
        f.push_back(std::to_string(20 + i));
    return f;
}

// Puts a comma before each field but the first and quotes nothing, so an empty field leaves two
// adjacent commas and a comma inside a field would split it.
std::string join(const std::vector<std::string> &f)
{
    std::string line;
    for (size_t i = 0; i < f.size(); ++i)
        line += (i ? "," : "") + f[i];
    return line;
}

TEST(QuoteSnapshot, ReadsEveryFieldInOrder)
{
    const TQuoteSnapshot q = ParseQuoteLine(join(goodFields()));
    EXPECT_EQ(q.ExchangeCode, "sc");
    EXPECT_EQ(q.Code, "rb2405");
    // In "2024-03-11 10:01:02.500" the date and blank take offsets 0-10, so the hour starts at 11.
    EXPECT_EQ(q.TimeStamp.substr(11, 2), "10");
    EXPECT_EQ(q.ExtraPrice, 3650.1);
    EXPECT_EQ(q.Last, 3650.5);
    EXPECT_EQ(q.OpenInterest, 35811.0);
    EXPECT_EQ(q.TotalVolume, 1200) << "1200.0 read as an integer";
    EXPECT_EQ(q.PrevSettlement, 3610);
    EXPECT_EQ(q.LastVolume, 12);
    EXPECT_EQ(q.BidPrice[0], 3650);
    // Field 25, the last of its group: 10 + 4 = 14. Checking the ends of groups catches a shift by
    // one.
    EXPECT_EQ(q.BidVolume[4], 14);
    EXPECT_EQ(q.AskPrice[4], 3655);
    EXPECT_EQ(q.AskVolume[0], 20);
}

TEST(QuoteSnapshot, EdgeCases)
{
    std::vector<std::string> f = goodFields();
    f[7] = "  3650.5";
    f[1] = " rb2405";
    const TQuoteSnapshot q = ParseQuoteLine(join(f));
    EXPECT_EQ(q.Last, 3650.5) << "blanks before a number";
    EXPECT_EQ(q.Code, " rb2405") << "texts keep their blanks";

    std::vector<std::string> longer = goodFields();
    longer.insert(longer.end(), {"x", "y", "z", "w"});
    EXPECT_EQ(ParseQuoteLine(join(longer)).AskVolume[4], 24) << "fields after the 36th are not read";

    // Each row spoils one field of a good line; `outOfRange` selects the exception expected.
    struct Bad {
        const char *name;
        size_t field;
        const char *text;
        bool outOfRange;
    } rows[] = {
        {"empty integer field", 13, "", false},
        {"letters", 4, "abc", false},
        {"integer beyond 32 bits", 9, "4294967296", true},
        {"real beyond double", 5, "1e400", true},
    };
    for (const Bad &b : rows) {
        // A fresh copy per row keeps one row's bad text out of the next.
        std::vector<std::string> g = goodFields();
        g[b.field] = b.text;
        if (b.outOfRange)
            EXPECT_THROW(ParseQuoteLine(join(g)), std::out_of_range) << b.name;
        else
            EXPECT_THROW(ParseQuoteLine(join(g)), std::invalid_argument) << b.name;
    }
    std::vector<std::string> shorter = goodFields();
    // Keeps fields 0-29, dropping the fifth ask price and all five ask volumes.
    shorter.resize(30);
    EXPECT_THROW(ParseQuoteLine(join(shorter)), std::invalid_argument) << "missing fields read as empty";
}

} // namespace
