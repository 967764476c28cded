/*
 * Keeps reduced JPEG copies of pictures in the store's own folders and hands them out while they
 * are at least as new as the picture. GetThumbnail is the whole path: it loads the copy or,
 * failing that, the source, and stores a fresh copy when the source was used. Apart from
 * WriteCacheFile, reading, writing and deleting get their location from ThumbnailCachePath, so
 * they meet at the same file. Changing a cover or rotating a picture deletes the copies this makes
 * stale. No state is kept between calls; the files and their times are the only record.
 */
#include "modules/MediaShelf/store/ThumbnailCache.h"

#include "modules/MediaShelf/store/ShelfPaths.h"

#include "compat/win/AtomicFile.h"
#include "compat/win/ContainedFiles.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTransform>

#include <filesystem>

namespace fs = std::filesystem;

namespace mediashelf {

namespace {

// Same text as StoreLayout's default markerFolder, but not read from the layout: writing a
// thumbnail into an album creates this folder if it is absent.
constexpr char16_t kCacheFolder[] = u"ALBUM.DB";
// A cached or source picture larger than this is not decoded whole.
constexpr qint64 kMaxPixels = 128LL * 1024 * 1024;

std::u16string sizeText(int width, int height)
{
    return compat::utf8ToUtf16(std::to_string(width) + "x" + std::to_string(height));
}

// Splits at the last slash: "a/b/c.jpg" gives "a/b" and "c.jpg", "c.jpg" gives an empty folder,
// and "a/b/" an empty name. The outputs are written while path is still being read, so neither may
// be the same string as path.
void splitPicturePath(const std::u16string& path, std::u16string& folder, std::u16string& name)
{
    const auto slash = path.rfind(u'/');
    if (slash == std::u16string::npos) {
        folder.clear();
        name = path;
    } else {
        folder = path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

// Only a regular file is read: a pipe or device named by a link entry or
// planted in the store would hold the thumbnail worker for good.
bool openPicture(const std::u16string& path, QFile& file)
{
    compat::UniqueFd fd = compat::openRegularFileForReading(detail::ShelfPath(path));
    if (!fd || !file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return false;
    // The QFile closes the descriptor from here on. Releasing it only after a successful open
    // avoids both a leak and a double close.
    fd.release();
    return true;
}

QImage readImage(const std::u16string& path, int width, int height)
{
    QFile file;
    if (!openPicture(path, file))
        return {};
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid()) {
        // The size comes from the header, before any pixel is decoded. The cast comes first so
        // that the product cannot overflow an int.
        if (static_cast<qint64>(size.width()) * size.height() > kMaxPixels)
            return {};
        // Shrinks during decoding and does not enlarge: 4000x3000 in a 400x400 box is read as
        // 400x300. A zero width or height asks for the full size.
        if (width > 0 && height > 0 && (size.width() > width || size.height() > height))
            reader.setScaledSize(size.scaled(width, height, Qt::KeepAspectRatio));
    }
    return reader.read();
}

// The picture in format (JPEG at quality 90), in memory.
bool encodeImage(const QImage& image, const QByteArray& format, QByteArray& bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (format == "jpeg" || format == "jpg")
        writer.setQuality(90);
    return writer.write(image);
}

bool writeCache(const ThumbnailCacheFile& cache, const QImage& image)
{
    if (cache.file.empty())
        return false;
    std::error_code ec;
    fs::create_directories(detail::ShelfPath(cache.folder), ec);
    QByteArray bytes;
    // JPEG has no alpha channel, hence the conversion. The copy keeps the picture's name whatever
    // its extension, so a "p.png" in the cache holds JPEG data; readImage names no format and
    // leaves Qt to detect it.
    if (!encodeImage(image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image, "jpeg", bytes))
        return false;
    // Written beside and renamed: a reader never finds half a picture, and a
    // full disk or a kill keeps the old one.
    return compat::replaceFileContents(detail::ShelfPath(cache.file),
        {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())});
}

} // namespace

// With a width, "s/alb/p.jpg" at 100x100 maps to "s/alb/ALBUM.DB/100x100/p.jpg". Width 0 means the
// cover of an album, and picture is then the album folder: "s/alb" maps to "s/alb/ALBUM.DB/alb".
// When the last part is not a single name, file stays empty, which callers must take as having no
// cache.
ThumbnailCacheFile ThumbnailCachePath(const std::u16string& picture, int width, int height)
{
    std::u16string folder;
    std::u16string name;
    splitPicturePath(picture, folder, name);
    ThumbnailCacheFile cache;
    if (width == 0) {
        cache.folder = detail::JoinShelfPath(picture, kCacheFolder);
    } else {
        cache.folder = detail::JoinShelfPath(detail::JoinShelfPath(folder, kCacheFolder), sizeText(width, height));
    }
    if (detail::IsSingleComponent(name))
        cache.file = detail::JoinShelfPath(cache.folder, name);
    return cache;
}

void DeleteThumbnailFile(const std::u16string& folder, const std::u16string& name, int width, int height)
{
    if (!detail::IsSingleComponent(name))
        return;
    const std::u16string picture = detail::JoinShelfPath(folder, name);
    const ThumbnailCacheFile cache = ThumbnailCachePath(picture, width, height);
    std::error_code ec;
    if (!cache.file.empty())
        fs::remove(detail::ShelfPath(cache.file), ec);
}

// Drops both sizes of the picture and also its album's cover copy, which may show this picture.
// For "s/alb/p.jpg" the second split gives "s" and "alb", and "alb" is returned.
std::u16string InvalidateThumbnails(const std::u16string& picture)
{
    std::u16string folder;
    std::u16string name;
    splitPicturePath(picture, folder, name);
    DeleteThumbnailFile(folder, name, kLargeThumbnail, kLargeThumbnail);
    DeleteThumbnailFile(folder, name, kSmallThumbnail, kSmallThumbnail);
    std::u16string parent;
    std::u16string album;
    splitPicturePath(folder, parent, album);
    DeleteThumbnailFile(parent, album, 0, 0);
    return album;
}

QImage LoadThumbnail(const std::u16string& folder, const std::u16string& name, int width, int height, bool* fromCache)
{
    if (fromCache)
        *fromCache = false;
    std::u16string sourceFolder = folder;
    std::u16string sourceName = name;
    GetTargetFileInfo(sourceFolder, sourceName, nullptr);
    const std::u16string source = detail::JoinShelfPath(sourceFolder, sourceName);
    // The copy is filed under the entry's own folder and name, not the link's source, so each
    // album holding a link has its own copy.
    const ThumbnailCacheFile cache = ThumbnailCachePath(detail::JoinShelfPath(folder, name), width, height);
    if (!cache.file.empty()) {
        const std::int64_t cached = detail::ShelfFileTime(cache.file);
        // Equal times count as fresh. A copy that is fresh but cannot be decoded falls through to
        // the source.
        if (cached != 0 && cached >= detail::ShelfFileTime(source)) {
            QImage image = readImage(cache.file, 0, 0);
            if (!image.isNull()) {
                if (fromCache)
                    *fromCache = true;
                return image;
            }
        }
    }
    return readImage(source, width, height);
}

// The cache size picks the file and the box limits the pixels, so a cover can use cache size 0x0
// and still be bounded. False also covers a copy that already exists under onlyIfMissing; out is
// then a null image, as after any failure.
bool CreateThumbnail(const std::u16string& path, const QImage& image, int cacheWidth, int cacheHeight, int boxWidth,
    int boxHeight, bool onlyIfMissing, QImage* out)
{
    if (out)
        *out = QImage();
    if (image.isNull())
        return false;
    const ThumbnailCacheFile cache = ThumbnailCachePath(path, cacheWidth, cacheHeight);
    std::error_code ec;
    if (cache.file.empty() || (onlyIfMissing && fs::exists(detail::ShelfPath(cache.file), ec)))
        return false;
    QImage scaled = image;
    if (boxWidth > 0 && boxHeight > 0 && (image.width() > boxWidth || image.height() > boxHeight))
        scaled = image.scaled(boxWidth, boxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (!writeCache(cache, scaled))
        return false;
    if (out)
        *out = std::move(scaled);
    return true;
}

bool SaveThumbnail(const std::u16string& path, const QImage& image, int width, int height)
{
    if (image.isNull())
        return false;
    return writeCache(ThumbnailCachePath(path, width, height), image);
}

// The file is a full path and is not joined to folder, which is only created beforehand.
bool WriteCacheFile(const std::u16string& folder, const std::u16string& file, const QImage& image)
{
    return !image.isNull() && writeCache({folder, file}, image);
}

bool SetAlbumCover(const StoreLayout& layout, CFunItemInfo& node, const std::u16string& name)
{
    const char16_t* current = node.m_strText;
    if (!detail::IsSingleComponent(name) || (current && name == current))
        return false;
    // Must precede WriteCoverPage, which receives the name only through the node. The old cover
    // copy is deleted afterwards, so the next load cannot serve it.
    node.m_strText = name.c_str();
    WriteCoverPage(layout, node);
    const std::u16string albumFolder = GetNodeDataPath(layout, &node);
    std::u16string parent;
    std::u16string album;
    splitPicturePath(albumFolder, parent, album);
    DeleteThumbnailFile(parent, album, 0, 0);
    return true;
}

RotateResult RotatePictureFile(
    const std::u16string& folder, const std::u16string& name, int degrees, const PictureHandOver& handOver)
{
    std::u16string sourceFolder = folder;
    std::u16string sourceName = name;
    GetTargetFileInfo(sourceFolder, sourceName, nullptr);
    if (!detail::IsSingleComponent(sourceName))
        return RotateResult::NoPicture;
    const std::u16string source = detail::JoinShelfPath(sourceFolder, sourceName);
    QFile in;
    if (!openPicture(source, in))
        return RotateResult::NoPicture;
    QImageReader reader(&in);
    reader.setAutoTransform(true);
    // Reused for encoding, so the file keeps its type. Unlike readImage, a picture whose size
    // cannot be told is refused here.
    const QByteArray format = reader.format();
    const QSize size = reader.size();
    if (!size.isValid() || static_cast<qint64>(size.width()) * size.height() > kMaxPixels)
        return RotateResult::NoPicture;
    const QImage picture = reader.read();
    if (picture.isNull())
        return RotateResult::NoPicture;
    // Turns the picture as it is displayed, since the reader has already applied the stored
    // orientation. Positive degrees go clockwise: 400x300 turned by 90 becomes 300x400.
    const QImage turned = picture.transformed(QTransform().rotate(degrees));
    // Made whole in memory, then written beside and renamed: a full disk
    // keeps the user's picture as it was (an image writer may not report a
    // failed write to a file).
    QByteArray bytes;
    if (!encodeImage(turned, format, bytes))
        return RotateResult::WriteFailed;
    compat::AtomicFile file;
    if (!file.open(detail::ShelfPath(source))
        || !file.write(
            {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())}))
        return RotateResult::WriteFailed;
    // Runs when the turned picture is complete in the temporary file but the source still holds
    // the old one. The commit can still fail after this call.
    if (handOver)
        handOver(source, compat::utf8ToUtf16(file.temporaryPath().string()));
    if (!file.commit())
        return RotateResult::WriteFailed;
    InvalidateThumbnails(detail::JoinShelfPath(folder, name));
    // For a link, the copies beside the source are stale as well as those under the entry.
    if (source != detail::JoinShelfPath(folder, name))
        InvalidateThumbnails(source);
    return RotateResult::Rotated;
}

QImage GetThumbnail(const std::u16string& folder, const std::u16string& name, int width)
{
    bool fromCache = false;
    QImage image = LoadThumbnail(folder, name, width, width, &fromCache);
    if (fromCache || image.isNull())
        return image;
    QImage thumbnail;
    // Passing false for onlyIfMissing lets an outdated copy be replaced. If the copy cannot be
    // stored, the caller still gets a scaled picture.
    if (!CreateThumbnail(detail::JoinShelfPath(folder, name), image, width, width, width, width, false, &thumbnail))
        return image.scaled(width, width, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return thumbnail;
}

} // namespace mediashelf
