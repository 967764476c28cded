/*
 * Picks and decodes the picture that represents an album, keeps a cached copy of it in a marker
 * folder inside the album, and draws the grid tile. The choice falls through three stages: a
 * cached cover at least as new as its source, then the named entry decoded afresh, then the
 * folder's files in sorted order until one decodes. A CoverSource supplies the marker and the
 * decoding, so the same search serves other kinds of files. Choosing a cover never writes the
 * cache; saving and deleting it are separate calls, and all three get its path from
 * CoverCacheFile.
 */
#include "modules/MediaShelf/view/AlbumCover.h"

#include "modules/MediaShelf/store/PhotoRecords.h"
#include "modules/MediaShelf/store/ShelfPaths.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/MediaShelf/store/ThumbnailCache.h"

#include "compat/win/Locale.h"

#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <filesystem>

namespace mediashelf {

namespace {

QImage decodeCover(const std::u16string& path, int box)
{
    QImageReader reader(QString::fromStdU16String(path));
    reader.setAutoTransform(true);
    // The size is read before decoding so that a large picture can be scaled while it is read.
    // Scaling comes before the automatic rotation, but the box is square, so the result fits
    // either way: 4000x3000 in a box of 200 becomes 200x150, or 150x200 once turned. Smaller
    // pictures are not enlarged.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > box || size.height() > box))
        reader.setScaledSize(size.scaled(box, box, Qt::KeepAspectRatio));
    return reader.read();
}

// The picture an entry of the album stands for, a link resolved.
std::u16string sourceOf(const std::u16string& albumFolder, const std::u16string& cover)
{
    std::u16string folder = albumFolder;
    std::u16string name = cover;
    // A cover with a slash brings its own folder: "/a/b/c.jpg" splits into "/a/b" and "c.jpg". A
    // bare name must be a single component, or the result is empty, which callers take as no
    // picture.
    const auto slash = cover.rfind(u'/');
    if (slash != std::u16string::npos) {
        folder = cover.substr(0, slash);
        name = cover.substr(slash + 1);
    } else if (!detail::IsSingleComponent(name)) {
        return {};
    }
    GetTargetFileInfo(folder, name, nullptr);
    return detail::JoinShelfPath(folder, name);
}

// The entry's own folder and name (before a link is followed).
QImage entryPicture(const CoverSource& source, const std::u16string& albumFolder, const std::u16string& cover,
    const std::u16string& resolved, int box)
{
    const auto slash = cover.rfind(u'/');
    if (slash == std::u16string::npos)
        return source.picture(albumFolder, cover, resolved, box);
    return source.picture(cover.substr(0, slash), cover.substr(slash + 1), resolved, box);
}

} // namespace

CoverChoice PrepareAlbumCover(
    const std::u16string& albumFolder, const std::u16string& cover, const std::u16string& filter, int box)
{
    static const CoverSource pictures{
        u"ALBUM.DB", [](const std::u16string&, const std::u16string&, const std::u16string& source, int fit) {
            return decodeCover(source, fit);
        }};
    return PrepareNodeCover(albumFolder, cover, filter, box, pictures);
}

CoverChoice PrepareNodeCover(const std::u16string& albumFolder, const std::u16string& cover,
    const std::u16string& filter, int box, const CoverSource& source)
{
    CoverChoice choice;
    if (!cover.empty()) {
        const std::u16string resolved = sourceOf(albumFolder, cover);
        // Zero stands for a source that can't be used, and sends the search on to the folder's
        // files.
        const std::int64_t sourceTime = resolved.empty() ? 0 : detail::ShelfFileTime(resolved);
        if (sourceTime != 0) {
            choice.used = cover;
            const std::u16string cache = CoverCacheFile(albumFolder, source.marker);
            const std::int64_t cached = cache.empty() ? 0 : detail::ShelfFileTime(cache);
            // Equal times count as current. A cache that is current but unreadable leaves the
            // image null, so the entry is decoded below.
            if (cached != 0 && cached >= sourceTime) {
                choice.image = QImage(QString::fromStdU16String(cache));
                choice.fromCache = !choice.image.isNull();
            }
            if (choice.image.isNull())
                choice.image = entryPicture(source, albumFolder, cover, resolved, box);
            if (!choice.image.isNull())
                return choice;
        }
    }
    // The first picture of the folder that decodes, in the list's order.
    std::vector<std::u16string> names;
    ListFolderFiles(albumFolder, filter, names, false);
    // The split lets the sort compare names apart from their extensions; it must be undone before
    // the names are used to find files.
    SplitFileExtensions(names);
    std::sort(names.begin(), names.end(),
        [](const std::u16string& a, const std::u16string& b) { return compat::compareNoCase(a, b) < 0; });
    JoinFileExtensions(names);
    for (const auto& name : names) {
        const std::u16string resolved = sourceOf(albumFolder, name);
        if (resolved.empty())
            continue;
        QImage image = source.picture(albumFolder, name, resolved, box);
        if (!image.isNull()) {
            choice.image = std::move(image);
            choice.used = name;
            choice.fromCache = false;
            return choice;
        }
    }
    // A fresh result, because choice.used may still name the cover that failed to decode.
    return {};
}

std::u16string CoverCacheFile(const std::u16string& albumFolder, const std::u16string& marker)
{
    // Trailing slashes are dropped first, so "/shelf/Trip//" with marker "ALBUM.DB" gives
    // "/shelf/Trip/ALBUM.DB/Trip". A path of slashes alone has no last name and gives an empty
    // result.
    const auto slash = albumFolder.find_last_not_of(u'/');
    if (slash == std::u16string::npos || marker.empty())
        return {};
    const std::u16string folder = albumFolder.substr(0, slash + 1);
    const auto start = folder.rfind(u'/');
    const std::u16string last = start == std::u16string::npos ? folder : folder.substr(start + 1);
    if (!detail::IsSingleComponent(last) || !detail::IsSingleComponent(marker))
        return {};
    return detail::JoinShelfPath(detail::JoinShelfPath(folder, marker), last);
}

bool SaveCoverCache(const std::u16string& albumFolder, const std::u16string& marker, const QImage& cover)
{
    const std::u16string file = CoverCacheFile(albumFolder, marker);
    return !file.empty() && WriteCacheFile(detail::JoinShelfPath(albumFolder, marker), file, cover);
}

void DeleteCoverCache(const std::u16string& albumFolder, const std::u16string& marker)
{
    const std::u16string file = CoverCacheFile(albumFolder, marker);
    // With an error code, remove reports failure without throwing; a cache that doesn't exist is
    // no error.
    std::error_code ec;
    if (!file.empty())
        std::filesystem::remove(detail::ShelfPath(file), ec);
}

QImage MakeCoverTile(const QImage& cover, int width, int height, int band)
{
    QImage tile(width, height + band, QImage::Format_RGB32);
    tile.fill(Qt::white);
    if (cover.isNull() || width <= 0 || height <= 0)
        return tile;
    // The largest centred part of the cover with the tile's proportions.
    QSize part = QSize(width, height).scaled(cover.size(), Qt::KeepAspectRatio);
    // A 100x100 tile from a 400x300 cover takes a 300x300 part starting at x = 50, y = 0, cropping
    // the sides instead of distorting the picture.
    const QRect from(
        (cover.width() - part.width()) / 2, (cover.height() - part.height()) / 2, part.width(), part.height());
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect to(0, band, width, height);
    painter.drawImage(to, cover, from);
    painter.setPen(QColor(0xB0, 0xB0, 0xB0));
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so both shrink
    // by one to keep the right and bottom edges inside the tile.
    painter.drawRect(to.adjusted(0, 0, -1, -1));
    return tile;
}

} // namespace mediashelf
