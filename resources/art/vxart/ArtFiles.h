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

// An opaque BMP whose pixels are larger than this is written "ready": 32-bit
// BGRX rows top-down, which a program can draw from where the library holds
// it (the resource compiler leaves pictures of this size uncompressed),
// followed by kReadyBitmapSlack spare bytes that let the resource compiler
// move the rows to a 4-byte boundary. Smaller ones are 24-bit as usual.
inline constexpr std::uint64_t kReadyBitmapBytes = 1024 * 1024;
inline constexpr std::uint32_t kBitmapHeaderBytes = 54;
inline constexpr std::uint32_t kReadyBitmapSlack = 3;
std::vector<std::uint8_t> encodeReadyBitmap(const QImage& image);

std::vector<std::uint8_t> encodeIcon(const std::vector<QImage>& images, bool cursor, QPoint hotspot);

} // namespace vxart
