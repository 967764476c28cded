// The package setup program that the installer's package tasks run: it
// installs a package (a zip archive with its properties file) into the
// install folder, records the product and every file it wrote, writes the
// desktop entries, the link handlers, the autostart entry and the language
// settings through the custom actions, and removes exactly what it recorded.
//   verdigo-package-setup /q<mode> [/r] /s PACKAGE [/o NAME=VALUE]...
//   verdigo-package-setup /x /q<mode> /s PACKAGE
// Results are the protocol's codes (0, 1, 2, 1602, 3010); the program's exit
// status carries them through PackageExitStatus.
#pragma once

#include "setup/cdinstall/shared/SetupHelpers.h"

#include <string>

namespace setup {

// Values recorded for an installed product below its key.
inline constexpr const char* kProductFolderValue = "InstallLocation";
inline constexpr const char* kProductFilesValue = "Files";
inline constexpr const char* kProductHiddenValue = "ARPSYSTEMCOMPONENT";
// The application menu's entries the package writes.
inline constexpr const char* kMenuEntryName = "verdigo.desktop";
inline constexpr const char* kUninstallEntryName = "verdigo-uninstall.desktop";
// Beside the setup program: [Tellurio Application] "Install Folder" may name
// the install folder (an absolute path); otherwise the suite's default.
inline constexpr const char* kInstallFolderKey = "Install Folder";

enum PackageResult {
    kPackageOk = 0,
    kPackageError = 1,
    kPackageNotFound = 2,
    kPackageCanceled = 1602,
};

// arguments: the command line without the program; programFolder: where the
// setup program lies (its Install.ini).
int RunPackageSetup(const StringList& arguments, const std::string& programFolder);
// The install folder the setup program uses.
std::string PackageInstallFolder(const std::string& programFolder);

} // namespace setup
