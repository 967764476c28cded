// The album module's globals: its folders, the store layout, the sidebar
// captions, the image filter, the descriptor and its downloads folder node,
// and the recent list. Made by InitFunDLLModule; host UI thread only.
#pragma once

#include "pictora_export.h"

#include "modules/MediaShelf/store/Geotag.h"
#include "modules/MediaShelf/store/ShelfStore.h"

#include <functional>
#include <string>
#include <vector>

class CAlbumFunDLLInfo;

namespace pictora {

// Folder texts of the built-in nodes.
inline constexpr char16_t kRecentDir[] = u"[FFF000].[A]";
inline constexpr char16_t kFavoriteDir[] = u"[FFF010].[A]";
inline constexpr char16_t kWallpaperDir[] = u"[FFF020].[A]";
inline constexpr char16_t kCameraDir[] = u"[FFF030].[A]";
inline constexpr char16_t kDownloadsDir[] = u"[FF0000].[F]";
inline constexpr char16_t kHandsetCacheDir[] = u"[000000].[C]";

struct AlbumGlobals
{
    std::u16string photoDir; // My Pictures/Verdigo
    std::u16string browseDir;
    mediashelf::StoreLayout layout; // root: the data folder's "Album"
    std::u16string handsetCacheDir;
    std::u16string recentCaption, favoriteCaption, wallpaperCaption, downloadsCaption, cameraCaption;
    std::u16string imageFilter = u"*.jpg;*.png;*.gif";
    // The outside tool that carries a picture's geotags over to its rotated
    // file: in the program folder.
    mediashelf::GeotagTool geotag;
    CAlbumFunDLLInfo* descriptor = nullptr;
    CFunItemInfo* downloadsNode = nullptr;
    mediashelf::LatestList latest;
    // The stored tree was read: only then may anything be purged for it.
    bool treeLoaded = false;
    // The user ticked off the note that the phone restarts after a change.
    bool noRestartNote = false;
    // The album view imports files dropped on a sidebar node into it (the
    // names already in its folder before, to show their new pictures).
    std::function<void(
        CFunItemInfo& node, const std::vector<std::u16string>& paths, const std::vector<std::u16string>& before)>
        importDropped;
    // Told as the descriptor goes, while its node tree still stands.
    std::function<void()> treeClosing;
};

PICTORA_EXPORT AlbumGlobals& album();

// Makes the folders and reads the captions (the library's start).
PICTORA_EXPORT void InitAlbumGlobals();

// Hands a rotated picture's new file to the geotag tool beside the old one
// and waits for it (as long as the tool's time allows).
PICTORA_EXPORT void HandOverGeotags(const std::u16string& oldFile, const std::u16string& newFile);

// The recent list's file, in the Recently Added folder.
PICTORA_EXPORT std::u16string LatestListFile();

} // namespace pictora
