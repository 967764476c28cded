// The WiFi first-run check: the tutorial opens for a WiFi-only phone until
// the first connection, and never for a phone with USB.
#include "host/panes/WiFiAgentCheck.h"

#include "compat/commonry/CommonryState.h"
#include "sdk/CxRegSDK.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Runs the check with both of its effects replaced: addresses are recorded instead of opened, and
// waits are recorded instead of slept, so the tests take no real time.
struct CheckRun
{
    std::vector<std::u16string> opened;
    std::vector<std::chrono::milliseconds> waited;

    void operator()()
    {
        keystone::IsSupportWiFiOnly(
            [this](const std::u16string& url) {
                opened.push_back(url);
                return true;
            },
            [this](std::chrono::milliseconds wait) { waited.push_back(wait); });
    }
};

} // namespace

TEST(WiFiAgentCheck, PhoneWithUsbTouchesNoFileAndOpensNothing)
{
    // The link state is shared by the whole process, so each test sets its own. This value differs
    // from the WiFi-only 0x00020000 by the bit 0x00010000.
    commonry::state().engineConnCap.update([&](CONN_CAP_INFO& link) { link.dwWords[0] = 0x00030000; });
    CheckRun run;
    run();
    EXPECT_TRUE(run.opened.empty());
    // The wait comes even when nothing is opened.
    EXPECT_EQ(run.waited, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(1500)});
    // With USB present this call leaves no profile behind, so the ready state stays false.
    keystone::SetWiFiAgentReady();
    EXPECT_FALSE(std::filesystem::exists(keystone::WiFiProfilePath()));
    EXPECT_FALSE(keystone::IsWiFiAgentReady());
}

TEST(WiFiAgentCheck, WiFiOnlyPhoneSeesTheTutorialUntilTheFirstConnection)
{
    commonry::state().engineConnCap.update([&](CONN_CAP_INFO& link) { link.dwWords[0] = 0x00020000; });
    CheckRun first;
    first();
    EXPECT_EQ(first.opened, std::vector<std::u16string>{keystone::kDefaultWiFiTutorialUrl});

    // The ready mark is kept in the profile, not in the run, so a new CheckRun finds it.
    keystone::SetWiFiAgentReady();
    EXPECT_TRUE(keystone::IsWiFiAgentReady());
    CheckRun later;
    later();
    EXPECT_TRUE(later.opened.empty());
}

TEST(WiFiAgentCheck, DamagedProfileOrAddressFallsBackToDefaults)
{
    commonry::state().engineConnCap.update([&](CONN_CAP_INFO& link) { link.dwWords[0] = 0x00020000; });
    // An ofstream creates a file but not its directories.
    std::filesystem::create_directories(keystone::WiFiProfilePath().parent_path());
    std::ofstream(keystone::WiFiProfilePath(), std::ios::binary) << "\xFF\xFE[CHECK_INFOR\x00=\xFF garbage";
    // An unreadable profile counts as not ready, so the tutorial still opens below.
    EXPECT_FALSE(keystone::IsWiFiAgentReady());

    CxRegSDK settings(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo");
    // A file: address is passed over for the default; the https one below is used as given.
    settings.WriteProfileStringW(u"GUI", u"WiFiTutorialUrl", u"file:///etc/passwd");
    EXPECT_EQ(keystone::WiFiTutorialUrl(), keystone::kDefaultWiFiTutorialUrl);
    settings.WriteProfileStringW(u"GUI", u"WiFiTutorialUrl", u"https://example.org/wifi");
    CheckRun run;
    run();
    EXPECT_EQ(run.opened, std::vector<std::u16string>{u"https://example.org/wifi"});
}
