#include "compat/commonry/Commonry.h"
#include "compat/commonry/HostServices.h"
#include "sdk/CxLogMsg.h"

#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(Commonry, LoggersStartNullAndReachTheProgramsLogger)
{
    EXPECT_EQ(g_pDbgUI, nullptr);
    EXPECT_EQ(g_pDbgEng, nullptr);
    EXPECT_EQ(g_pDbgPanel, nullptr);

    auto file = compat::tempFolder() / "eng.log";
    g_pDbgEng = new CxLogMsg(kLogToFile, compat::utf8ToUtf16(file.string()).c_str(), 1, 0, 0, 100000);
    if (g_pDbgEng)
        g_pDbgEng->LogMsg(u"engine %d", 1);
    delete g_pDbgEng;
    g_pDbgEng = nullptr;
    EXPECT_EQ(std::filesystem::file_size(file), 2u + 2u * 8u);
}

TEST(AutoSyncLockTest, OneHolderAtATimeUntilItLetsGo)
{
    int host = 0;
    int panel = 0;
    ASSERT_TRUE(LockAutoSync(&host));
    EXPECT_FALSE(LockAutoSync(&panel));
    EXPECT_FALSE(LockAutoSync(&host)); // not twice for one holder
    UnlockAutoSync(&panel); // holds nothing: changes nothing
    EXPECT_FALSE(LockAutoSync(&panel));
    UnlockAutoSync(&host);
    EXPECT_TRUE(LockAutoSync(&panel));
    UnlockAutoSync(&panel);
}
