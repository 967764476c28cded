// The music module's process-wide parts: the descriptor the host keeps, the
// four online content providers, and the sidebar tree built from the
// library. Host UI thread only.
#pragma once

#include "tunewick_export.h"

#include "modules/Tunewick/CMusicFunDLLInfo.h"
#include "modules/Tunewick/online/OnlineContent.h"

#include <array>
#include <filesystem>
#include <string>

namespace tunewick {

class CMusicDB;

using CONTENT_PROVIDER = ContentProvider;

TUNEWICK_EXPORT std::array<CONTENT_PROVIDER, 4>& ContentProviders();
// The descriptor of the loaded module; null before InitFunDLLModule.
TUNEWICK_EXPORT CMusicFunDLLInfo* MusicDescriptor();

// The fields of a playlist or folder node of the PC tree.
TUNEWICK_EXPORT void FillPlaylistNode(CFunItemInfo* node, const std::u16string& name);
TUNEWICK_EXPORT void FillFolderNode(CFunItemInfo* node, const std::u16string& name);

// Reads provider index from an INI file and, when it names one, appends its
// node to root. False when no node was made.
TUNEWICK_EXPORT bool ReadContentProvider(int index, const std::filesystem::path& ini, CFunItemInfo* root);
// The first four "*.ini" files of folder, in name order.
TUNEWICK_EXPORT void ReadContentProviders(const std::filesystem::path& folder, CFunItemInfo* root);
// Fixed nodes, root playlists, then each folder with its playlists.
TUNEWICK_EXPORT void BuildLibraryNodes(CMusicFunDLLInfo& descriptor, const CMusicDB& library);
TUNEWICK_EXPORT void SetUpHandsetRoot(CMusicFunDLLInfo& descriptor);
// The node of another player's imported library (MIT_ITUNES or MIT_WMP),
// last under the PC root; its playlists come as children when it is read.
TUNEWICK_EXPORT CFunItemInfo* AddImportedLibraryNode(CMusicFunDLLInfo& descriptor, int kind);

} // namespace tunewick
