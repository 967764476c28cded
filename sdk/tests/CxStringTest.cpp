#include "sdk/CxString.h"

#include <gtest/gtest.h>

TEST(CxString, Basic)
{
    CxString s(u"abc");
    EXPECT_EQ(s.GetLength(), 3);
}
