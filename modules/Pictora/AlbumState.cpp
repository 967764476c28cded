/*
 * Prepares the album's folders, captions and geotag tool settings, and derives paths from them.
 * InitAlbumState has to run before LatestListFile or HandOverGeotags is used, because both read
 * what it fills in. The folder constants are joined to the layout's root here, so the store and
 * the recent list share one base.
 */
#include "modules/Pictora/AlbumState.h"

#include "compat/ui/UiStrings.h"
#include "compat/win/Paths.h"
#include "compat/win/Process.h"
#include "modules/Pictora/CAlbumFunDLLInfo.h"
#include "modules/Pictora/store/SafeNames.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace pictora {

namespace {

std::u16string caption(UINT id)
{
    return u"[" + compat::ui::loadString(id) + u"]";
}

// An error is dropped, so a folder that cannot be made does not stop the start. Missing parents
// are made too, which is why asking for ALBUM.DB, a folder here, also creates the one above it.
void makeFolder(const fs::path& path)
{
    std::error_code ec;
    fs::create_directories(path, ec);
}

} // namespace

mediashelf::AutoSyncLock AlbumState::HoldSyncLock()
{
    // While no descriptor is set, the address of syncDepth gives the lock a non-null pointer that
    // belongs to this state alone.
    return mediashelf::AutoSyncLock(
        descriptor ? static_cast<const void*>(descriptor) : static_cast<const void*>(&syncDepth), syncDepth);
}

std::shared_ptr<AlbumState> MakeAlbumState()
{
    auto state = std::make_shared<AlbumState>();
    InitAlbumState(*state);
    return state;
}

void InitAlbumState(AlbumState& g)
{
    fs::path pictures = compat::userFolder(compat::UserFolder::Pictures);
    const fs::path photo = pictures / "Verdigo";
    makeFolder(photo);
    g.photoDir = FromPath(photo);
    g.browseDir = g.photoDir;
    const fs::path root = compat::dataFolder() / "Album";
    g.layout.root = FromPath(root);
    makeFolder(root / "ALBUM.DB");
    // The camera folder is not made here; BuildPcTree shows a camera node only when the stored
    // tree has one.
    for (const char16_t* dir : {kRecentDir, kFavoriteDir, kWallpaperDir, kDownloadsDir})
        makeFolder(root / ToPath(dir) / "ALBUM.DB");
    g.handsetCacheDir = FromPath(root / ToPath(kHandsetCacheDir));
    makeFolder(root / ToPath(kHandsetCacheDir) / "ALBUM.DB");
    g.recentCaption = caption(10604);
    g.favoriteCaption = caption(10605);
    g.wallpaperCaption = caption(10606);
    g.downloadsCaption = caption(10620);
    g.cameraCaption = caption(10615);
    g.geotag.program = compat::programFolder() / "Geomend";
    g.geotag.handOverFolder = compat::dataFolder();
}

void HandOverGeotags(const AlbumState& state, const std::u16string& oldFile, const std::u16string& newFile)
{
    // A missing tool is not an error: the picture keeps no tags then.
    mediashelf::FixGeoTag(state.geotag, oldFile, newFile).wait();
}

std::u16string LatestListFile(const AlbumState& state)
{
    return FromPath(ToPath(state.layout.root) / ToPath(kRecentDir) / "LATEST.INI");
}

} // namespace pictora
