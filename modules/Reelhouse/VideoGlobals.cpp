/*
 * Fills the module's one globals record with its folders, captions and filter text. video() hands
 * out the same object on each call and creates it on the first, with empty folders and captions.
 * InitVideoGlobals must therefore run before anything reads a path or caption from it.
 */
#include "modules/Reelhouse/VideoGlobals.h"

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
    // The error-code form keeps a failed creation from throwing; the path is still stored and
    // start-up goes on.
    std::error_code ec;
    fs::create_directories(path, ec);
}

} // namespace

VideoGlobals& video()
{
    static VideoGlobals globals;
    return globals;
}

void InitVideoGlobals()
{
    VideoGlobals& g = video();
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
    g.videoFilter = compat::ui::loadString(11628);
    // A missing text resource must not leave the filter empty, so the built-in one steps in.
    if (g.videoFilter.empty())
        g.videoFilter = kVideoFilter;
}

} // namespace reelhouse
