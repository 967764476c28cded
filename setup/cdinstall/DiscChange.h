// The disc change: when the chosen interface needs a disc that is not there,
// the installer copies itself (with the libraries beside it) and its INI
// files to a private folder of its own, starts the copy with "-c" and ends;
// the copy waits for it, asks for the disc until its tag file turns up in the
// original folder or on a mounted volume, and starts that disc's installer
// with the same choice. The next normal start removes the copy's folder.
#pragma once

#include "setup/cdinstall/CInstallConfig.h"

#include <functional>
#include <string>

namespace setup {

inline constexpr const char* kDiscInfoFile = "Info.ini";
inline constexpr const char* kDiscInfoSection = "*";
inline constexpr DWORD kParentWaitMs = 300000;

// Parent side: program is the running installer. True when the copy started.
bool PromptChangeDisc(const CInstallConfig& config, int discIndex, const std::string& program);

// The folders a disc may be in besides the installer's own: the roots of the
// mounted volumes. Tests replace the source (null restores it).
using VolumeSource = std::function<StringList()>;
void SetVolumeSource(VolumeSource source);
StringList MountedVolumes();

struct DiscChangeOptions
{
    std::string program; // the running copy
    DWORD parentWaitMs = kParentWaitMs;
};
// Child side: the whole run of the copy. Always 0.
int RunDiscChangeChild(CInstallConfig& config, const DiscChangeOptions& options);

} // namespace setup
