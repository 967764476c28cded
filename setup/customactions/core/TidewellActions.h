// The custom actions of the suite's package: is the suite running, the user
// interface language into the settings and the help files, the clean-up at
// removal, and the extra command line of a setup program. Results are
// installer result codes (0 success). Any thread, one call at a time.
#pragma once

#include "setup/customactions/InstallerSession.h"

#include <functional>
#include <string>

namespace tidewell {

inline constexpr unsigned kSuccess = 0;
inline constexpr unsigned kFunctionFailed = 1627;
inline constexpr const char* kRunningObjectName = "** Veltrax [Tellurio APP] Runnng... **";
inline constexpr const char* kSuiteGuiKey = "Software\\Veltrax\\Verdigo\\GUI";
inline constexpr const char* kTuneLanguageKey = "Software\\Veltrax\\Ostrel\\GUI";

// Whether one of the user's panel, host or engine runs; the default looks at
// the user's processes. Tests replace it (null restores the default).
void SetSuiteRunningProbe(std::function<bool()> probe);

unsigned CheckProgramRunning(InstallerSession& session);
unsigned SetRegLang(InstallerSession& session);
unsigned TuneLanguage(InstallerSession& session);
unsigned OnUninstall(InstallerSession& session);

// Copies each file of folder matching pattern whose name holds the
// language's tag ("Help_English.chm") over the name without it ("Help.chm").
void InstallLanguageHelpFile(
    const std::string& folder, const std::string& language, const std::string& pattern, bool descend);
// Deletes what one REMOVE_FILES pattern names inside the install folder:
// files and links (never what a link points to), never folders. A pattern
// that leaves the folder, has a link or a wildcard in its folder part, or is
// absolute is refused: false, with a trace line.
bool RemoveMatchingFiles(const std::string& installFolder, const std::string& pattern);
// The extra command line for the setup program at path; empty when none.
std::string ComposeSetupCommandLine(const std::string& path);

// Trace lines (the debugger output elsewhere) go to standard error.
void Trace(const std::string& text);

} // namespace tidewell
