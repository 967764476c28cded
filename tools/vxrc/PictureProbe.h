// Reads the pixel size of a picture file from its header (BMP, PNG, GIF,
// ICO, CUR), so the resource compiler can refuse a picture of the wrong size
// without decoding it. Pure functions; any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vxrc {

enum class PictureFormat { Bmp, Png, Gif, Ico, Cur };

struct PictureInfo
{
    PictureFormat format = PictureFormat::Bmp;
    // One size; an icon or cursor file lists each of its images.
    std::vector<std::pair<int, int>> sizes;
};

// Empty optional and error set when the file cannot be read or is not one of
// the formats above.
std::optional<PictureInfo> probePicture(const std::filesystem::path& file, std::string& error);

// The same over bytes already read.
std::optional<PictureInfo> probePictureBytes(const std::string& bytes, std::string& error);

} // namespace vxrc
