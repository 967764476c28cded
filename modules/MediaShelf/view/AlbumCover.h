// An album's cover for the library grid: chosen and decoded on a worker from
// texts alone (the album's data folder and its cover page), never from the
// sidebar node, which the UI thread may delete meanwhile; and the grid's
// tile drawn from it. Any thread (QImage only).
#pragma once

#include "mediashelf_export.h"

#include <QImage>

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

// A grid tile of width x (height + band): white, the largest centred part
// of the cover with the tile's proportions stretched below the band. A null
// cover gives the plain white tile.
MEDIASHELF_EXPORT QImage MakeCoverTile(const QImage& cover, int width, int height, int band);

} // namespace mediashelf
