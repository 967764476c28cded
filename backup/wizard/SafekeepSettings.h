// The wizard's settings: the last backup file and the modules it held, under
// the user's "GUI\V2P1\[Safekeep]" key. The select pages read them; the
// backup process page writes both after a backup, the restore process page
// the file after a restore. Any thread.
#pragma once

#include "safekeepdll_export.h"

#include "sdk/CxRegSDK.h"

#include <cstdint>
#include <string>

namespace safekeep {

inline constexpr char16_t kLastBackupFile[] = u"LastBackupFile";
inline constexpr char16_t kLastBackupOption[] = u"LastBackupOption";

SAFEKEEPDLL_EXPORT CxRegSDK SafekeepSettings();

// Empty when never written.
SAFEKEEPDLL_EXPORT std::u16string ReadLastBackupFile();
SAFEKEEPDLL_EXPORT std::uint32_t ReadLastBackupOption(std::uint32_t fallback);
SAFEKEEPDLL_EXPORT void WriteLastBackupFile(const std::u16string& path);
SAFEKEEPDLL_EXPORT void WriteLastBackupOption(std::uint32_t modules);

} // namespace safekeep
