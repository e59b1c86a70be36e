/*
 * Covers the index quote at two levels. FormatIndexQuote is fed a price and a reference and gives
 * the price text, the change text and a falling flag. ShowIndexQuote is then run on a form, where
 * it takes the "dp" record of ProductTickStore to two labels and colours them by direction.
 */
#include "refresh/Indexquote.h"

#include <gtest/gtest.h>

TEST(IndexQuoteTest, Examples)
{
    // The change is last minus ref, and the percentage is that change over ref: 990 against 1000
    // gives -10.00 and -1.00%. An unchanged price counts as rising, so it has the up arrow and is
    // not falling.
    struct Row {
        double last, ref;
        const char *newText, *zdText;
        bool falling;
    } rows[] = {
        {1012.34, 1000, "1012.34", "▲+12.34  ▲+1.23%", false},
        {990, 1000, "990.00", "▼-10.00  ▼-1.00%", true},
        {1000, 1000, "1000.00", "▲+0.00  ▲+0.00%", false},
        {1000, 0, "1000.00", "--", false}, // no reference yet: the change is not known
        {0, 0, "--", "", false},           // no quote yet: no zero price, no arrows
        {1000, -5, "1000.00", "--", false},
    };
    for (const Row &r : rows) {
        const TIndexQuoteText t = FormatIndexQuote(r.last, r.ref);
        EXPECT_EQ(t.Last, QString::fromUtf8(r.newText)) << r.last << " " << r.ref;
        EXPECT_EQ(t.Change, QString::fromUtf8(r.zdText)) << r.last << " " << r.ref;
        EXPECT_EQ(t.Falling, r.falling) << r.last << " " << r.ref;
    }
}

#include "common/Scopedlock.h"
#include "refresh/Refreshthreads.h"
#include "shell/Main.h"

#include <QLabel>

TEST(IndexQuoteTest, StatusBarLabelsTakeTheThemeColours)
{
    if (!GlobalLocksInitialised())
        InitGlobalLocks();
    TForm1 form;
    form.ThemeColors.main_kup_color = QColor(255, 0, 0);
    form.ThemeColors.main_kdown_color = QColor(0, 160, 0);
    ShowIndexQuote(form);
    EXPECT_EQ(form.Label_DP_new->text(), "--") << "no dp record yet: no price shown";
    EXPECT_EQ(form.Label_DP_zd->text(), QString());
    EXPECT_EQ(form.ProductTickStore.count("dp"), 0u) << "the read does not insert";
    {
        // The inner scope gives the lock back before ShowIndexQuote runs again.
        TScopedLock lock(2);
        form.ProductTickStore["dp"].Last = 990;
        form.ProductTickStore["dp"].PrevSettle = 1000;
    }
    ShowIndexQuote(form);
    EXPECT_EQ(form.Label_DP_new->text(), "990.00");
    EXPECT_EQ(form.Label_DP_zd->palette().color(QPalette::WindowText), QColor(0, 160, 0));
    EXPECT_EQ(form.Label_DP_new->palette().color(QPalette::WindowText), QColor(0, 160, 0));
}
