// What the main window host and the panel take from the shared-functions
// library besides the shared state and the skin and language loaders
// (ResourceLoader.h): the text helper of the search box, the automatic-sync
// lock and the web-install hand-over. Any thread.
#pragma once

#include "commonry_export.h"

#include "compat/commonry/ResourceLoader.h"

#include <string>

// Every character of `characters` in text becomes `replacement`.
COMMONRY_EXPORT void ReplaceChars(std::u16string& text, const char16_t* characters, char16_t replacement);

// The suite's automatic-sync lock, one holder among all processes of the
// user: true when it was taken for token (a module handle). It dies with its
// holder, so a crashed program never blocks the next sync.
COMMONRY_EXPORT bool LockAutoSync(const void* token);
// Releases the lock token holds; nothing when it holds none.
COMMONRY_EXPORT void UnlockAutoSync(const void* token);

// Stores the web-install hand-over line for the other programs of the suite
// (g_szWebInstallCmdLine); null or an empty text clears it. False, with the
// stored line cleared, when the line does not fit or the state is not shared
// with the other programs: a cut or private line would hand over a wrong link.
COMMONRY_EXPORT bool SetWebInstallData(const char16_t* text);
