/*
 * Works out the layout of a packed bitmap from its header and uses it to create, read, change,
 * save and check the block. The helpers below give the colour count, row length and image size in
 * 64 bits, and the public getters cut those results to int. The pixel accessors find their bytes
 * from the same helpers, so a changed depth, width or colour count in the header moves where they
 * look.
 */
#include "datamodel/bitmap/CBmpWrp.h"

#include "compat/win/AtomicFile.h"
#include "compat/win/Bytes.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

// The block is the Windows layout kept in memory as it is stored.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr int kHeaderSize = sizeof(BITMAPINFOHEADER);
constexpr int kMaxColours = 256;

// A stored count wins. Without one, depths up to 8 have a full table, so 4 bits give 16 colours,
// and deeper ones have none.
std::int64_t colourCount(const BITMAPINFOHEADER& h)
{
    if (h.biClrUsed != 0)
        return h.biClrUsed;
    if (h.biBitCount <= 8)
        return std::int64_t{1} << h.biBitCount;
    return 0;
}

std::int64_t rowBytes(const BITMAPINFOHEADER& h)
{
    // Rounds the row's bits up to a multiple of 32, because rows are padded to 4 bytes: 5 pixels
    // of 24 bits are 120 bits, 151 after adding 31, 128 after masking, so 16 bytes.
    return ((std::int64_t{h.biBitCount} * h.biWidth + 31) & ~std::int64_t{31}) / 8;
}

std::int64_t imageSize(const BITMAPINFOHEADER& h)
{
    // A stored size is taken as it stands, even when it differs from the rows. CreateBitmap leaves
    // it 0, so its bitmaps are measured by their rows.
    return h.biSizeImage != 0 ? std::int64_t{h.biSizeImage} : rowBytes(h) * h.biHeight;
}

int clampToInt(std::int64_t v)
{
    return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
}

} // namespace

CBmpWrp::CBmpWrp()
{
    std::memset(&bmiHeader, 0, sizeof bmiHeader);
    std::memset(bmiColors, 0, sizeof bmiColors);
}

CBmpWrp& CBmpWrp::operator=(const CBmpWrp& other)
{
    if (this != &other) {
        // Only the declared members are copied; further colours and the pixels of the target stay
        // as they were.
        bmiHeader = other.bmiHeader;
        bmiColors[0] = other.bmiColors[0];
    }
    return *this;
}

int CBmpWrp::GetColors() const
{
    return clampToInt(colourCount(bmiHeader));
}

int CBmpWrp::GetWidthBytes() const
{
    return clampToInt(rowBytes(bmiHeader));
}

int CBmpWrp::GetImageSize() const
{
    return clampToInt(imageSize(bmiHeader));
}

int CBmpWrp::GetSize() const
{
    return clampToInt(bmiHeader.biSize + 4 * colourCount(bmiHeader) + imageSize(bmiHeader));
}

BYTE* CBmpWrp::GetImageBits()
{
    return reinterpret_cast<BYTE*>(this) + kHeaderSize + 4 * GetColors();
}

const BYTE* CBmpWrp::GetImageBits() const
{
    return reinterpret_cast<const BYTE*>(this) + kHeaderSize + 4 * GetColors();
}

RGBQUAD* CBmpWrp::GetPalette()
{
    // Goes by the stored count alone: an 8-bit header with biClrUsed 0 gives null here although
    // GetColors reports 256.
    return bmiHeader.biClrUsed == 0 ? nullptr : bmiColors;
}

CBmpWrp* CBmpWrp::CreateBitmap(int width, int height, int bitsPerPixel, const RGBQUAD* palette, int colourCountArg)
{
    if (palette && bitsPerPixel > 8)
        return nullptr;
    // Sizes past these make no bitmap this suite can hold.
    if (width <= 0 || height <= 0 || bitsPerPixel < 1 || bitsPerPixel > 32 || colourCountArg < 0)
        return nullptr;
    int colours = colourCountArg;
    if (colours == 0 && bitsPerPixel < 16)
        colours = 1 << bitsPerPixel;
    // This also refuses depths 9 to 15 without an explicit count, since their default is at least
    // 512.
    if (colours > kMaxColours)
        return nullptr;

    BITMAPINFOHEADER h{};
    h.biSize = kHeaderSize;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bitsPerPixel);
    // Stored even when derived from the depth, because GetPalette and SetPalette take 0 to mean
    // there is no table.
    h.biClrUsed = static_cast<DWORD>(colours);
    const std::int64_t total = kHeaderSize + 4 * std::int64_t{colours} + rowBytes(h) * height;
    if (total > INT_MAX)
        return nullptr;
    // Zeroed memory leaves the pixels, and any colours the caller does not supply, at 0.
    auto* bitmap = static_cast<CBmpWrp*>(std::calloc(static_cast<std::size_t>(total), 1));
    if (!bitmap)
        return nullptr;
    std::memcpy(&bitmap->bmiHeader, &h, sizeof h);
    bitmap->SetPalette(palette, colours);
    return bitmap;
}

bool CBmpWrp::SetPalette(const RGBQUAD* palette, int count)
{
    if (bmiHeader.biClrUsed == 0 || bmiHeader.biBitCount >= 16)
        return false;
    // Cut to the table's length so that a longer palette cannot run into the pixel rows; a shorter
    // one leaves the remaining entries unchanged.
    const std::int64_t n = std::min<std::int64_t>(count, bmiHeader.biClrUsed);
    if (palette && n > 0)
        std::memcpy(reinterpret_cast<BYTE*>(this) + kHeaderSize, palette, static_cast<std::size_t>(4 * n));
    return true;
}

COLORREF CBmpWrp::GetPixel(int x, int y) const
{
    const auto& h = bmiHeader;
    // A count of 0 is the whole table of the depth, as in a .bmp file.
    const std::int64_t colours = colourCount(h);
    // The 0 returned here is also the value of black, so a caller cannot tell a refused position
    // from a black pixel.
    if (x < 0 || y < 0 || x >= h.biWidth || y >= h.biHeight || h.biBitCount > 8 || colours == 0)
        return 0;
    const BYTE* table = reinterpret_cast<const BYTE*>(this) + kHeaderSize;
    const BYTE* rows = table + 4 * colours;
    // Row 0 of the picture is stored last: with height 10, y 0 is stored row 9. At 4 bits, x 5
    // falls in byte 5 * 4 / 8 = 2 of that row.
    const BYTE byte = rows[(h.biHeight - y - 1) * rowBytes(h) + std::int64_t{x} * h.biBitCount / 8];
    int index = 0;
    // The leftmost pixel sits in the highest bits of its byte. At 1 bit, x 10 is in byte 1 and is
    // shifted down by 7 - 2 = 5.
    switch (h.biBitCount) {
    case 1:
        index = (byte >> (7 - x % 8)) & 1;
        break;
    case 2:
        index = (byte >> (6 - 2 * (x % 4))) & 3;
        break;
    case 4:
        index = (x % 2 == 0) ? byte >> 4 : byte & 0x0F;
        break;
    case 8:
        index = byte;
        break;
    default:
        break;
    }
    // An index past a short colour table would read pixel bytes as colours.
    if (index >= colours)
        return 0;
    const BYTE* entry = table + 4 * index;
    // Table entries are stored blue, green, red, so the bytes are taken in reverse for RGB.
    return RGB(entry[2], entry[1], entry[0]);
}

bool CBmpWrp::SetPixel(int x, int y, int index)
{
    const auto& h = bmiHeader;
    // Checking the index against the table means GetPixel will find a colour entry for whatever is
    // stored here.
    if (x < 0 || y < 0 || x >= h.biWidth || y >= h.biHeight || h.biBitCount > 8 || index < 0 || index >= colourCount(h))
        return false;
    BYTE* rows = reinterpret_cast<BYTE*>(this) + kHeaderSize + 4 * colourCount(h);
    BYTE& byte = rows[(h.biHeight - y - 1) * rowBytes(h) + std::int64_t{x} * h.biBitCount / 8];
    int shift = 0;
    int mask = 0;
    switch (h.biBitCount) {
    case 1:
        shift = 7 - x % 8;
        mask = 1;
        break;
    case 2:
        shift = 6 - 2 * (x % 4);
        mask = 3;
        break;
    case 4:
        shift = (x % 2 == 0) ? 4 : 0;
        mask = 0x0F;
        break;
    case 8:
        byte = static_cast<BYTE>(index);
        return true;
    default:
        return true; // depths without a pixel layout change nothing
    }
    // Clears this pixel's bits before setting them, so its neighbours in the byte survive: at 4
    // bits and x 1, byte 0xAB with index 3 becomes 0xA3.
    byte = static_cast<BYTE>((byte & ~(mask << shift)) | ((index & mask) << shift));
    return true;
}

bool CBmpWrp::Save(const char* path) const
{
    if (!path || !*path)
        return false;
    const int size = GetSize();
    unsigned char head[14] = {'B', 'M'};
    compat::putLe32(head, 2, static_cast<std::uint32_t>(14 + size));
    // Offset of the pixels in the file: the 14-byte file header, the 40-byte bitmap header and the
    // table, so 118 for 16 colours.
    compat::putLe32(head, 10, static_cast<std::uint32_t>(4 * GetColors() + 54));
    // Written beside the old picture and renamed over it, so a failed save
    // leaves whatever was there before.
    compat::AtomicFile file;
    if (!file.open(path))
        return false;
    if (!file.write(head)
        || !file.write(std::span(reinterpret_cast<const std::uint8_t*>(this), static_cast<std::size_t>(size)))) {
        file.discard();
        return false;
    }
    return file.commit();
}

bool CBmpWrp::IsWellFormed(const void* block, int length)
{
    if (!block || length < kHeaderSize)
        return false;
    BITMAPINFOHEADER h;
    // Copied out because the block may not be aligned for the header type.
    std::memcpy(&h, block, sizeof h);
    // The size must be exactly 40, since GetSize adds the stored biSize while the accessors start
    // from the fixed header size.
    if (h.biSize != kHeaderSize || h.biBitCount < 1 || h.biBitCount > 32 || h.biWidth <= 0 || h.biHeight <= 0
        || h.biClrUsed > kMaxColours)
        return false;
    const std::int64_t colours = colourCount(h);
    if (colours > kMaxColours)
        return false;
    // Both what GetSize counts and what the pixel accessors reach must be there.
    const std::int64_t counted = h.biSize + 4 * colours + imageSize(h);
    // Ignores biSizeImage: 8 by 8 pixels at 8 bits with 256 colours need 40 + 1024 + 64 = 1128
    // bytes even when the header states a smaller image.
    const std::int64_t reached = kHeaderSize + 4 * colours + rowBytes(h) * h.biHeight;
    return counted <= length && reached <= length;
}
