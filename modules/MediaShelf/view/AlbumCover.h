// An album's cover for the library grid: chosen and decoded on a worker from
// texts alone (the album's data folder and its cover page), never from the
// sidebar node, which the UI thread may delete meanwhile; and the grid's
// tile drawn from it. Any thread (QImage only).
#pragma once

#include "mediashelf_export.h"

#include <QImage>

#include <functional>
#include <string>

namespace mediashelf {

struct CoverChoice
{
    QImage image; // fitted into the box; null when no picture decodes
    std::u16string used; // the cover page to keep: as given, or the first picture's name
    bool fromCache = false; // the album's cached cover was current
};

// The cover of the album in albumFolder whose cover page says cover (a name
// in the folder, or a full path; empty for none): the cached cover while it
// is not older than that picture, else that picture decoded; when it is gone
// or there is none, the first picture of the folder (filter, names before
// extensions) that decodes. Box is the cover's square size.
MEDIASHELF_EXPORT CoverChoice PrepareAlbumCover(
    const std::u16string& albumFolder, const std::u16string& cover, const std::u16string& filter, int box);

// How a module's files give covers: the marker folder that holds the cover
// cache, and the picture of one entry (folder and name as the node folder
// lists it, source the file a link names) fitted into box; null when the
// entry gives none.
struct CoverSource
{
    std::u16string marker;
    std::function<QImage(
        const std::u16string& folder, const std::u16string& name, const std::u16string& source, int box)>
        picture;
};
// PrepareAlbumCover for the files of source's kind.
MEDIASHELF_EXPORT CoverChoice PrepareNodeCover(const std::u16string& albumFolder, const std::u16string& cover,
    const std::u16string& filter, int box, const CoverSource& source);

// The cached cover of a node folder: marker / the folder's own last name,
// inside the folder; empty when the folder has no last name.
MEDIASHELF_EXPORT std::u16string CoverCacheFile(const std::u16string& albumFolder, const std::u16string& marker);
// Writes cover as that cache (JPEG, written beside and renamed); false when
// it could not be written.
MEDIASHELF_EXPORT bool SaveCoverCache(
    const std::u16string& albumFolder, const std::u16string& marker, const QImage& cover);
// Drops that cache, so the next cover is made again.
MEDIASHELF_EXPORT void DeleteCoverCache(const std::u16string& albumFolder, const std::u16string& marker);

// A grid tile of width x (height + band): white, the largest centred part
// of the cover with the tile's proportions stretched below the band. A null
// cover gives the plain white tile.
MEDIASHELF_EXPORT QImage MakeCoverTile(const QImage& cover, int width, int height, int band);

} // namespace mediashelf
