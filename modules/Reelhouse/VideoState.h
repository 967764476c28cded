// The video module's state: its folders, the store layout, the sidebar
// captions, the video filter, the descriptor and its downloads folder node,
// the content providers, the recent list, and what its views keep between
// runs. One object a loaded module: made by InitFunDLLModule, held by the
// descriptor, the document and each view. Host UI thread only.
#pragma once

#include "reelhouse_export.h"

#include "modules/MediaShelf/AutoSyncLock.h"
#include "modules/MediaShelf/online/OnlineContent.h"
#include "modules/MediaShelf/store/ShelfStore.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CVideoFunDLLInfo;
class CVideoMgrViewBase;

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

struct REELHOUSE_EXPORT VideoState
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

    // The run values of one transfer (reset by the dialog's start): the
    // user's "overwrite all" and nothing saved yet.
    bool overwriteAll = false;
    bool nothingSaved = true;
    // A refresh of the phone's media cache is outstanding.
    bool refreshPending = false;
    // Upload replies still expected (-1: none); the uploader sets it.
    int pendingUploads = -1;
    // Handlers that run inside another handler's modal loop (the replies of
    // a transfer) already hold the automatic-sync lock.
    int syncDepth = 0;
    // The module's view: the one that cleans the store up when the
    // descriptor goes and imports files dropped on the sidebar.
    CVideoMgrViewBase* view = nullptr;
    // The folder list has had its first icon-spacing fit.
    bool folderSpacingTried = false;

    // The automatic-sync lock for one handler of the module (the views' and
    // the descriptor's); refused, the handler does nothing.
    mediashelf::AutoSyncLock HoldSyncLock();
};

// Makes the folders and reads the captions into state (the library's start).
REELHOUSE_EXPORT void InitVideoState(VideoState& state);
// A new state with its folders made.
REELHOUSE_EXPORT std::shared_ptr<VideoState> MakeVideoState();
// The video files' filter: the module's text, else the built-in one.
REELHOUSE_EXPORT std::u16string VideoFilterText();

} // namespace reelhouse
