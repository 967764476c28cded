// Lays rendered pictures out on labelled pages for review: each picture
// (first frames of an animation beside it) with its key, size and recipe.
// Pure painting; needs a QGuiApplication for the labels' font.
#pragma once

#include "resources/art/vxart/ArtManifest.h"
#include "resources/art/vxart/ArtPainter.h"

#include <QImage>
#include <QString>

#include <vector>

namespace vxart {

struct SheetEntry
{
    ArtRow row;
    ArtPicture picture;
};

// Pages of at most perPage entries, in the given order.
std::vector<QImage> contactSheets(const std::vector<SheetEntry>& entries, const QString& title, int perPage);

} // namespace vxart
