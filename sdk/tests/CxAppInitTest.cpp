/*
 * Checks the program details CxAppInit records, its single-instance lock and the service tools.
 * The lock is tried from both sides: BasaltUAppPeer runs as another process that holds or tries a
 * name, while CxAppInit objects in the test compete with it or with each other. Message boxes and
 * beeps go to handlers that record them, so the test can check what a user would be told.
 */
#include "sdk/CxAppInit.h"
#include "compat/win/MessageBoxHook.h"
#include "compat/win/Paths.h"
#include "compat/win/Process.h"
#include "compat/win/Services.h"
#include "compat/win/TextCodec.h"

#include "sdk/tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>

namespace {

std::u16string g_lastBoxText;
std::u16string g_lastBoxCaption;

int recordBox(DWORD, std::u16string_view text, std::u16string_view caption, UINT, UINT)
{
    g_lastBoxText = text;
    g_lastBoxCaption = caption;
    return 1;
}

// The peer's exit code; nullopt when it did not start, which equals no expected code.
std::optional<int> runPeer(const std::vector<std::string>& arguments)
{
    auto peer = compat::Process::start("BasaltUAppPeer", arguments);
    if (!peer)
        return std::nullopt;
    return peer->wait(verdigo::test::kDeadlineMs);
}

TEST(CxAppInit, RecordsTheProgram)
{
    CxAppInit app;
    EXPECT_EQ(std::u16string(app.GetExecFileName()), u"BasaltUTests");
    EXPECT_EQ(
        compat::utf16ToUtf8(static_cast<const char16_t*>(app.GetExecDirectory())), compat::programFolder().string());
    EXPECT_EQ(app.IsServiceMode(), 0);
    app.WaitServiceStop(); // returns at once outside service mode
}

TEST(CxAppInit, OneInstanceAcrossProgramsUntilTheHolderDies)
{
    auto holder = compat::Process::start("BasaltUAppPeer", {"hold", "Keystone"});
    ASSERT_TRUE(holder);
    // The peer creates its window only after it got the lock, so once the window exists the tries
    // below cannot race the holder.
    ASSERT_TRUE(compat::waitForMainWindow(*holder, verdigo::test::kDeadlineMs)) << "the holder took the lock";

    EXPECT_EQ(runPeer({"try", "Keystone"}), 0);
    EXPECT_EQ(runPeer({"try", "keystone"}), 0) << "names meet whatever their case";
    EXPECT_EQ(runPeer({"try", "Dashlet"}), 1) << "another name is another instance";
    {
        // Static so that the handler, a lambda without captures, can count in it.
        static int beeps = 0;
        compat::setMessageBoxHandler(recordBox);
        compat::setBeepHandler([](DWORD frequency, DWORD ms) { beeps += frequency == 300 && ms == 300; });
        CxAppInit app;
        EXPECT_EQ(app.IsOnlyOneApp(u"KEYSTONE", u"%s is already running."), 0);
        EXPECT_EQ(g_lastBoxText, u"BasaltUTests is already running.");
        EXPECT_EQ(g_lastBoxCaption, u"BasaltUTests");
        EXPECT_EQ(beeps, 1) << "a second instance is told by a beep";
        compat::setMessageBoxHandler(nullptr);
        compat::setBeepHandler(nullptr);
    }

    // A crashed holder leaves nothing that keeps the next start out.
    holder->signal(SIGKILL);
    // Waits for the process to be gone, as the lock may be held until then.
    holder->wait(verdigo::test::kDeadlineMs);
    CxAppInit app;
    EXPECT_EQ(app.IsOnlyOneApp(u"Keystone", nullptr), 1);
    EXPECT_EQ(runPeer({"try", "Keystone"}), 0) << "we hold it now";
}

TEST(CxAppInit, InstanceNamesStayInsideTheRuntimeFolder)
{
    const char16_t* names[] = {u"../escape", u"a/b", u"..", u"", u"\u6a5f\u5668"};
    for (const char16_t* name : names) {
        SCOPED_TRACE(compat::utf16ToUtf8(name));
        // Two objects in one process compete like two programs: the second is refused while the
        // first is alive.
        CxAppInit first;
        CxAppInit second;
        EXPECT_EQ(first.IsOnlyOneApp(name, nullptr), 1);
        EXPECT_EQ(second.IsOnlyOneApp(name, nullptr), 0);
    }
    int locks = 0;
    // Both objects are gone by now but their lock files remain. The walk covers the whole suite
    // root, so a file written beside the runtime folder is found too.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(compat::suiteRoot().value())) {
        if (!entry.path().filename().string().ends_with("_APPMUTEX.lock"))
            continue;
        ++locks;
        EXPECT_EQ(entry.path().parent_path(), compat::runtimeFolder()) << entry.path();
    }
    // Five files also show that names such as ".." and "" do not share a lock.
    EXPECT_EQ(locks, 5) << "one lock file per name";
}

TEST(CxAppInit, ServiceToolsReportAMissingServiceManager)
{
    testing::internal::CaptureStdout();
    CxInstallService(u"/bin/true", u"verdigo-test", u"Verdigo test", nullptr, 0);
    CxStopService(u"verdigo-test", u"Verdigo test");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("OpenSCManager failed - "), std::string::npos) << out;
}

} // namespace
