/*
 * Fails when the tests run without a live Qt application object.
 */
#include <gtest/gtest.h>
#include <QCoreApplication>

TEST(Build, ApplicationObjectExists)
{
    EXPECT_NE(QCoreApplication::instance(), nullptr);
}
