// The engine's log files: the logger's lines from a real engine run, a log
// folder that cannot be made, and the device-change path from a USB event
// (through a stand-in udev source) or a posted WM_DEVICECHANGE to the log
// line and the re-armed connection attempts.
#include "engine/EngineLog.h"
#include "TestFiles.h"
#include "WaitUntil.h"
#include "compat/commonry/Commonry.h"
#include "compat/net/Socket.h"
#include "compat/win/Paths.h"
#include "compat/win/Process.h"
#include "engine/EngineProcess.h"
#include "sdk/CxRegSDK.h"
#include "sdk/tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

using namespace engine;
using enginetest::slurp;
namespace fs = std::filesystem;

namespace {

constexpr auto kLogDeadline = std::chrono::seconds(60);

// The logger writes UTF-16LE; the lines here are ASCII.
std::string readUtf16(const fs::path& file)
{
    const std::string bytes = slurp(file);
    std::string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        if (bytes[i + 1] == 0)
            text += bytes[i];
    return text;
}

template<class Condition>
bool waitForLog(Condition condition)
{
    return verdigo::harness::waitUntil(condition, kLogDeadline);
}

// Takes the place of the log folder, so it cannot be made (root or not).
void blockLogFolder()
{
    fs::create_directories(EngineLogFolder().parent_path());
    std::ofstream(EngineLogFolder()) << "not a folder";
}

// A udev monitor stand-in: each datagram is one USB device event.
class FakeUsb : public compat::net::DeviceEventSource
{
public:
    explicit FakeUsb(compat::net::Socket events)
        : m_events(std::move(events))
    { }
    int fd() const override { return m_events.fd(); }
    std::optional<compat::net::DeviceProperties> next() override
    {
        char action[16] = {};
        if (compat::net::receiveSome(m_events, action, sizeof action - 1, 0) <= 0)
            return std::nullopt;
        return compat::net::DeviceProperties{{"ACTION", action}, {"SUBSYSTEM", "usb"}, {"DEVTYPE", "usb_device"}};
    }

private:
    compat::net::Socket m_events;
};

} // namespace

TEST(EngineLog, AnEngineRunLogsItsStartVersionAndEnd)
{
    auto process = compat::Process::start(verdigo::test::programFolder() / "Veyor", {"/INIT_CAP"});
    ASSERT_TRUE(process);
    ASSERT_EQ(process->wait(60000), std::optional<int>(0));
    const std::string log = readUtf16(EngineLogFile());
    const char* lines[] = {"=============================================", "START VERDIGO ENGINE (WiFi Only) >>>",
        "Version: ", "END VERDIGO ENGINE (", ") <<<"};
    std::size_t at = 0;
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        const std::size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << log;
        at = found;
    }
    // The log belongs to the user alone.
    EXPECT_EQ(
        fs::status(EngineLogFolder()).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

TEST(EngineLog, ALogFolderThatCannotBeMadeDoesNotStopTheEngine)
{
    blockLogFolder();
    commonry::state().cap.store(ME_CAPABILITY{});
    auto process = compat::Process::start(verdigo::test::programFolder() / "Veyor", {"/INIT_CAP"});
    ASSERT_TRUE(process);
    EXPECT_EQ(process->wait(60000), std::optional<int>(0));
    EXPECT_EQ(std::u16string(g_cap.szModel), u"Android");
    EXPECT_TRUE(fs::is_regular_file(EngineLogFolder()));
}

TEST(EngineDeviceChange, AUsbEventOrAPostedChangeReArmsTheConnectionAndIsLogged)
{
    struct Case
    {
        const char* name;
        int logFlag; // DeviceChangeLog
        bool blocked; // the log folder cannot be made
        bool logged; // log_dev.txt is written
    };
    const Case cases[] = {
        {"log on", 7, false, true},
        {"log off", 0, false, false},
        {"log on, folder blocked", 1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        verdigo::test::TestRoot root;
        if (c.blocked)
            blockLogFolder();
        CxRegSDK reg(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo");
        reg.WriteProfileInt(u"ENGINE", u"DeviceChangeLog", c.logFlag);
        // No connection can be made: no stored address, no broadcast.
        reg.WriteProfileInt(u"ENGINE\\Agent", u"LastAddr", 0);
        reg.WriteProfileInt(u"ENGINE\\Agent", u"UseAutoDisc", 0);
        SetSystemExistFlag(true);
        g_bTerminateThread = 0;
        g_bLaunchUIFunction = 0;
        g_pMainFrame = nullptr;
        // The frame sets this once it has read the settings; anything else
        // here means the wait below has not seen that yet.
        g_nPlugInTestCounter = 0;

        auto near = std::make_shared<compat::net::Socket>();
        compat::net::Socket far;
        ASSERT_TRUE(compat::net::socketPair(compat::net::PairKind::Packets, *near, far));
        EngineProcess process;
        process.SetDeviceSource([near] { return std::make_unique<FakeUsb>(std::move(*near)); });
        auto run = std::async(std::launch::async, [&process] { return process.Run({"not-a-start-string"}); });
        ASSERT_TRUE(waitForLog([] { return g_pMainFrame != nullptr && g_nPlugInTestCounter == 0x7FFFFFFF; }));
        EXPECT_EQ(reg.GetProfileIntW(u"ENGINE", u"DeviceChangeLog", -1), c.logFlag ? 1 : 0);

        // Each change re-arms two connection attempts, which fail here and
        // count the counter down to 0; "none pending" is then set again (the
        // connection thread leaves it alone), so the next change is seen.
        struct Change
        {
            const char* usbAction; // sent through the watcher, or
            WPARAM posted; // posted to the frame as Windows would
            const char* line;
        };
        const Change changes[] = {
            {"add", 0, "\"DBT_DEVICEARRIVAL\" g_nPlugInTestCounter: 2147483647 --> 2"},
            {nullptr, 0x0018, "\"DBT_CONFIGCHANGED\" g_nPlugInTestCounter: 2147483647 --> 2"},
            {nullptr, 0x1234, "\"unknow event...\" g_nPlugInTestCounter: 2147483647 --> 2"},
            {"remove", 0, "\"DBT_DEVICEREMOVECOMPLETE\" g_nPlugInTestCounter: 2147483647 --> 2"},
        };
        const std::size_t count = c.logged ? std::size(changes) : 1;
        for (std::size_t i = 0; i < count; ++i) {
            const Change& change = changes[i];
            g_nPlugInTestCounter = 0x7FFFFFFF;
            if (change.usbAction) {
                const auto n = std::strlen(change.usbAction);
                ASSERT_TRUE(compat::net::sendPacket(far, change.usbAction, n));
            } else {
                PostMessage(g_pMainFrame, WM_DEVICECHANGE, change.posted, 0);
            }
            ASSERT_TRUE(waitForLog([] { return g_nPlugInTestCounter <= 2; }));
            ASSERT_TRUE(waitForLog([] { return g_nPlugInTestCounter == 0; }));
        }

        g_bTerminateThread = 1;
        ASSERT_EQ(run.wait_for(kLogDeadline), std::future_status::ready);
        EXPECT_EQ(run.get(), 0);
        far.close();

        EXPECT_EQ(fs::exists(DeviceChangeLogFile()), c.logged);
        if (!c.logged)
            continue;
        const std::string log = slurp(DeviceChangeLogFile());
        std::istringstream lines(log);
        std::string line;
        for (const auto& change : changes) {
            SCOPED_TRACE(change.line);
            ASSERT_TRUE(std::getline(lines, line)) << log;
            EXPECT_NE(line.find(std::string(" - OnDeviceChange() ") + change.line), std::string::npos) << line;
        }
        EXPECT_FALSE(std::getline(lines, line)) << log;
    }
}
