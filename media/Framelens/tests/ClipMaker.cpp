/*
 * Helpers that find the tests' work folder, write their files and read a frame's number back from
 * the brightness of its bars.
 */
#include "media/Framelens/tests/ClipMaker.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace framelens::test {

std::filesystem::path workFolder()
{
    const char* root = std::getenv("VERDIGO_ROOT");
    std::filesystem::path folder = std::filesystem::path(root ? root : ".") / "framelens";
    std::filesystem::create_directories(folder);
    return folder;
}

void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

void makeClip(const std::filesystem::path& path, const ClipShape& shape)
{
    ASSERT_TRUE(writeClip(path, shape)) << path;
}

int frameNumber(const unsigned char* pixels, int width, int height)
{
    if (!pixels || width < 8 || height < 1)
        return -1;
    const int bar = width / 8;
    const unsigned char* row = pixels + static_cast<std::size_t>(height / 2) * width * 4;
    int number = 0;
    for (int bit = 0; bit < 8; ++bit) {
        // Samples the middle of each bar, away from blurred edges. At width 320 the bars are 40
        // wide and read at x = 20, 60 and so on to 300; bright bars 0 and 2 give 1 + 4 = 5.
        const unsigned char* pixel = row + (bit * bar + bar / 2) * 4;
        // Green values from 51 to 200 are neither dark nor bright and make the whole answer -1.
        int green = pixel[1];
        if (green > 200)
            number |= 1 << bit;
        else if (green > 50)
            return -1;
    }
    return number;
}

int frameNumber(const Frame& frame)
{
    return frameNumber(frame.pixels.data(), frame.width, frame.height);
}

} // namespace framelens::test
