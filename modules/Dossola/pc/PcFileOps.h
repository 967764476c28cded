// The PC pane's changes to the PC's files apart from the window: a new
// folder under a free name, checked names typed by the user, renames that
// never replace what is there, and deletes that remove links as links.
// Pure file work; any thread.
#pragma once

#include "dossola_export.h"

#include <string>

namespace dossola {

// Blanks cut from both ends.
DOSSOLA_EXPORT std::u16string TrimBlanks(const std::u16string& text);

// A name typed by the user names one entry of one folder: not empty, none
// of \ / : * ? " < > |, no control characters, not "." or "..".
DOSSOLA_EXPORT bool IsValidPcName(const std::u16string& name);

// Makes base, else base1 ... base36, in folder; the name made, or empty.
DOSSOLA_EXPORT std::u16string MakeNewPcFolder(const std::u16string& folder, const std::u16string& base);

// Renames from into to; false when to exists (it is never replaced) or the
// rename failed.
DOSSOLA_EXPORT bool RenamePcEntry(const std::u16string& from, const std::u16string& to);

// Deletes a file even when read-only; a link is removed, never followed.
DOSSOLA_EXPORT bool DeletePcFile(const std::u16string& path);

enum class PcFolderDelete { Deleted, FileFailed, FolderKept };

// Deletes the folder's visible files, then the folder. FileFailed stops at
// the first file that would not go (its path in failedFile); FolderKept
// when sub-folders or hidden entries keep the folder.
DOSSOLA_EXPORT PcFolderDelete DeletePcFolder(const std::u16string& folder, std::u16string& failedFile);

} // namespace dossola
