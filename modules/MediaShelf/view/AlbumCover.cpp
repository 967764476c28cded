#include "modules/MediaShelf/view/AlbumCover.h"

#include "modules/MediaShelf/store/PhotoRecords.h"
#include "modules/MediaShelf/store/ShelfPaths.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/MediaShelf/store/ThumbnailCache.h"

#include "compat/win/Locale.h"

#include <QImageReader>
#include <QPainter>

#include <algorithm>

namespace mediashelf {

namespace {

QImage decodeCover(const std::u16string& path, int box)
{
    QImageReader reader(QString::fromStdU16String(path));
    reader.setAutoTransform(true);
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

} // namespace

CoverChoice PrepareAlbumCover(
    const std::u16string& albumFolder, const std::u16string& cover, const std::u16string& filter, int box)
{
    CoverChoice choice;
    if (!cover.empty()) {
        const std::u16string source = sourceOf(albumFolder, cover);
        const std::int64_t sourceTime = source.empty() ? 0 : detail::ShelfFileTime(source);
        if (sourceTime != 0) {
            choice.used = cover;
            const ThumbnailCacheFile cache = ThumbnailCachePath(albumFolder, 0, 0);
            const std::int64_t cached = cache.file.empty() ? 0 : detail::ShelfFileTime(cache.file);
            if (cached != 0 && cached >= sourceTime) {
                choice.image = QImage(QString::fromStdU16String(cache.file));
                choice.fromCache = !choice.image.isNull();
            }
            if (choice.image.isNull())
                choice.image = decodeCover(source, box);
            if (!choice.image.isNull())
                return choice;
        }
    }
    // The first picture of the folder that decodes, in the photo list's order.
    std::vector<std::u16string> names;
    ListFolderFiles(albumFolder, filter, names, false);
    SplitFileExtensions(names);
    std::sort(names.begin(), names.end(),
        [](const std::u16string& a, const std::u16string& b) { return compat::compareNoCase(a, b) < 0; });
    JoinFileExtensions(names);
    for (const auto& name : names) {
        QImage image = decodeCover(sourceOf(albumFolder, name), box);
        if (!image.isNull()) {
            choice.image = std::move(image);
            choice.used = name;
            choice.fromCache = false;
            return choice;
        }
    }
    return {};
}

QImage MakeCoverTile(const QImage& cover, int width, int height, int band)
{
    QImage tile(width, height + band, QImage::Format_RGB32);
    tile.fill(Qt::white);
    if (cover.isNull() || width <= 0 || height <= 0)
        return tile;
    // The largest centred part of the cover with the tile's proportions.
    QSize part = QSize(width, height).scaled(cover.size(), Qt::KeepAspectRatio);
    const QRect from(
        (cover.width() - part.width()) / 2, (cover.height() - part.height()) / 2, part.width(), part.height());
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect to(0, band, width, height);
    painter.drawImage(to, cover, from);
    painter.setPen(QColor(0xB0, 0xB0, 0xB0));
    painter.drawRect(to.adjusted(0, 0, -1, -1));
    return tile;
}

} // namespace mediashelf
