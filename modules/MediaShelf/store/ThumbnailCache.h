// The thumbnail cache beside the pictures: "ALBUM.DB/<w>x<h>/<name>" in the
// picture's folder, and an album's cover as "ALBUM.DB/<album folder name>" in
// its data folder. Cached images are JPEG of quality 90 whatever their name;
// an entry is trusted while it is not older than its source picture (through
// a link file, the picture it names), so an unchanged album opens without
// decoding its pictures. Any thread: nothing here touches GUI state.
#pragma once

#include "mediashelf_export.h"

#include "modules/MediaShelf/store/ShelfStore.h"

#include <QImage>

#include <functional>
#include <string>

namespace mediashelf {

inline constexpr int kLargeThumbnail = 138;
inline constexpr int kSmallThumbnail = 100;

struct ThumbnailCacheFile
{
    std::u16string folder;
    std::u16string file; // empty when the picture's name is not a single name
};

// The cache of picture at width x height; width 0: picture is an album's data
// folder and the answer is its cover cache.
MEDIASHELF_EXPORT ThumbnailCacheFile ThumbnailCachePath(const std::u16string& picture, int width, int height);

// Deletes the cache of name in folder at width x height, or with width 0 the
// cover cache of the album folder name inside folder.
MEDIASHELF_EXPORT void DeleteThumbnailFile(
    const std::u16string& folder, const std::u16string& name, int width, int height);
// Deletes the picture's two thumbnails and its album's cover cache. Answers
// the album folder's name, whose node must drop the cover it holds.
MEDIASHELF_EXPORT std::u16string InvalidateThumbnails(const std::u16string& picture);

// The cached thumbnail of folder/name when it is current (fromCache true);
// else the source picture (a link file resolved), decoded to fit width x
// height when width is not 0 (the decoder scales where it can), for the
// caller to make the thumbnail from. Null when neither can be read.
MEDIASHELF_EXPORT QImage LoadThumbnail(
    const std::u16string& folder, const std::u16string& name, int width, int height, bool* fromCache = nullptr);

// Scales image to fit boxWidth x boxHeight without distortion and writes it
// as the cache of path at cacheWidth x cacheHeight (0: the cover cache).
// With onlyIfMissing an existing cache file is kept (false). The scaled
// image goes to out when given. False for a null image or a failed write.
MEDIASHELF_EXPORT bool CreateThumbnail(const std::u16string& path, const QImage& image, int cacheWidth, int cacheHeight,
    int boxWidth, int boxHeight, bool onlyIfMissing, QImage* out = nullptr);
// Writes image itself as the cache of path at width x height.
MEDIASHELF_EXPORT bool SaveThumbnail(const std::u16string& path, const QImage& image, int width, int height);
// Writes image as the cache file in folder (made when missing), as every
// cached picture is written.
MEDIASHELF_EXPORT bool WriteCacheFile(const std::u16string& folder, const std::u16string& file, const QImage& image);

// Makes name (a picture of the album) its cover: the cover page is written
// and the cached cover dropped. False when name is already the cover or is
// not a single name.
MEDIASHELF_EXPORT bool SetAlbumCover(const StoreLayout& layout, CFunItemInfo& node, const std::u16string& name);

enum class RotateResult { Rotated, NoPicture, WriteFailed };
// Turns the picture of folder/name (a link resolved to its source) by degrees
// clockwise, in its own format (JPEG at quality 90). The turned picture is
// written beside the source and renamed over it, so the source is either
// whole and old or whole and new; its thumbnails are dropped. handOver, when
// given, sees the source and the written new file before the rename (the
// geotag tool carries the old file's tags over).
using PictureHandOver = std::function<void(const std::u16string& oldFile, const std::u16string& newFile)>;
MEDIASHELF_EXPORT RotateResult RotatePictureFile(
    const std::u16string& folder, const std::u16string& name, int degrees, const PictureHandOver& handOver = {});

// LoadThumbnail, and on a miss CreateThumbnail into a square box of width:
// the thumbnail a view shows, made once.
MEDIASHELF_EXPORT QImage GetThumbnail(const std::u16string& folder, const std::u16string& name, int width);

} // namespace mediashelf
