// Thumbnails of video files: one frame through the playback library, bound
// by name, else through Qt Multimedia; and the thumbnail cache, where a file
// that gave no frame leaves a small marker so it is not decoded again while
// unchanged.
#pragma once

#include "reelhouse_export.h"

#include "compat/win/Modules.h"
#include "compat/win/WinMessages.h"

#include <QImage>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

class CVideoPreview;

namespace reelhouse {

// The binding of the playback library: its module and entry points, looked
// up by name; a missing entry point stays null.
struct PreviewLibrary
{
    HINSTANCE module = nullptr;
    CVideoPreview* (*CreateCVideoPreviewInstanceByClass)() = nullptr;
    void (*DestroyCVideoPreviewInstance)(CVideoPreview*) = nullptr;
    std::int32_t (*CVideoPreviewOpen)(CVideoPreview*, HWND, HWND, const char16_t*) = nullptr;
    std::int32_t (*CVideoPreviewCanSeek)(CVideoPreview*, int*) = nullptr;
    std::int32_t (*CVideoPreviewGetDuration)(CVideoPreview*, std::int64_t*) = nullptr;
    std::int32_t (*CVideoPreviewGetCurrentPosition)(CVideoPreview*, std::int64_t*) = nullptr;
    std::int32_t (*CVideoPreviewSetPos)(CVideoPreview*, std::int64_t) = nullptr;
    std::int32_t (*CVideoPreviewPlay)(CVideoPreview*) = nullptr;
    std::int32_t (*CVideoPreviewPause)(CVideoPreview*) = nullptr;
    void (*CVideoPreviewStop)(CVideoPreview*) = nullptr;
    std::int32_t (*CVideoPreviewGetThumbnail)(const char16_t*, unsigned char**, int, int*, int*, int*) = nullptr;
    int (*CVideoPreviewGetStatus)(CVideoPreview*) = nullptr;
    std::int32_t (*CVideoPreviewSetVolume)(CVideoPreview*, float) = nullptr;
    std::int32_t (*CVideoPreviewGetVolume)(CVideoPreview*, float*) = nullptr;
    std::int32_t (*CVideoPreviewSetMute)(CVideoPreview*, int) = nullptr;
    std::int32_t (*CVideoPreviewGetMute)(CVideoPreview*, int*) = nullptr;
    std::int32_t (*CVideoPreviewUpdateVideo)(CVideoPreview*) = nullptr;

    // Loads the library by name; the module, null on failure.
    HINSTANCE Load(const char16_t* name = u"Framelens");
};

// Serialises thumbnail extraction with preview loads (a load on the GUI
// thread only takes it when it is free).
REELHOUSE_EXPORT std::recursive_mutex& MediaLock();

// Longest one thumbnail may take, both grabbers together.
constexpr std::chrono::milliseconds kThumbnailBound{2500};
// Longest the second grabber may wait for a frame, and the least worth starting it with.
constexpr std::chrono::milliseconds kQtGrabBound{2000};
constexpr std::chrono::milliseconds kQtGrabLeast{200};

// One frame of the video at path as a 32-bit image, rows top down; a null
// image when neither grabber gives one. When the playback library cannot be
// bound, that is reported once (see SetMissingLibraryReporter) and Qt
// Multimedia is tried. Any thread; the Qt grab runs an event loop of its own.
REELHOUSE_EXPORT QImage GetVideoThumbnail(const std::u16string& path);

// What reports a missing playback library: by default the text of string
// 10057 in an error box on the GUI thread. Once per process.
REELHOUSE_EXPORT void SetMissingLibraryReporter(std::function<void(const std::u16string& libraryName)> reporter);
// Which library name the thumbnail routine binds (tests name a missing one);
// empty: "Framelens". Resets the binding and the once-only report.
REELHOUSE_EXPORT void SetPreviewLibraryName(const std::u16string& name);
// Which grabbers ran for the last thumbnail of this thread: 1 the library, 2 Qt.
REELHOUSE_EXPORT int LastThumbnailGrabbers();

// The cache file of a thumbnail: <folder>/VIDEO.DB/<width>x<height>/<name>,
// with only the last part of name (after its last slash; a backslash is part
// of the name); empty for a name that has none ("..", or a name ending in a
// slash).
REELHOUSE_EXPORT std::filesystem::path ThumbnailCacheFile(
    const std::filesystem::path& folder, int width, int height, const std::u16string& name);

// What the cache alone says of source's thumbnail, without a grab: the
// picture, or a null image for a source that is gone or gave no frame;
// nothing when only a grab can tell (no cache file, or an older one).
REELHOUSE_EXPORT std::optional<QImage> CachedVideoThumbnail(
    const std::filesystem::path& source, const std::filesystem::path& cacheFile);

// The cached thumbnail of source when the cache file is fresh (not older
// than the source); else a new frame from grab. A source that gives no frame
// leaves a marker (a few bytes, stamped with the source's time) in place of
// the cache file, so later loads answer null at once until the source
// changes. The caller saves a new frame into the cache itself. An empty
// cacheFile caches nothing.
REELHOUSE_EXPORT QImage LoadVideoThumbnail(const std::filesystem::path& source, const std::filesystem::path& cacheFile,
    const std::function<QImage(const std::filesystem::path&)>& grab);

} // namespace reelhouse
