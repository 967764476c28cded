// The video module's globals: its folders, the store layout, the sidebar
// captions, the video filter, the descriptor and its downloads folder node,
// the content providers, and the recent list, which lives only while the library is loaded. Made by
// InitFunDLLModule; host UI thread only.
#pragma once

#include "reelhouse_export.h"

#include "modules/MediaShelf/online/OnlineContent.h"
#include "modules/MediaShelf/store/ShelfStore.h"

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class CVideoFunDLLInfo;

namespace reelhouse {

// Folder texts of the built-in nodes.
inline constexpr char16_t kRecentDir[] = u"[FFF000].[V]";
inline constexpr char16_t kMyVideosDir[] = u"[FFF010].[V]";
inline constexpr char16_t kWallpaperDir[] = u"[FFF020].[V]";
inline constexpr char16_t kProviderDir[] = u"[FFF040].[V]";
inline constexpr char16_t kDownloadsDir[] = u"[FF0000].[F]";
inline constexpr char16_t kHandsetCacheDir[] = u"[000000].[C]";

// One online content provider, read from its file when the tree is built.
using VideoProvider = mediashelf::ContentProvider;

struct VideoGlobals
{
    std::u16string videoDir; // My Videos/Verdigo
    std::u16string browseDir;
    mediashelf::StoreLayout layout{u"", u"VIDEO.INI", u"album_name", u"VIDEO.DB", u"COVERPAGE.INI"};
    std::u16string handsetCacheDir;
    std::u16string recentCaption, myVideosCaption, wallpaperCaption, downloadsCaption, camcorderCaption, webCaption;
    std::u16string videoFilter;
    CVideoFunDLLInfo* descriptor = nullptr;
    CFunItemInfo* downloadsNode = nullptr;
    mediashelf::LatestList latest;
    // The providers' files, and the four providers they name.
    std::filesystem::path providerFolder;
    std::array<VideoProvider, 4> providers;
    // The stored tree was read: only then may anything be purged for it.
    bool treeLoaded = false;
    // Called by the descriptor while its node tree still stands, as it goes:
    // the host lets the descriptors go before the views.
    std::function<void()> treeClosing;
    // The view's import of files dropped on a sidebar node; listed holds the
    // names of the node's videos before the drop. Unset without a view.
    std::function<void(
        CFunItemInfo& target, const std::vector<std::u16string>& files, const std::vector<std::u16string>& listed)>
        importDropped;
    // The user ticked off the note that the phone restarts after a change.
    bool noRestartNote = false;
};

REELHOUSE_EXPORT VideoGlobals& video();

// Makes the folders and reads the captions (the library's start).
REELHOUSE_EXPORT void InitVideoGlobals();

} // namespace reelhouse
