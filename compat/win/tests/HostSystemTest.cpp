#include "compat/win/HostSystem.h"

#include <gtest/gtest.h>

#include <thread>

TEST(HostSystem, ThreadIdsDifferPerThreadAndExecutableIsKnown)
{
    DWORD mine = compat::hostThreadId();
    DWORD other = 0;
    std::thread([&] { other = compat::hostThreadId(); }).join();
    EXPECT_NE(mine, 0u);
    EXPECT_NE(mine, other);
    EXPECT_EQ(compat::executablePath().filename(), "VerdigoWinTests");
}
