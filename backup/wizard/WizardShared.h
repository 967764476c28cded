// What every page of the backup and restore wizard shares: the default
// backup folder, folder creation, numbers and texts of the string table and
// the wizard's Cancel button. UI thread.
#pragma once

#include "safekeepdll_export.h"

#include "backup/format/BackupFormat.h"
#include "compat/win/WinTypes.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QWizard;

namespace safekeep {

// The title the process pages ask for; the string table leaves it out on
// purpose, so the page captions stay. (The page fonts are the strings
// kPageTitleSize, kPageTextSize and kPageFontFace of res/strings.tsv.)
inline constexpr UINT kPageTitleString = 17001;

// Creates every folder along path ("/" separated), the last part too unless
// leaveLast; creation errors are ignored. 1.
SAFEKEEPDLL_EXPORT int CreateFolderPath(const std::u16string& path, bool leaveLast);
// The documents folder joined with "Verdigo/Safekeep", made when missing;
// empty when there is no documents folder.
SAFEKEEPDLL_EXPORT std::u16string GetDefaultBackupFolder();
// The string as a number (0 when missing or not one), and as text.
SAFEKEEPDLL_EXPORT int LoadStringInt(UINT id);
SAFEKEEPDLL_EXPORT std::u16string LoadStringText(UINT id);
// The page's title (the wizard's page at index) from a string; unchanged
// when the string is missing.
SAFEKEEPDLL_EXPORT void SetWizardPageTitle(QWizard* wizard, int index, UINT id);
SAFEKEEPDLL_EXPORT void EnableWizardCancel(QWizard* wizard, bool enable);

// Removes a file the engine made for a page, in the suite's temp folder; a
// path that a reply names anywhere else is left alone.
SAFEKEEPDLL_EXPORT void RemoveEngineFile(const std::filesystem::path& path);
// The records of the phone's bookmark file the engine copied to path (read
// whole, in network byte order), which is then removed; nothing when it
// cannot be read or is damaged.
SAFEKEEPDLL_EXPORT std::optional<std::vector<BookmarkRecord>> TakeEngineBookmarkFile(const std::filesystem::path& path);

} // namespace safekeep
