#include "compat/commonry/Commonry.h"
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
