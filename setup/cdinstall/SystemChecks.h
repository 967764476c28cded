// The installer's system checks: the version tests and their names, the OS
// list that the configuration files use, the single-instance lock and a few
// queries of the session. The version comes from a source that tests replace;
// on Linux it is the distribution and release of os-release, and every
// Windows test is false. Answers are cached until the source changes; the
// source is set before other threads ask.
#pragma once

#include "setup/cdinstall/shared/SetupHelpers.h"

#include <cstdint>
#include <functional>
#include <string>

namespace setup {

struct OsVersion
{
    enum class Platform { Windows9x, WindowsNT, Linux };
    Platform platform = Platform::Linux;
    DWORD major = 0;
    DWORD minor = 0;
    DWORD build = 0;
    // Service pack: Windows 9x reports none.
    bool reportsServicePack = false;
    WORD servicePackMajor = 0;
    WORD servicePackMinor = 0;
    // Linux: os-release's ID ("debian"), VERSION_ID ("12") and PRETTY_NAME.
    std::string distribution;
    std::string release;
    std::string prettyName;
};

using OsVersionSource = std::function<OsVersion()>;
// Null restores the system's own source (os-release); caches are dropped.
void SetOsVersionSource(OsVersionSource source);
// Reads an os-release file (KEY=value lines, values maybe quoted); an empty
// Linux version when it cannot be read.
OsVersion ReadOsRelease(const std::string& path);
OsVersion CurrentOsVersion();

bool IsWindows95();
bool IsWindows98();
bool IsWindows98SE();
bool IsWindowsME();
bool IsWindowsNT4();
bool IsWindows2000();
bool IsWindowsXP();
bool IsWindowsVista();
bool IsWindowsNT();
// No 32-bit view and no Terminal Server here: both are false.
bool IsWow64();
bool IsTerminalServer();
// Service pack minor << 16 | major; 0 when none is reported.
DWORD GetServicePack();
std::string GetOSName();
// Whether the running system is in the list. Windows names as ever
// ("XP:2+, 2000:4, 98SE"); on Linux a distribution ID with an optional
// release requirement ("debian:12+", "ubuntu").
bool MatchOSList(const std::string& list, bool defaultResult);

inline constexpr const char* kDefaultInstanceName = "__VX__{12ebba08-49ba-4f17-95d6-fda01806a8bc}";
// True when another process of the user holds the lock file of that name in
// the runtime folder, or it cannot be made; the lock is kept to the end.
bool IsAlreadyRunning(const char* name);
// Restarting the machine has no meaning here: never accepted.
bool RebootSystem();

using ScreenSizeSource = std::function<bool(int& width, int& height)>;
// The window side sets where the screen size comes from; without one the
// size cannot be read.
void SetScreenSizeSource(ScreenSizeSource source);
bool GetScreenSize(int& width, int& height);
std::string GetLogonUserName();
long GetParentProcessId();
std::string GetProcessImagePath(long processId);

// A top-level window of the desktop as the window system numbers it; 0 for none.
using ProcessWindow = std::uint32_t;
struct ProcessWindowSource
{
    std::function<ProcessWindow(long processId, bool titled)> find;
    std::function<bool(ProcessWindow window)> raise;
};
// The window side says how other programs' windows are found and raised;
// without it there are none.
void SetProcessWindowSource(ProcessWindowSource source);
// The first top-level window of the process; with titled, windows without a
// title are passed over. 0 when there is none.
ProcessWindow FindProcessWindow(long processId, bool titled);
// Puts the window at the top of the stacking order, neither moved nor
// resized; false when that cannot be done.
bool RaiseProcessWindow(ProcessWindow window);

} // namespace setup
