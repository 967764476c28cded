/*
 * Opens a set-up page some time after start when the phone is WiFi-only and a stored flag is still
 * 0. StartWiFiAgentCheck arms a timer on the GUI loop, which runs IsSupportWiFiOnly; that reads
 * the flag through IsWiFiAgentReady and the address through WiFiTutorialUrl. SetWiFiAgentReady
 * writes the flag to the same profile file, which ends the page's opening on later starts.
 */
#include "host/panes/WiFiAgentCheck.h"

#include "compat/commonry/Commonry.h"
#include "compat/ui/OpenService.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"
#include "datamodel/SundrixGlobals.h"
#include "host/panes/ConnectionCap.h"
#include "sdk/CxLogMsg.h"
#include "sdk/CxRegSDK.h"
#include "sdk/ProfileFile.h"

#include <QCoreApplication>
#include <QTimer>

namespace keystone {

const char16_t* const kDefaultWiFiTutorialUrl = u"https://www.veltrax.com/verdigo/wifi-setup.html";

namespace {

constexpr const char16_t* kCheckSection = u"CHECK_INFOR";
constexpr const char16_t* kKey = u"WIFI_AGENT_READY";

void log(const char16_t* text)
{
    // The text goes in as an argument, so percent signs in it are not read as format codes.
    if (g_pDbgUI)
        g_pDbgUI->LogMsg(u"%s", text);
}

std::u16string profilePath()
{
    return compat::utf8ToUtf16(WiFiProfilePath().string());
}

} // namespace

std::filesystem::path WiFiProfilePath()
{
    return std::filesystem::path(std::u16string(g_szAppDataPath)) / "verdigo_cfg.ini";
}

std::u16string WiFiTutorialUrl()
{
    const CxString root = g_szRegRootPath.IsEmpty() ? CxString(u"Software\\Veltrax\\Verdigo") : g_szRegRootPath;
    CxRegSDK profile(HKEY_CURRENT_USER, root);
    const CxString value = profile.GetProfileStringW(u"GUI", u"WiFiTutorialUrl", kDefaultWiFiTutorialUrl);
    std::u16string url(static_cast<const char16_t*>(value), static_cast<std::size_t>(value.GetLength()));
    // rfind from position 0 matches only a prefix, and case counts. The test matters because the
    // value is later handed to the shell's "open", which also starts programs and files.
    if (url.rfind(u"http://", 0) != 0 && url.rfind(u"https://", 0) != 0) {
        log(u"WiFiTutorialUrl is not an http or https address; the default is used\n");
        return kDefaultWiFiTutorialUrl;
    }
    return url;
}

bool IsWiFiAgentReady()
{
    // False here does not mean that the tutorial is due, so callers check IsWiFiOnlyPhone
    // themselves, as IsSupportWiFiOnly does.
    if (!IsWiFiOnlyPhone()) {
        log(u"InitInstance: support WiFi/USB\n");
        return false;
    }
    int ready = 0;
    // A profile that cannot be opened leaves ready at 0, which counts as not ready.
    if (const DWORD handle = RD_BEGIN(profilePath().c_str(), false)) {
        ready = static_cast<int>(RD_INT(kCheckSection, kKey, 0, handle));
        RD_END(handle);
    }
    if (g_pDbgUI)
        g_pDbgUI->LogMsg(u"InitInstance: support WiFi only (%s)\n", ready ? u"o" : u"x");
    return ready != 0;
}

void SetWiFiAgentReady()
{
    if (!IsWiFiOnlyPhone())
        return;
    compat::ensurePrivateFolder(compat::dataFolder());
    if (const DWORD handle = WR_BEGIN(profilePath().c_str(), false)) {
        WR_INT(kCheckSection, kKey, 1, handle);
        if (!WR_END(handle))
            log(u"SetWiFiAgentReady: verdigo_cfg.ini could not be written\n");
    } else {
        log(u"SetWiFiAgentReady: verdigo_cfg.ini could not be opened\n");
    }
}

void IsSupportWiFiOnly(
    const std::function<bool(const std::u16string&)>& open, const std::function<void(std::chrono::milliseconds)>& wait)
{
    log(u"ShowWiFiAgentMsg >>>\n");
    // The wait comes before the phone check, so the check uses what is known of the phone by then.
    wait(std::chrono::milliseconds(1500));
    if (IsWiFiOnlyPhone()) {
        log(u"IsSupportWiFiOnly()\n");
        if (!IsWiFiAgentReady()) {
            const std::u16string url = WiFiTutorialUrl();
            if (g_pDbgUI)
                g_pDbgUI->LogMsg(u"%s\n", url.c_str());
            open(url);
        }
    }
    log(u"ShowWiFiAgentMsg <<<\n");
}

void StartWiFiAgentCheck()
{
    // The wait runs on the GUI loop rather than a thread of its own: nothing
    // is left running on a thread when the host ends within the 1.5 s.
    QTimer::singleShot(1500, QCoreApplication::instance(), [] {
        // The timer has already spent the 1.5 s, so the wait passed in is empty; a real one would
        // block the GUI loop.
        IsSupportWiFiOnly(
            [](const std::u16string& url) {
                // ShellExecute reports success by a value above 32.
                return ShellExecute(nullptr, u"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL) > 32;
            },
            [](std::chrono::milliseconds) {});
    });
}

} // namespace keystone
