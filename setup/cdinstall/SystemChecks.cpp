/*
 * Answers what the installer asks about its surroundings: the running system, the instance lock,
 * the screen, the user and other processes. CurrentOsVersion fills one cached OsVersion, from the
 * source that was set or from os-release. The version tests, GetServicePack, GetOSName and
 * MatchOSList all work on copies of it. Sources, cache and held locks share one object behind one
 * mutex. The screen and window queries depend on a source set beforehand and report failure or no
 * window without one.
 */
#include "setup/cdinstall/SystemChecks.h"

#include "compat/win/FileLock.h"
#include "compat/win/Paths.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace setup {

namespace {

// The state shared by the whole process. The mutex guards all the other fields, so code that
// touches one takes it first.
struct Checks
{
    std::mutex mutex;
    OsVersionSource source;
    // Empty until the first CurrentOsVersion call, and again after SetOsVersionSource.
    std::optional<OsVersion> cached;
    ScreenSizeSource screen;
    ProcessWindowSource windows;
    // Owns the descriptors of the instance locks taken so far. Nothing removes an entry, since
    // closing its descriptor would give the lock up.
    std::vector<compat::UniqueFd> locks;
};

// The object is created on first use and never deleted, so the locks last until the process ends
// and late callers never meet a destroyed mutex.
Checks& checks()
{
    static auto* instance = new Checks;
    return *instance;
}

std::string unquote(std::string value)
{
    // The size test keeps a lone quote from counting as both opening and closing one. "12" in
    // matching quotes becomes 12, while mismatched quotes stay as they are.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

bool isNT(const OsVersion& v)
{
    return v.platform == OsVersion::Platform::WindowsNT;
}

bool is9x(const OsVersion& v)
{
    return v.platform == OsVersion::Platform::Windows9x;
}

} // namespace

// A file that cannot be opened ends the loop at once and leaves the distribution empty, which
// CurrentOsVersion takes as the sign to try its second path.
OsVersion ReadOsRelease(const std::string& path)
{
    OsVersion version;
    std::ifstream in(path);
    std::string line;
    std::string name;
    while (std::getline(in, line)) {
        const auto equals = line.find('=');
        // An empty line has no equals sign, so the first test skips it before line[0] is looked
        // at.
        if (equals == std::string::npos || line[0] == '#')
            continue;
        const std::string key = line.substr(0, equals);
        // Cutting at the first equals sign keeps later ones in the value. Trimming comes before
        // unquoting, as white space after the closing quote would otherwise hide it.
        const std::string value = unquote(TrimWhite(line.substr(equals + 1)));
        if (key == "ID")
            version.distribution = value;
        else if (key == "VERSION_ID")
            version.release = value;
        else if (key == "PRETTY_NAME")
            version.prettyName = value;
        else if (key == "NAME")
            name = value;
    }
    // NAME=Foo with VERSION_ID=12 gives "Foo 12". The trim removes the joining space when one of
    // the two is missing.
    if (version.prettyName.empty())
        version.prettyName = TrimWhite(name + " " + version.release);
    return version;
}

void SetOsVersionSource(OsVersionSource source)
{
    std::lock_guard lock(checks().mutex);
    checks().source = std::move(source);
    // Without this the answer of the former source would stay in use.
    checks().cached.reset();
}

// The source runs with the mutex held, and the mutex is not recursive: a source must not call back
// into the version tests or the setters here. Callers get a copy, which a later change of source
// does not touch.
OsVersion CurrentOsVersion()
{
    std::lock_guard lock(checks().mutex);
    Checks& c = checks();
    if (!c.cached) {
        if (c.source) {
            c.cached = c.source();
        } else {
            OsVersion version = ReadOsRelease("/etc/os-release");
            // A missing ID counts as a failed read, even if other keys were found.
            if (version.distribution.empty())
                version = ReadOsRelease("/usr/lib/os-release");
            c.cached = version;
        }
    }
    return *c.cached;
}

bool IsWindows95()
{
    const OsVersion v = CurrentOsVersion();
    return is9x(v) && v.minor == 0;
}

bool IsWindows98()
{
    const OsVersion v = CurrentOsVersion();
    // Second Edition has the same minor version, so this is true for it too; IsWindows98SE tells
    // them apart by build.
    return is9x(v) && v.minor == 10;
}

bool IsWindows98SE()
{
    const OsVersion v = CurrentOsVersion();
    // Windows 9x keeps the version in the upper half of the build number, so only the lower half
    // is compared: 0x040A08AE & 0xFFFF is 0x08AE, which is 2222.
    return is9x(v) && v.minor == 10 && (v.build & 0xFFFF) == 2222;
}

bool IsWindowsME()
{
    const OsVersion v = CurrentOsVersion();
    return is9x(v) && v.major == 4 && v.minor >= 90;
}

bool IsWindowsNT4()
{
    const OsVersion v = CurrentOsVersion();
    // Takes in NT releases before 4 as well.
    return isNT(v) && v.major <= 4;
}

bool IsWindows2000()
{
    const OsVersion v = CurrentOsVersion();
    return isNT(v) && v.major == 5 && v.minor == 0;
}

bool IsWindowsXP()
{
    const OsVersion v = CurrentOsVersion();
    // Any 5.x but 5.0 counts, so 5.2 passes as well as 5.1.
    return isNT(v) && v.major == 5 && v.minor != 0;
}

bool IsWindowsVista()
{
    const OsVersion v = CurrentOsVersion();
    return isNT(v) && v.major == 6 && v.minor == 0;
}

bool IsWindowsNT()
{
    return isNT(CurrentOsVersion());
}

bool IsWow64()
{
    return false;
}

bool IsTerminalServer()
{
    return false;
}

DWORD GetServicePack()
{
    const OsVersion v = CurrentOsVersion();
    // Pack 2 with minor 1 gives 0x00010002. The flag decides, so pack numbers left in a version
    // that reports none are ignored.
    return v.reportsServicePack ? (DWORD(v.servicePackMinor) << 16) | v.servicePackMajor : 0;
}

std::string GetOSName()
{
    const OsVersion v = CurrentOsVersion();
    if (v.platform == OsVersion::Platform::Linux)
        return v.prettyName.empty() ? "Unknown" : v.prettyName;
    if (IsWindowsXP())
        return "Windows XP";
    if (IsWindows2000())
        return "Windows 2000";
    if (IsWindowsME())
        return "Windows ME";
    if (IsWindows98SE())
        return "Windows 98SE";
    return "Unknown";
}

// The default answers only for a blank list. A list with entries but no match gives false,
// whatever the default is.
bool MatchOSList(const std::string& list, bool defaultResult)
{
    const std::string trimmed = TrimWhite(list);
    if (trimmed.empty())
        return defaultResult;
    StringList entries;
    SplitCommaList(UpperAscii(trimmed).c_str(), &entries, true);
    const OsVersion v = CurrentOsVersion();
    // Only the major pack number takes part in the comparison; the minor one in the upper half is
    // masked off.
    const DWORD servicePack = GetServicePack() & 0xFFFF;
    for (const std::string& entry : entries) {
        StringList fields;
        SplitText(entry.c_str(), &fields, ":", true);
        // Guarantees that fields[1] exists: "XP" gets an empty requirement, and anything after a
        // second colon is dropped.
        fields.resize(2);
        const std::string& name = fields[0];
        const std::string& requirement = fields[1];
        // "n+" asks for n or more; "n" (or "+n") for exactly n.
        auto meets = [&](long have) {
            if (requirement.empty())
                return true;
            const long n = ToInt(requirement);
            const auto plus = requirement.find('+');
            // With pack 3 installed, "2+" has its plus at position 1 and 3 >= 2 holds, while "2"
            // fails because 3 is not 2. A leading plus sits at position 0 and so does not open the
            // range.
            return plus != std::string::npos && plus > 0 ? have >= n : have == n;
        };
        // The Windows names are tried first and the distribution last. "98" accepts Second Edition
        // too, but "98:0" leaves it out. The list was put in upper case, so the distribution is as
        // well before the two are compared.
        bool match = false;
        if (name == "9X")
            match = v.platform != OsVersion::Platform::WindowsNT && v.platform != OsVersion::Platform::Linux;
        else if (name == "95")
            match = IsWindows95();
        else if (name == "98")
            match = IsWindows98() && !(requirement == "0" && IsWindows98SE());
        else if (name == "98SE")
            match = IsWindows98SE();
        else if (name == "ME")
            match = IsWindowsME();
        else if (name == "2000" || name == "2K")
            match = IsWindows2000() && meets(servicePack);
        else if (name == "XP")
            match = IsWindowsXP() && meets(servicePack);
        else if (name == "VISTA")
            match = IsWindowsVista() && meets(servicePack);
        else if (name == "NT4")
            match = IsWindowsNT4() && meets(servicePack);
        else if (v.platform == OsVersion::Platform::Linux && !v.distribution.empty())
            match = name == UpperAscii(v.distribution) && meets(ToInt(v.release));
        if (match)
            return true;
    }
    return false;
}

bool IsAlreadyRunning(const char* name)
{
    // Null and empty names both select the default instance.
    const std::string lockName = name && *name ? name : kDefaultInstanceName;
    // The name is the file's name in the runtime folder, never a path.
    if (lockName.find('/') != std::string::npos || lockName == "." || lockName == "..")
        return true;
    compat::UniqueFd lock = compat::tryLockFileExclusive(compat::runtimeFolder() / (lockName + ".lock"));
    if (!lock.valid())
        return true;
    std::lock_guard guard(checks().mutex);
    // Handing the descriptor over keeps the lock past this call; left in the local variable it
    // would be released on return.
    checks().locks.push_back(std::move(lock));
    return false;
}

bool RebootSystem()
{
    return false;
}

void SetScreenSizeSource(ScreenSizeSource source)
{
    std::lock_guard lock(checks().mutex);
    checks().screen = std::move(source);
}

bool GetScreenSize(int& width, int& height)
{
    ScreenSizeSource source;
    {
        std::lock_guard lock(checks().mutex);
        // The source is copied under the mutex but called after it is released, so it may itself
        // use the checks here and a slow one holds up nobody.
        source = checks().screen;
    }
    return source && source(width, height);
}

std::string GetLogonUserName()
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    std::string name;
    // getpwuid_r returns 0 with a null result when the user has no entry, hence the separate test
    // of found. The name lies inside buffer and is copied out before that goes away.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        name = found->pw_name;
    else if (const char* user = std::getenv("USER"))
        name = user;
    // GetUserNameA's buffer held 256 characters.
    return name.size() > 256 ? name.substr(0, 256) : name;
}

long GetParentProcessId()
{
    return long(::getppid());
}

std::string GetProcessImagePath(long processId)
{
    char path[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(processId) + "/exe";
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
    // readlink writes no terminating 0, so the length it returns bounds the text. A failure, such
    // as a process that has ended, gives -1 and thus an empty path.
    return length > 0 ? std::string(path, std::size_t(length)) : std::string();
}

void SetProcessWindowSource(ProcessWindowSource source)
{
    std::lock_guard lock(checks().mutex);
    checks().windows = std::move(source);
}

ProcessWindow FindProcessWindow(long processId, bool titled)
{
    std::function<ProcessWindow(long, bool)> find;
    {
        std::lock_guard lock(checks().mutex);
        find = checks().windows.find;
    }
    // Process numbers of 0 or below never reach the source.
    return find && processId > 0 ? find(processId, titled) : 0;
}

bool RaiseProcessWindow(ProcessWindow window)
{
    std::function<bool(ProcessWindow)> raise;
    {
        std::lock_guard lock(checks().mutex);
        raise = checks().windows.raise;
    }
    // The null window is refused here, so the result of a failed FindProcessWindow can be passed
    // straight in.
    return raise && window && raise(window);
}

} // namespace setup
