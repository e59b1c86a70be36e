#include "refresh/Indexquote.h"

#include <gtest/gtest.h>

TEST(IndexQuoteTest, Examples)
{
    struct Row {
        double last, ref;
        const char *newText, *zdText;
        bool falling;
    } rows[] = {
        {1012.34, 1000, "1012.34", "▲+12.34  ▲+1.23%", false},
        {990, 1000, "990.00", "▼-10.00  ▼-1.00%", true},
        {1000, 1000, "1000.00", "▲+0.00  ▲+0.00%", false},
        {1000, 0, "1000.00", "▲  ▲", false},
        {0, 0, "0.00", "▲  ▲", false},
        {1000, -5, "1000.00", "▲  ▲", false},
    };
    for (const Row &r : rows) {
        const TIndexQuoteText t = FormatIndexQuote(r.last, r.ref);
        EXPECT_EQ(t.Last, QString::fromUtf8(r.newText)) << r.last << " " << r.ref;
        EXPECT_EQ(t.Change, QString::fromUtf8(r.zdText)) << r.last << " " << r.ref;
        EXPECT_EQ(t.Falling, r.falling) << r.last << " " << r.ref;
    }
}
