/*
 * Converts black-and-white pictures between a packed bitmap, an EMS element and an archive record.
 * The inherited raw data holds the bitmap, and GetBitmap checks it on each use, since Load and the
 * raw SetData store bytes without looking at them. layout decides the element form for both
 * EstimateEncodeSize and Encoder, so the estimated and written sizes agree. _IeDecoder does the
 * reverse and builds a new object from an element.
 */
#include "datamodel/CSmPicture.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {

// Most pixel bytes a variable picture carries in one element.
constexpr int kVariablePixelBytes = 128;

struct FreeBitmap
{
    // The bitmap is a C-heap block, so the unique_ptr must release it with free and not delete.
    void operator()(CBmpWrp* p) const { std::free(p); }
};

} // namespace

CSmPicture::CSmPicture()
    : CSmMedia(SMOBJ_PICTURE)
{
    // A picture counts as one used position whatever its size, and setting a bitmap does not
    // change that.
    m_nUsePos = 1;
}

CSmMedia* CSmPicture::Clone() const
{
    return new (std::nothrow) CSmPicture(*this);
}

bool CSmPicture::SetData(const CBmpWrp& bitmap)
{
    return CSmMedia::SetData(&bitmap, bitmap.GetSize());
}

const CBmpWrp* CSmPicture::GetBitmap() const
{
    if (!CBmpWrp::IsWellFormed(m_pvRawData, m_nRawLength))
        return nullptr;
    return static_cast<const CBmpWrp*>(m_pvRawData);
}

bool CSmPicture::layout(int& id, int& width, int& rows) const
{
    const CBmpWrp* bitmap = GetBitmap();
    if (!bitmap)
        return false;
    const int w = bitmap->GetWidth();
    const int h = bitmap->GetHeight();
    if (w == 32 && h == 32) {
        id = 0x10;
        width = 32;
        rows = 32;
        return true;
    }
    if (w == 16 && h == 16) {
        id = 0x11;
        width = 16;
        rows = 16;
        return true;
    }
    // Narrower than a byte: no width to write. Wider than a whole element
    // of pixels: no row fits.
    width = w / 8 * 8;
    if (width < 8 || width / 8 > kVariablePixelBytes)
        return false;
    id = 0x12;
    rows = std::min(h, kVariablePixelBytes * 8 / width);
    return rows > 0;
}

int CSmPicture::EstimateEncodeSize(bool inBytes, ME_SMS_ENCODE) const
{
    int id = 0;
    int width = 0;
    int rows = 0;
    int bytes = 0;
    if (layout(id, width, rows))
        bytes = width * rows / 8 + (id == 0x12 ? 5 : 3);
    return inBytes ? bytes : 8 * bytes;
}

int CSmPicture::Encoder(ME_SMS_ENCODE, unsigned char*& out, int& room) const
{
    int id = 0;
    int width = 0;
    int rows = 0;
    if (!layout(id, width, rows))
        return 0;
    const int pixelBytes = width * rows / 8;
    const int total = pixelBytes + (id == 0x12 ? 5 : 3);
    // Checked before the first write, so a picture that does not fit leaves out and room
    // unchanged.
    if (room < total)
        return 0;
    const CBmpWrp* bitmap = GetBitmap();
    unsigned char* at = out;
    *at++ = static_cast<unsigned char>(id);
    *at++ = static_cast<unsigned char>(total - 2);
    *at++ = static_cast<unsigned char>(m_nBeginPos);
    if (id == 0x12) {
        *at++ = static_cast<unsigned char>(width / 8);
        *at++ = static_cast<unsigned char>(rows);
    }
    for (int y = 0; y < rows; ++y) {
        for (int xb = 0; xb < width / 8; ++xb) {
            unsigned char byte = 0;
            for (int bit = 0; bit < 8; ++bit) {
                if (bitmap->GetPixel(xb * 8 + bit, y) == 0) // black
                    byte = static_cast<unsigned char>(byte | (0x80 >> bit));
            }
            *at++ = byte;
        }
    }
    out = at;
    room -= total;
    return total;
}

CSmPicture* CSmPicture::_IeDecoder(const unsigned char*& cursor)
{
    // The caller must supply a complete element, as no buffer end is passed in. cursor moves only
    // on success, and then by the length byte plus 2, which also skips spare bytes after the
    // pixels.
    const int id = cursor[0];
    const int length = cursor[1];
    int width = 0;
    int height = 0;
    int head = 0; // element bytes before the pixels
    if (id == 0x10) {
        width = height = 32;
        head = 3;
    } else if (id == 0x11) {
        width = height = 16;
        head = 3;
    } else if (id == 0x12) {
        if (length < 3)
            return nullptr;
        width = cursor[3] * 8;
        height = cursor[4];
        head = 5;
    } else {
        return nullptr;
    }
    const int pixelBytes = width * height / 8;
    // The pixels must lie inside the element its length byte bounds.
    if (width == 0 || height == 0 || head + pixelBytes > length + 2)
        return nullptr;
    const RGBQUAD palette[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    std::unique_ptr<CBmpWrp, FreeBitmap> bitmap(CBmpWrp::CreateBitmap(width, height, 1, palette, 2));
    if (!bitmap)
        return nullptr;
    const unsigned char* pixels = cursor + head;
    const int rowBytes = width / 8;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int bit = (pixels[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
            // Inverts the bit because palette entry 0 is black while a set element bit means
            // black, matching what Encoder writes.
            bitmap->SetPixel(x, y, 1 - bit);
        }
    }
    auto* picture = new (std::nothrow) CSmPicture();
    // SetData copies the bitmap, so the unique_ptr still frees the original on return.
    if (!picture || !picture->SetData(*bitmap)) {
        delete picture;
        return nullptr;
    }
    picture->m_nBeginPos = cursor[2];
    cursor += length + 2;
    return picture;
}

bool CSmPicture::Load(CArchive& ar)
{
    int stated = 0;
    if (!loadPositionAnd(ar, stated))
        return false;
    const auto size = static_cast<DWORD>(stated);
    // Read in slices: the stated size is only believed as far as the data
    // goes. A picture cut short stays without a bitmap; the archive is then
    // at its end, which the next record's read reports.
    std::vector<unsigned char> bytes;
    constexpr DWORD kSlice = 64 * 1024;
    while (bytes.size() < size) {
        // A stated size of 150000 is read as 65536, 65536 and 18928 bytes.
        const DWORD want = std::min<DWORD>(kSlice, size - static_cast<DWORD>(bytes.size()));
        const std::size_t at = bytes.size();
        bytes.resize(at + want);
        const UINT got = ar.Read(bytes.data() + at, want);
        if (got < want)
            return true;
    }
    // A negative stated size became a DWORD above this limit and is not stored, because SetData
    // takes an int length.
    if (size > 0 && size <= 0x7FFFFFFF)
        CSmMedia::SetData(bytes.data(), static_cast<int>(size));
    return true;
}

bool CSmPicture::Save(CArchive& ar) const
{
    saveHead(ar);
    // Without data a size of 0 is still written, since Load expects the field in each record.
    const int size = m_pvRawData ? m_nRawLength : 0;
    ar << size;
    if (size > 0)
        ar.Write(m_pvRawData, static_cast<UINT>(size));
    return true;
}
