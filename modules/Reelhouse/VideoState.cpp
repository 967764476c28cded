/*
 * Creates the state object that the module's parts share and fills in its folders, captions and
 * filter text. MakeVideoState is the usual way in: it allocates the state and runs InitVideoState
 * on it. The descriptor is still null at that point and is set by the caller afterwards.
 */
#include "modules/Reelhouse/VideoState.h"

#include "compat/ui/UiStrings.h"
#include "compat/win/Paths.h"
#include "compat/win/Process.h"
#include "modules/MediaShelf/store/SafeNames.h"
#include "modules/Reelhouse/store/VideoFiles.h"

#include <filesystem>

namespace fs = std::filesystem;
using mediashelf::FromPath;
using mediashelf::ToPath;

namespace reelhouse {

namespace {

std::u16string videoCaption(UINT id)
{
    return u"[" + compat::ui::loadString(id) + u"]";
}

void makeVideoFolder(const fs::path& path)
{
    // Failure to create a folder is dropped, not thrown, so the remaining folders and captions are
    // still set up.
    std::error_code ec;
    fs::create_directories(path, ec);
}

} // namespace

mediashelf::AutoSyncLock VideoState::HoldSyncLock()
{
    // Without a descriptor the address of syncDepth takes its place, so the first argument is
    // never null. The depth counter goes along in both cases, which lets nested handlers share one
    // count.
    return mediashelf::AutoSyncLock(
        descriptor ? static_cast<const void*>(descriptor) : static_cast<const void*>(&syncDepth), syncDepth);
}

std::shared_ptr<VideoState> MakeVideoState()
{
    auto state = std::make_shared<VideoState>();
    InitVideoState(*state);
    return state;
}

void InitVideoState(VideoState& g)
{
    const fs::path mine = compat::userFolder(compat::UserFolder::Videos) / "Verdigo";
    makeVideoFolder(mine);
    g.videoDir = FromPath(mine);
    g.browseDir = g.videoDir;
    const fs::path root = compat::dataFolder() / "Video";
    g.layout.root = FromPath(root);
    makeVideoFolder(root / "VIDEO.DB");
    for (const char16_t* dir : {kMyVideosDir, kDownloadsDir, kHandsetCacheDir})
        makeVideoFolder(root / ToPath(dir) / "VIDEO.DB");
    g.handsetCacheDir = FromPath(root / ToPath(kHandsetCacheDir));
    g.providerFolder = compat::programFolder() / "ContentProvider";
    g.recentCaption = videoCaption(11607);
    g.myVideosCaption = videoCaption(11608);
    g.wallpaperCaption = videoCaption(11609);
    g.downloadsCaption = videoCaption(11624);
    g.camcorderCaption = videoCaption(11619);
    g.webCaption = videoCaption(11629);
    g.videoFilter = VideoFilterText();
}

std::u16string VideoFilterText()
{
    std::u16string filter = compat::ui::loadString(11628);
    return filter.empty() ? std::u16string(kVideoFilter) : filter;
}

} // namespace reelhouse
