// The square tile a media list shows for one picture: white, the picture
// fitted inside a thin frame without being enlarged and centred, and, for a
// picture whose source file is gone, faded under a mark that says so. Any
// thread (QImage only).
#pragma once

#include "mediashelf_export.h"

#include <QImage>

namespace mediashelf {

// Room the frame takes on each side of the picture.
inline constexpr int kTileFrame = 3;

enum class TileSource { Present, Missing };

// The tile of cell x cell pixels; a null picture gives a blank tile, with
// the mark when its source is missing.
MEDIASHELF_EXPORT QImage MakePhotoTile(const QImage& picture, int cell, TileSource source);
// Where the picture lands inside the tile: fitted into the room inside the
// frame, never enlarged, centred.
MEDIASHELF_EXPORT QRect PhotoTileRect(QSize picture, int cell);

} // namespace mediashelf
