/*
 * Tests a bitmap kept as one memory block: a 40-byte header, a colour table of 4 bytes per entry,
 * then rows stored bottom-up and padded to four bytes. CreateBitmap lays the block out, SetPixel
 * and GetPixel work on palette indexes within it, Save puts a 14-byte file header before it, and
 * IsWellFormed judges blocks that come from elsewhere. The expected sizes and offsets follow from
 * that layout, so a change to it touches nearly all the tests.
 */
#include "datamodel/bitmap/CBmpWrp.h"

#include "compat/testing/FileSizeLimit.h"
#include "sdk/tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// The bitmap is one raw allocation that includes table and pixels, so it is released with free and
// not with delete.
struct FreeDeleter
{
    void operator()(CBmpWrp* p) const { std::free(p); }
};
using BitmapPtr = std::unique_ptr<CBmpWrp, FreeDeleter>;

// RGBQUAD stores blue, green, red and a reserved byte, in that order. Index 0 is black and index 1
// white.
const RGBQUAD kBlackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};

// Returns an empty pointer when CreateBitmap refuses the request, which is what the refusal test
// looks for.
BitmapPtr make(int w, int h, int bpp, const RGBQUAD* palette, int colours)
{
    return BitmapPtr(CBmpWrp::CreateBitmap(w, h, bpp, palette, colours));
}

// The size is 40 + 4 * colours + row bytes * height. For 16 x 16 at 1 bit a row has 2 bytes,
// padded to 4, so 40 + 8 + 64 = 112. At 33 pixels the row needs 33 bits, which no longer fit in 4
// bytes and take 8.
TEST(CBmpWrp, MeasuresWhatItCreates)
{
    struct Case
    {
        const char* name;
        int w, h, bpp, colours;
        int expectColours, rowBytes, size;
    } cases[] = {
        {"16 x 16, 1 bit, two colours", 16, 16, 1, 2, 2, 4, 112},
        {"1 bit without a count gets two", 16, 16, 1, 0, 2, 4, 112},
        {"rows pad to four bytes", 33, 2, 1, 2, 2, 8, 40 + 8 + 16},
        {"4 bit default sixteen colours", 3, 1, 4, 0, 16, 4, 40 + 64 + 4},
        {"8 bit", 5, 2, 8, 0, 256, 8, 40 + 1024 + 16},
        {"24 bit has no table", 2, 2, 24, 0, 0, 8, 40 + 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows with a count of 0 get no palette, which shows that the default table size comes
        // from the bit depth.
        auto bmp = make(c.w, c.h, c.bpp, c.colours == 2 ? kBlackWhite : nullptr, c.colours);
        ASSERT_TRUE(bmp);
        EXPECT_EQ(bmp->GetColors(), c.expectColours);
        EXPECT_EQ(bmp->GetWidthBytes(), c.rowBytes);
        EXPECT_EQ(bmp->GetSize(), c.size);
        EXPECT_EQ(bmp->GetPaletteSize(), 4 * c.expectColours);
        EXPECT_EQ(bmp->GetImageBits(), reinterpret_cast<BYTE*>(bmp.get()) + 40 + 4 * c.expectColours);
        EXPECT_TRUE(CBmpWrp::IsWellFormed(bmp.get(), c.size));
    }
}

// Refusal is reported by a null result. The last case needs 4 MiB per row times 2^20 rows, or 2^42
// bytes; worked out in 32 bits that would wrap to 0 and look tiny, so the size must be computed in
// a wider type.
TEST(CBmpWrp, CreateRefusesWhatItCannotHold)
{
    EXPECT_FALSE(make(16, 16, 24, kBlackWhite, 2)); // palette with more than 8 bits
    EXPECT_FALSE(make(0, 16, 1, kBlackWhite, 2));
    EXPECT_FALSE(make(16, -1, 1, kBlackWhite, 2));
    EXPECT_FALSE(make(16, 16, 0, nullptr, 0));
    EXPECT_FALSE(make(16, 16, 1, nullptr, 300));
    EXPECT_FALSE(make(1 << 20, 1 << 20, 32, nullptr, 0)); // size past 2 GiB
}

TEST(CBmpWrp, PixelsSitBottomUpMostSignificantBitFirst)
{
    auto bmp = make(16, 16, 1, kBlackWhite, 2);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->GetPixel(0, 0), RGB(0, 0, 0));
    EXPECT_TRUE(bmp->SetPixel(0, 0, 1));
    // Picture row 0 is stored last, so it begins 15 rows of 4 bytes into the image.
    const BYTE* lastRow = bmp->GetImageBits() + 15 * 4;
    EXPECT_EQ(lastRow[0], 0x80);
    EXPECT_EQ(bmp->GetPixel(0, 0), RGB(255, 255, 255));
    // Pixel 9 is bit 1 of byte 1, counted from the top bit, and 0x80 >> 1 is 0x40. Row 15 is the
    // first in memory.
    EXPECT_TRUE(bmp->SetPixel(9, 15, 1)); // second byte of the first stored row
    EXPECT_EQ(bmp->GetImageBits()[1], 0x40);
    // Clears the pixel again. The refused cases below need it black, since two of them name (0,
    // 0), a valid position with a bad index.
    EXPECT_TRUE(bmp->SetPixel(0, 0, 0));
    EXPECT_EQ(lastRow[0], 0x00);

    // One step outside each edge, and an index on either side of the valid 0 and 1. A refused
    // write must leave the picture as it was, and reading outside it gives 0.
    struct Refused
    {
        int x, y, index;
    } refused[] = {{0, 0, 2}, {16, 0, 1}, {0, 16, 1}, {-1, 0, 1}, {0, -1, 1}, {0, 0, -1}};
    for (const auto& r : refused) {
        SCOPED_TRACE(testing::Message() << r.x << "," << r.y << "," << r.index);
        EXPECT_FALSE(bmp->SetPixel(r.x, r.y, r.index));
        EXPECT_EQ(bmp->GetPixel(r.x, r.y), 0u);
    }
}

// All pixels are written before the first is read, so a write that spoils its neighbours in a
// shared byte is caught. A width of 9 makes the 1-bit rows run into a second byte.
TEST(CBmpWrp, EveryPaletteDepthReadsBackItsIndex)
{
    for (int bpp : {1, 2, 4, 8}) {
        SCOPED_TRACE(bpp);
        const int colours = 1 << bpp;
        std::vector<RGBQUAD> palette(static_cast<std::size_t>(colours));
        for (int i = 0; i < colours; ++i)
            palette[static_cast<std::size_t>(i)] = {static_cast<BYTE>(i), static_cast<BYTE>(i + 1), 7, 0};
        auto bmp = make(9, 3, bpp, palette.data(), colours);
        ASSERT_TRUE(bmp);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 9; ++x)
                ASSERT_TRUE(bmp->SetPixel(x, y, (x + 3 * y) % colours));
        }
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 9; ++x) {
                // Recomputes the index that was written. Blue equals the index and so identifies
                // the entry; the palette is stored blue first, which is why the arguments of RGB
                // appear in reverse.
                const int i = (x + 3 * y) % colours;
                EXPECT_EQ(bmp->GetPixel(x, y), RGB(7, static_cast<BYTE>(i + 1), static_cast<BYTE>(i)));
            }
        }
    }
}

// Above 8 bits there is no index to read or write, so the pixel calls refuse even inside the
// picture, and a palette cannot be added later.
TEST(CBmpWrp, TrueColourHasNoPaletteAndNoPixels)
{
    auto bmp = make(4, 4, 24, nullptr, 0);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->GetColors(), 0);
    EXPECT_EQ(bmp->GetPalette(), nullptr);
    EXPECT_FALSE(bmp->SetPixel(0, 0, 0));
    EXPECT_EQ(bmp->GetPixel(0, 0), 0u);
    EXPECT_FALSE(bmp->SetPalette(kBlackWhite, 2));
}

TEST(CBmpWrp, ColoursOfATableCountedAsZeroAndNoneAboveEightBits)
{
    // A 1-bit block whose header counts 0 colours has the full table of two,
    // as .bmp files written elsewhere often do.
    auto bmp = make(8, 1, 1, kBlackWhite, 2);
    ASSERT_TRUE(bmp);
    ASSERT_TRUE(bmp->SetPixel(1, 0, 1));
    // Set after the pixel is written, so both reads below go through a table whose size has to be
    // derived from the bit depth.
    bmp->bmiHeader.biClrUsed = 0;
    EXPECT_EQ(bmp->GetPixel(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(bmp->GetPixel(1, 0), RGB(255, 255, 255));

    // Above 8 bits a pixel is no index, whatever table the header declares.
    auto deep = make(2, 2, 24, nullptr, 2);
    ASSERT_TRUE(deep);
    // Turns both table entries white. A lookup through the table would then return white, so a
    // result of 0 shows that it was not consulted.
    std::memset(reinterpret_cast<BYTE*>(deep.get()) + 40, 0xFF, 8);
    EXPECT_EQ(deep->GetPixel(0, 0), 0u);
}

// The file is the 14-byte file header followed by the block unchanged: 14 + 112 = 126 bytes, with
// the pixels at 14 + 40 + 8 = 62.
TEST(CBmpWrp, SavesABmpFile)
{
    auto bmp = make(16, 16, 1, kBlackWhite, 2);
    ASSERT_TRUE(bmp);
    bmp->SetPixel(0, 0, 1);
    verdigo::test::TestRoot root;
    const auto path = root.path() / "pic.bmp";
    ASSERT_TRUE(bmp->Save(path.string().c_str()));
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(file.size(), 126u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    // Puts the 32-bit size together from its bytes, lowest first, so the check does not depend on
    // the host's byte order.
    EXPECT_EQ(file[2] | file[3] << 8 | file[4] << 16 | file[5] << 24, 126);
    EXPECT_EQ(file[10] | file[11] << 8, 62);
    EXPECT_EQ(std::memcmp(file.data() + 14, bmp.get(), 112), 0);

    // Save reports failure for a missing folder and does not create it.
    EXPECT_FALSE(bmp->Save((root.path() / "no-such-folder" / "x.bmp").string().c_str()));
}

// A save must either replace the file whole or leave it alone, and must not leave a partial file
// behind. Checking the folder's contents as well as the file covers a save that first writes under
// another name.
TEST(CBmpWrp, AFailedSaveLeavesThePictureThatWasThere)
{
    auto bmp = make(16, 16, 1, kBlackWhite, 2);
    ASSERT_TRUE(bmp);
    verdigo::test::TestRoot root;
    const auto path = root.path() / "pic.bmp";
    const std::string old = "the user's old picture";
    // The temporary stream closes at the end of the statement, so the old content is on disk
    // before Save runs.
    std::ofstream(path, std::ios::binary) << old;
    auto slurp = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(root.path()))
            names.push_back(entry.path().filename().string());
        return names;
    };

    // The disk fills up 64 bytes into the 126-byte picture.
    {
        verdigo::test::FileSizeLimit limit(64);
        // Without a working limit the save would succeed and the checks below would say nothing
        // about failure. The limit ends with the block, which lets the later save through.
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(bmp->Save(path.string().c_str()));
    }
    EXPECT_EQ(slurp(), old);
    EXPECT_EQ(entries(), std::vector<std::string>{"pic.bmp"}) << "no partial file beside it";

    // With room, the picture replaces the old file whole.
    ASSERT_TRUE(bmp->Save(path.string().c_str()));
    EXPECT_EQ(slurp().size(), 126u);
    EXPECT_EQ(entries(), std::vector<std::string>{"pic.bmp"});
}

// Starts from a valid block and spoils one thing per case. IsWellFormed has to weigh the header's
// claims against the length passed in, since the other methods compute addresses from that header.
TEST(CBmpWrp, BlocksFromOutsideAreCheckedBeforeUse)
{
    auto bmp = make(32, 32, 1, kBlackWhite, 2);
    ASSERT_TRUE(bmp);
    const int size = bmp->GetSize(); // 40 + 8 + 128
    ASSERT_EQ(size, 176);
    std::vector<unsigned char> good(
        reinterpret_cast<unsigned char*>(bmp.get()), reinterpret_cast<unsigned char*>(bmp.get()) + size);
    EXPECT_TRUE(CBmpWrp::IsWellFormed(good.data(), size));

    // The offsets are those of the header fields: 4 width, 8 height, 14 bit depth, 20 image size,
    // 32 colour count. Height 33 needs 40 + 8 + 33 * 4 = 180 bytes and width 64 needs 304, both
    // more than 176. The value 0xFFFFFFE0 is -32 when read as signed.
    struct Case
    {
        const char* name;
        int offset; // header byte to change, -1 for none
        std::uint32_t value;
        int length;
    } cases[] = {
        {"one byte short", -1, 0, 175},
        {"header alone", -1, 0, 40},
        {"shorter than a header", -1, 0, 39},
        {"taller than its pixels", 8, 33, 176},
        {"wider than its pixels", 4, 64, 176},
        {"header size not 40", 0, 44, 176},
        {"zero width", 4, 0, 176},
        {"negative height", 8, 0xFFFFFFE0u, 176},
        {"no pixel depth", 14, 0, 176},
        {"colour table past 256", 32, 1000, 176},
        {"image size past the block", 20, 4096, 176},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> block(good);
        // The bit depth is a 16-bit field; copying four bytes here would also change the
        // compression field behind it.
        if (c.offset == 14) {
            block[14] = 0;
            block[15] = 0;
        } else if (c.offset >= 0) {
            std::memcpy(block.data() + c.offset, &c.value, 4);
        }
        EXPECT_FALSE(CBmpWrp::IsWellFormed(block.data(), c.length));
    }
    EXPECT_FALSE(CBmpWrp::IsWellFormed(nullptr, 176));
}

} // namespace
