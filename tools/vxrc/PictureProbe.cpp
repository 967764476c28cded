/*
 * Recognises a picture by its leading bytes and takes its pixel size from fixed header positions,
 * without decoding pixels. probePicture loads the file and hands the bytes to probePictureBytes,
 * which tries BMP, PNG, GIF and then icon or cursor. Each test checks the length before the little
 * helpers read, since these do no bounds checks of their own. The first match decides the format,
 * and a failure returns an empty optional with error set.
 */
#include "tools/vxrc/PictureProbe.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vxrc {

namespace {

std::uint32_t le16(const std::string& b, std::size_t at)
{
    // The casts keep bytes from 0x80 up from turning negative and spoiling the other bits.
    return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8;
}

std::uint32_t le32(const std::string& b, std::size_t at)
{
    return le16(b, at) | le16(b, at + 2) << 16;
}

// PNG stores its numbers with the highest byte first, unlike the other formats here.
std::uint32_t be32(const std::string& b, std::size_t at)
{
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at])) << 24
        | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 1])) << 16
        | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 2])) << 8 | static_cast<std::uint8_t>(b[at + 3]);
}

} // namespace

std::optional<PictureInfo> probePictureBytes(const std::string& b, std::string& error)
{
    PictureInfo info;
    // 26 bytes reach to the end of the 32-bit height at offset 22. A shorter "BM" file falls
    // through to the last error.
    if (b.size() >= 26 && b.compare(0, 2, "BM") == 0) {
        info.format = PictureFormat::Bmp;
        const std::uint32_t headerSize = le32(b, 14);
        if (headerSize == 12) {
            // The old core header keeps 16-bit sizes.
            info.sizes.emplace_back(le16(b, 18), le16(b, 20));
        } else {
            const auto width = static_cast<std::int32_t>(le32(b, 18));
            // A negative height marks a top-down bitmap.
            const auto height = static_cast<std::int32_t>(le32(b, 22));
            // INT32_MIN is refused because its absolute value does not fit in 32 bits; a height of
            // -480 is reported as 480.
            if (width <= 0 || height == 0 || height == INT32_MIN) {
                error = "the bitmap header gives no size";
                return std::nullopt;
            }
            info.sizes.emplace_back(width, std::abs(height));
        }
        return info;
    }
    // After the 8-byte signature come a 4-byte chunk length and the name IHDR, then width at 16
    // and height at 20.
    if (b.size() >= 24 && b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 && b.compare(12, 4, "IHDR") == 0) {
        info.format = PictureFormat::Png;
        info.sizes.emplace_back(static_cast<int>(be32(b, 16)), static_cast<int>(be32(b, 20)));
        return info;
    }
    if (b.size() >= 10 && (b.compare(0, 6, "GIF87a") == 0 || b.compare(0, 6, "GIF89a") == 0)) {
        info.format = PictureFormat::Gif;
        // This is the size of the GIF's logical screen, not of a single frame.
        info.sizes.emplace_back(le16(b, 6), le16(b, 8));
        return info;
    }
    if (b.size() >= 6 && le16(b, 0) == 0 && (le16(b, 2) == 1 || le16(b, 2) == 2)) {
        info.format = le16(b, 2) == 1 ? PictureFormat::Ico : PictureFormat::Cur;
        const std::uint32_t count = le16(b, 4);
        // Each entry takes 16 bytes after the 6-byte header, so two images need 38 bytes. The
        // check covers each read in the loop below.
        if (count == 0 || b.size() < 6 + 16 * static_cast<std::size_t>(count)) {
            error = "the icon directory is empty or cut short";
            return std::nullopt;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t at = 6 + 16 * static_cast<std::size_t>(i);
            // A size byte of 0 means 256.
            const int w = static_cast<std::uint8_t>(b[at]) == 0 ? 256 : static_cast<std::uint8_t>(b[at]);
            const int h = static_cast<std::uint8_t>(b[at + 1]) == 0 ? 256 : static_cast<std::uint8_t>(b[at + 1]);
            info.sizes.emplace_back(w, h);
        }
        return info;
    }
    error = "not a BMP, PNG, GIF, ICO or CUR picture";
    return std::nullopt;
}

std::optional<PictureInfo> probePicture(const std::filesystem::path& file, std::string& error)
{
    // Binary mode matters: a translated line break would damage the PNG signature and shift the
    // offsets.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot read " + file.string();
        return std::nullopt;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return probePictureBytes(bytes, error);
}

} // namespace vxrc
