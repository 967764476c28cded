// The two formats no Debian library writes or reads for us: PCX (read and
// written here) and Targa (Qt reads it, the writer is here). Internal to the
// image library.
#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace compat::pixmill {

// True when the bytes start like a PCX header we can decode.
bool LooksLikePcx(const std::uint8_t* data, std::size_t size);
// Decodes a PCX picture (1-bit mono, 1-bit 4-plane and 4-bit 16-colour,
// 8-bit with its 256-colour palette, 24-bit in three planes) into an
// Indexed8 or RGB32 image. False with `error` set on damaged bytes or a
// picture larger than the limits.
bool DecodePcx(
    const std::uint8_t* data, std::size_t size, int maxWidth, int maxHeight, QImage& out, std::string& error);
// An Indexed8 image becomes an 8-bit PCX with its palette, anything else a
// 24-bit one; both run-length coded.
std::vector<std::uint8_t> EncodePcx(const QImage& image);
// An uncompressed Targa 2.0 file: 32 bits when the image has alpha, else 24.
std::vector<std::uint8_t> EncodeTga(const QImage& image);

} // namespace compat::pixmill
