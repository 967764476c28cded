// Test support: a phone object for the USB path (the agent's port forwarded
// to 127.0.0.1), with ADB stood in either by nothing or by a script.
#pragma once

#include "TestFiles.h"

#include "engine/CDroidManager.h"
#include "engine/C_AndroidME.h"
#include "sdk/CxRegSDK.h"

#include <memory>
#include <string>

namespace enginetest {

// A device manager whose ADB steps do nothing.
class NoAdb : public engine::CDroidManager
{
public:
    bool RunAdbForward(int, int) override { return true; }
    bool RunAdbKillServer() override { return true; }
};

// The real device manager running a stand-in ADB script from the test root:
// it succeeds, and notes its arguments in argsLog when one is given.
inline std::shared_ptr<engine::CDroidManager> scriptedAdb(const std::filesystem::path& argsLog = {})
{
    const auto adb = root() / "adb";
    const std::string script
        = argsLog.empty() ? "#!/bin/sh\nexit 0\n" : "#!/bin/sh\necho \"$@\" >> '" + argsLog.string() + "'\n";
    // Left alone when already there: a phone may be running it.
    if (slurp(adb) != script) {
        std::ofstream(adb) << script;
        std::filesystem::permissions(adb, std::filesystem::perms::owner_all);
    }
    CxRegSDK(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\ENGINE")
        .WriteProfileStringW(u"Agent", u"AdbPath", adb.u16string().c_str());
    return std::make_shared<engine::CDroidManager>();
}

// A phone object (not yet connected) for the agent at port on the USB path;
// the last address is set to the loopback forward.
template<class Phone = engine::C_AndroidME>
std::unique_ptr<Phone> usbPhone(
    std::uint16_t port, std::shared_ptr<engine::CDroidManager> manager = std::make_shared<NoAdb>())
{
    CxRegSDK(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\ENGINE")
        .WriteProfileInt(u"Agent", u"LastAddr", int(engine::kLoopbackAddress));
    engine::PhoneOptions options;
    options.manager = std::move(manager);
    options.agentPort = port;
    return std::make_unique<Phone>(options);
}

} // namespace enginetest
