// Where the suite keeps its files and names its objects. VERDIGO_ROOT, when
// set, relocates all of it (temp folder, XDG folders, registry store, object
// namespace) under one folder, so tests never touch the real user's state.
// Any thread; the environment is read on every call.
#pragma once

#include "verdigowin_export.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace compat {

enum class UserFolder { Documents, Music, Videos, Pictures };

VERDIGOWIN_EXPORT std::optional<std::filesystem::path> suiteRoot();
// Points VERDIGO_ROOT elsewhere for this process (null: unsets it) and moves
// rootGeneration() on, so state resolved under the old root is resolved again.
VERDIGOWIN_EXPORT void setSuiteRoot(const char* root);
// Changes with each setSuiteRoot; what depends on the root may be cached per value.
VERDIGOWIN_EXPORT unsigned rootGeneration();

// The suite's private temp folder (mode 0700, owned by the user), created on demand.
VERDIGOWIN_EXPORT std::filesystem::path tempFolder();

// $XDG_DATA_HOME/Veltrax/Verdigo: application data. Not created.
VERDIGOWIN_EXPORT std::filesystem::path dataFolder();

// $XDG_CONFIG_HOME/Veltrax/Verdigo: the registry store lives here. Created 0700.
VERDIGOWIN_EXPORT std::filesystem::path configFolder();

// Per-user folder for named kernel objects and local sockets. Created 0700.
VERDIGOWIN_EXPORT std::filesystem::path runtimeFolder();

// The user's XDG document folders.
VERDIGOWIN_EXPORT std::filesystem::path userFolder(UserFolder which);

// GetTempFileName: a new empty file "<prefix (3 chars at most)><hex>.tmp" in
// folder, created exclusively with mode 0600. Empty path on failure.
VERDIGOWIN_EXPORT std::filesystem::path makeTempFile(const std::filesystem::path& folder, std::string_view prefix);

// True for a regular file (not a link) directly inside tempFolder() whose name
// begins with one of the suite's temp prefixes. Paths handed between processes
// are honoured only when this holds.
VERDIGOWIN_EXPORT bool isSuiteTempFile(const std::filesystem::path& file);

// Creates folder (and parents) and makes sure it is a real folder of ours with
// mode 0700. False when it is a link, another user's, or cannot be made.
VERDIGOWIN_EXPORT bool ensurePrivateFolder(const std::filesystem::path& folder);

// Every file and folder the process makes from now on is the user's alone
// (umask 077), whatever umask it was started with. For a program's main.
VERDIGOWIN_EXPORT void usePrivateFileModes();

} // namespace compat
