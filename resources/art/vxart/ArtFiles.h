// Writes the rendered pictures as the files the skin libraries carry: 24-bit
// BMP (magenta key or black outline where the picture is not), PNG, ICO and
// CUR with an alpha image and an AND mask, GIF through PixmillU. The same
// picture always gives the same bytes. Pure functions; any thread.
#pragma once

#include "resources/art/vxart/ArtManifest.h"
#include "resources/art/vxart/ArtPainter.h"

#include <QColor>
#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

namespace vxart {

// The still picture as it is stored: transparency resolved by the row's rule
// (see-through pixels become magenta, black for an outline, or stay alpha).
QImage flatten(const QImage& image, const std::string& transparency, const QColor& backdrop);

// The file's bytes, or empty and error set.
std::vector<std::uint8_t> encode(
    const ArtRow& row, const ArtPicture& picture, const QColor& backdrop, std::string& error);

std::vector<std::uint8_t> encodeIcon(const std::vector<QImage>& images, bool cursor, QPoint hotspot);

} // namespace vxart
