/*
 * Checks the two states of a heartbeat: before a stamp it gives age -1 and no text, after Stamp()
 * a non-negative age and 19 characters of text, until Reset().
 */
#include "platform/Heartbeat.h"

#include <gtest/gtest.h>

TEST(Heartbeat, NeverStampedHasNoAgeNorText)
{
    THeartbeat hb;
    EXPECT_FALSE(hb.Stamped());
    EXPECT_EQ(hb.AgeMs(), -1);
    EXPECT_EQ(hb.Text(), "");
}

TEST(Heartbeat, StampGivesSmallAgeAndTextForm)
{
    THeartbeat hb;
    hb.Stamp();
    EXPECT_TRUE(hb.Stamped());
    EXPECT_GE(hb.AgeMs(), 0);
    const std::string t = hb.Text();
    ASSERT_EQ(t.size(), 19u) << t;
    EXPECT_EQ(t[4], '-');
    EXPECT_EQ(t[7], '-');
    EXPECT_EQ(t[10], ' ');
    EXPECT_EQ(t[13], ':');
    EXPECT_EQ(t[16], ':');
    hb.Reset();
    EXPECT_FALSE(hb.Stamped());
}
