// The records of message-body files: every integer little-endian, 32-bit
// unless said otherwise; a picture as its packed device-independent
// bitmap. Every count read is checked before anything is allocated.
#include "gsm/ErrorStatus.h"
#include "gsm/SmMedia.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace Briefpost {

namespace {

// Upper limit, 1,048,576 bytes, on a count read from the file, so a damaged count cannot ask
// getBlock for a buffer of up to 4 GB. A text's count includes its NUL, which leaves 1,048,575
// bytes for the characters.
constexpr std::uint32_t kLargestRecord = 1u << 20;

std::FILE* fileOf(void* file)
{
    return static_cast<std::FILE*>(file);
}

// A short write counts as failure. The test for 0 comes first so that an empty block, such as a
// picture with null data, succeeds without a call to fwrite.
bool putBytes(void* file, const void* data, std::size_t n)
{
    return n == 0 || std::fwrite(data, 1, n, fileOf(file)) == n;
}

// A short read is a failure and the file position is not put back, so a caller cannot retry from
// the same place.
bool getBytes(void* file, void* data, std::size_t n)
{
    return n == 0 || std::fread(data, 1, n, fileOf(file)) == n;
}

bool put32(void* file, std::uint32_t value)
{
    // Shifting makes the byte order independent of the machine: 258 (0x0102) is written as 02 01
    // 00 00.
    const unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return putBytes(file, b, 4);
}

bool get32(void* file, std::uint32_t* value)
{
    // The top byte is widened to unsigned before its shift because 0x80 or more shifted by 24 does
    // not fit a signed int. Four FF bytes give 0xFFFFFFFF, which the loaders cast back to -1.
    unsigned char b[4];
    if (!getBytes(file, b, 4)) {
        return false;
    }
    *value = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return true;
}

// Only the low 8 bits are kept. The item types written here are 0 to 5; port types start at 0x100
// and would lose their high bits, but CSmContent::Save leaves them out.
bool put8(void* file, unsigned value)
{
    const unsigned char b = static_cast<unsigned char>(value);
    return putBytes(file, &b, 1);
}

bool get8(void* file, unsigned* value)
{
    unsigned char b = 0;
    if (!getBytes(file, &b, 1)) {
        return false;
    }
    *value = b;
    return true;
}

// A counted block; false for a count past the largest record.
bool getBlock(void* file, std::vector<unsigned char>* out)
{
    std::uint32_t count = 0;
    if (!get32(file, &count) || count > kLargestRecord) {
        return false;
    }
    out->resize(count);
    return getBytes(file, out->data(), count);
}

} // namespace

// The text goes out as UTF-8 however it is stored. "Hi" takes 12 bytes: type 0, four of position,
// four of count holding 3, then 48 69 00.
bool CSmText::Save(void* file) const
{
    const std::string text = Narrow();
    return put8(file, ObjText) && put32(file, static_cast<std::uint32_t>(m_position))
        && put32(file, static_cast<std::uint32_t>(text.size() + 1)) && putBytes(file, text.c_str(), text.size() + 1);
}

bool CSmText::Load(void* file)
{
    std::uint32_t position = 0;
    std::vector<unsigned char> bytes;
    if (!get32(file, &position) || !getBlock(file, &bytes)) {
        return false;
    }
    // The count includes the NUL; a record without one is taken as it is.
    std::size_t length = bytes.size();
    // At most one trailing NUL is dropped, and a count of 0 is an empty text.
    if (length > 0 && bytes[length - 1] == 0) {
        --length;
    }
    SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(length));
    m_position = static_cast<int>(position);
    return true;
}

bool CSmTextFormat::Save(void* file) const
{
    return put8(file, ObjTextFormat) && put32(file, static_cast<std::uint32_t>(m_position)) && put8(file, m_format)
        && put8(file, m_color) && put32(file, static_cast<std::uint32_t>(m_effectLength));
}

// Reads into locals first, so a record cut short leaves the object unchanged.
bool CSmTextFormat::Load(void* file)
{
    std::uint32_t position = 0;
    unsigned format = 0;
    unsigned color = 0;
    std::uint32_t length = 0;
    if (!get32(file, &position) || !get8(file, &format) || !get8(file, &color) || !get32(file, &length)) {
        return false;
    }
    m_position = static_cast<int>(position);
    m_format = static_cast<unsigned char>(format);
    m_color = static_cast<unsigned char>(color);
    m_effectLength = static_cast<int>(length);
    return true;
}

// The sign of the number decides the layout, not the type byte: 0 or more ends the record after 9
// bytes, while a negative number is followed by a counted melody with its NUL. Load makes the same
// choice, so the two must change together.
bool CSmSound::Save(void* file) const
{
    if (!put8(file, m_type) || !put32(file, static_cast<std::uint32_t>(m_position))
        || !put32(file, static_cast<std::uint32_t>(m_number))) {
        return false;
    }
    if (m_number >= 0) {
        return true;
    }
    const std::string melody = GetMelody();
    return put32(file, static_cast<std::uint32_t>(melody.size() + 1))
        && putBytes(file, melody.c_str(), melody.size() + 1);
}

bool CSmSound::Load(void* file)
{
    std::uint32_t position = 0;
    std::uint32_t number = 0;
    if (!get32(file, &position) || !get32(file, &number)) {
        return false;
    }
    m_position = static_cast<int>(position);
    if (static_cast<int>(number) >= 0) {
        SetData(static_cast<int>(number));
        return true;
    }
    std::vector<unsigned char> bytes;
    if (!getBlock(file, &bytes)) {
        return false;
    }
    // SetData takes no length here, so the melody must end in a NUL even if the record had none.
    // Where it had one, the extra byte lies behind the end of the string.
    bytes.push_back(0);
    return SetData(reinterpret_cast<const char*>(bytes.data()));
}

bool CSmAnimation::Save(void* file) const
{
    return put8(file, ObjPredefAnimation) && put32(file, static_cast<std::uint32_t>(m_position))
        && put32(file, static_cast<std::uint32_t>(m_number));
}

bool CSmAnimation::Load(void* file)
{
    std::uint32_t position = 0;
    std::uint32_t number = 0;
    if (!get32(file, &position) || !get32(file, &number)) {
        return false;
    }
    m_position = static_cast<int>(position);
    m_number = static_cast<int>(number);
    return true;
}

bool CSmPicture::Save(void* file) const
{
    // The packed bitmap as it is kept: header, colour table, rows bottom-up.
    return put8(file, ObjPicture) && put32(file, static_cast<std::uint32_t>(m_position))
        && put32(file, static_cast<std::uint32_t>(m_length))
        && putBytes(file, m_data, static_cast<std::size_t>(m_length));
}

bool CSmPicture::Load(void* file)
{
    std::uint32_t position = 0;
    std::vector<unsigned char> dib;
    if (!get32(file, &position) || !getBlock(file, &dib)) {
        return false;
    }
    // A count of 0 is an empty picture; any other block must hold a whole bitmap.
    if (!SetData(dib.data(), static_cast<int>(dib.size()))) {
        return false;
    }
    // Set only once the bitmap is accepted, so a failed load leaves the old position.
    m_position = static_cast<int>(position);
    return true;
}

// The count precedes the items, hence two passes. Both must skip the same items, or Load would
// expect more or fewer records than follow. A failure midway leaves a partly written file.
bool CSmContent::Save(void* file) const
{
    if (!file) {
        return false;
    }
    // Port items have no record of this file; only the body's own items go.
    std::uint32_t count = 0;
    for (POSITION pos = m_items.GetHeadPosition(); pos;) {
        const CSmMedia* item = m_items.GetNext(pos);
        count += item && !item->IsPort() ? 1 : 0;
    }
    if (!put32(file, count)) {
        return false;
    }
    for (POSITION pos = m_items.GetHeadPosition(); pos;) {
        const CSmMedia* item = m_items.GetNext(pos);
        if (item && !item->IsPort() && !item->Save(file)) {
            return false;
        }
    }
    // Flushing brings out write errors that buffering would hide until later. The file stays open
    // for the caller.
    return std::fflush(fileOf(file)) == 0;
}

// Clears the old items before anything can fail, so even a null file leaves the content empty.
bool CSmContent::Load(void* file)
{
    Reset();
    std::uint32_t count = 0;
    if (!file || !get32(file, &count)) {
        return false;
    }
    // The count sizes no buffer; if it is too high, the loop ends when the next type byte cannot
    // be read.
    for (std::uint32_t i = 0; i < count; ++i) {
        unsigned type = 0;
        if (!get8(file, &type)) {
            DebugTrace("EMS:> [ERROR] - Catch an Unexpected Exception when CSmContent::Load(ar)!\n");
            Reset();
            return false;
        }
        std::unique_ptr<CSmMedia> item;
        switch (type) {
        case ObjText:
            item = std::make_unique<CSmText>();
            break;
        case ObjTextFormat:
            item = std::make_unique<CSmTextFormat>();
            break;
        case ObjPredefSound:
        case ObjUserSound:
            item = std::make_unique<CSmSound>();
            break;
        case ObjPicture:
            item = std::make_unique<CSmPicture>();
            break;
        case ObjPredefAnimation:
            item = std::make_unique<CSmAnimation>();
            break;
        // An unknown record cannot be skipped, since records carry no overall length, so the whole
        // load fails.
        default:
            DebugTrace("EMS:> [ERROR] - UNKNOW object type. SM-File incorrect !!!\n");
            Reset();
            return false;
        }
        if (!item->Load(file)) {
            DebugTrace("EMS:> [ERROR] - Catch an Unexpected Exception when CSmContent::Load(ar)!\n");
            Reset();
            return false;
        }
        // The list is handed the object itself, not a clone. The pointer is released only on an
        // index of 0 or more; otherwise the item is destroyed here and loading goes on.
        if (AddItem(item.get(), false, false) >= 0) {
            item.release();
        }
    }
    return true;
}

} // namespace Briefpost
