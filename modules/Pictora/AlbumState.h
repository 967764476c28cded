// The album module's state: its folders, the store layout, the sidebar
// captions, the image filter, the descriptor and its downloads folder node,
// the recent list, and what its views keep between runs. One object a loaded
// module: made by InitFunDLLModule, held by the descriptor, the document and
// each view. Host UI thread only.
#pragma once

#include "pictora_export.h"

#include "modules/MediaShelf/AutoSyncLock.h"
#include "modules/MediaShelf/store/Geotag.h"
#include "modules/MediaShelf/store/ShelfStore.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CAlbumFunDLLInfo;
class CAlbumViewBase;
class CAlbumViewPhoto;

namespace pictora {

// Folder texts of the built-in nodes.
inline constexpr char16_t kRecentDir[] = u"[FFF000].[A]";
inline constexpr char16_t kFavoriteDir[] = u"[FFF010].[A]";
inline constexpr char16_t kWallpaperDir[] = u"[FFF020].[A]";
inline constexpr char16_t kCameraDir[] = u"[FFF030].[A]";
inline constexpr char16_t kDownloadsDir[] = u"[FF0000].[F]";
inline constexpr char16_t kHandsetCacheDir[] = u"[000000].[C]";

struct PICTORA_EXPORT AlbumState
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

    // The run values of one transfer (reset by the dialog's start): the
    // user's "overwrite all", nothing saved yet, and the pictures that could
    // not be saved, by name.
    bool overwriteAll = false;
    bool nothingSaved = true;
    std::vector<std::u16string> failedSaves;
    // Upload replies still expected; -1 while no upload runs.
    int pendingUploads = -1;
    // Handlers that run inside another handler's modal loop (the replies of
    // a transfer) already hold the automatic-sync lock.
    int syncDepth = 0;
    // The view whose clean-up the descriptor's end starts, and the one that
    // imports files dropped on a sidebar node.
    CAlbumViewBase* purgingView = nullptr;
    CAlbumViewPhoto* dropImportView = nullptr;
    // The skin's layout of the handset page, read once.
    std::array<std::int32_t, 10> skinLayout{};
    bool skinLayoutComplete = false;
    // The folder list has had its first icon-spacing fit.
    bool folderSpacingTried = false;

    // The automatic-sync lock for one handler of the module (the views' and
    // the descriptor's); refused, the handler does nothing.
    mediashelf::AutoSyncLock HoldSyncLock();
};

// Makes the folders and reads the captions into state (the library's start).
PICTORA_EXPORT void InitAlbumState(AlbumState& state);
// A new state with its folders made.
PICTORA_EXPORT std::shared_ptr<AlbumState> MakeAlbumState();

// Hands a rotated picture's new file to the geotag tool beside the old one
// and waits for it (as long as the tool's time allows).
PICTORA_EXPORT void HandOverGeotags(
    const AlbumState& state, const std::u16string& oldFile, const std::u16string& newFile);

// The recent list's file, in the Recently Added folder.
PICTORA_EXPORT std::u16string LatestListFile(const AlbumState& state);

} // namespace pictora
