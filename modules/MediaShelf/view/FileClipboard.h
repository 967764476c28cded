// Files on the desktop's clipboard, in the form the desktop's file managers
// use (a list of local file addresses), so that files copied in a view paste
// in a file manager and the other way round. GUI thread only.
#pragma once

#include "mediashelf_export.h"

#include <string>
#include <vector>

namespace mediashelf {

// Puts the files on the clipboard; an empty list leaves it as it is.
MEDIASHELF_EXPORT void CopyFilesToClipboard(const std::vector<std::u16string>& paths);
// The local files on the clipboard; addresses of other kinds are left out.
MEDIASHELF_EXPORT std::vector<std::u16string> FilesOnClipboard();

} // namespace mediashelf
