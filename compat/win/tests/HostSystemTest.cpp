#include "compat/win/HostSystem.h"

#include <gtest/gtest.h>

#include <thread>

TEST(HostSystem, LocaleNamesMapToWindowsLanguageIds)
{
    struct Case
    {
        const char* locale;
        WORD langId;
    };
    const Case cases[] = {
        {"zh_TW.UTF-8", 0x0404},
        {"zh_CN.UTF-8", 0x0804},
        {"zh_HK", 0x0C04},
        {"en_GB@euro", 0x0809},
        {"en_US.UTF-8", 0x0409},
        {"en", 0x0409},
        {"de_DE.UTF-8", 0x0407},
        {"ko_KR.UTF-8", 0x0412},
        {"ms_MY", 0x043E},
        {"C", 0x0409},
        {"POSIX", 0x0409},
        {"", 0x0409},
        {"xx_YY", 0x0409},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(compat::langIdFromLocaleName(c.locale), c.langId);
    }
}

TEST(HostSystem, ThreadIdsDifferPerThreadAndExecutableIsKnown)
{
    DWORD mine = compat::hostThreadId();
    DWORD other = 0;
    std::thread([&] { other = compat::hostThreadId(); }).join();
    EXPECT_NE(mine, 0u);
    EXPECT_NE(mine, other);
    EXPECT_EQ(compat::executablePath().filename(), "VerdigoWinTests");
}
