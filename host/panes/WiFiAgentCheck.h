// The WiFi first-run check: until a WiFi-only phone has connected once,
// each start of the host opens the WiFi set-up tutorial page. The flag
// lives in "verdigo_cfg.ini" in the application-data folder; the page's
// address is a setting (GUI\Keystone value WiFiTutorialUrl). The check runs
// on a short worker thread that touches no window.
#pragma once

#include "keystonepanes_export.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace keystone {

KEYSTONEPANES_EXPORT extern const char16_t* const kDefaultWiFiTutorialUrl;

// <application data>/verdigo_cfg.ini
KEYSTONEPANES_EXPORT std::filesystem::path WiFiProfilePath();
// The tutorial address from the settings; the default when it is unset or
// is not an http or https address.
KEYSTONEPANES_EXPORT std::u16string WiFiTutorialUrl();

KEYSTONEPANES_EXPORT bool IsWiFiAgentReady();
// Called when the engine status becomes 3 or 4.
KEYSTONEPANES_EXPORT void SetWiFiAgentReady();

// The worker's body: waits (the main window shows meanwhile), then for a
// WiFi-only phone not yet ready opens the tutorial through open. wait is
// replaceable for tests.
KEYSTONEPANES_EXPORT void IsSupportWiFiOnly(
    const std::function<bool(const std::u16string&)>& open, const std::function<void(std::chrono::milliseconds)>& wait);
// Starts the worker with the shell's "open" (posted to the GUI thread) and
// a real 1.5 s wait; the thread is detached and ends by itself.
KEYSTONEPANES_EXPORT void StartWiFiAgentCheck();

} // namespace keystone
