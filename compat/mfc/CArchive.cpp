/*
 * Moves binary data between callers and a CFile through one buffer: little-endian numbers, and
 * strings with their length in front. While loading, m_begin to m_end is the unread part of the
 * buffer; while storing, m_end is how much waits to be written. The operators go through Write and
 * ReadExact. An error sets m_failed, which nothing here clears and which stops later transfers, so
 * a caller can chain operators and check once at Close.
 */
#include "compat/mfc/CArchive.h"

#include "compat/win/TextCodec.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Strings are read in slices of this many bytes, so a damaged length costs
// no more memory than the data that is really there.
constexpr std::uint32_t kStringSlice = 64 * 1024;

} // namespace

CArchive::CArchive(CFile* file, UINT mode, int bufferSize)
    : m_file(file)
    , m_mode(mode)
{
    // A zero or negative size still gives 128 bytes; with an empty buffer fill() would take its
    // first read for the end of the file.
    m_buffer.resize(static_cast<std::size_t>(std::clamp(bufferSize, 128, 1 << 20)));
    if (!m_file)
        m_failed = true;
}

// After Close or Abort m_file is null and nothing is written. Otherwise the file of a storing
// archive must still exist at this point.
CArchive::~CArchive()
{
    if (m_file && IsStoring() && !(m_mode & bNoFlushOnDelete))
        Flush();
}

bool CArchive::fill()
{
    if (m_begin < m_end)
        return true;
    if (m_atEnd || !m_file)
        return false;
    m_begin = 0;
    m_end = m_file->Read(m_buffer.data(), static_cast<UINT>(m_buffer.size()));
    if (m_end == 0)
        m_atEnd = true;
    return m_end > 0;
}

// Running out of data just shortens the count; ReadExact is what turns a short read into a
// failure.
UINT CArchive::Read(void* buffer, UINT count)
{
    if (m_failed || !IsLoading() || (!buffer && count > 0)) {
        m_failed = true;
        return 0;
    }
    auto* out = static_cast<BYTE*>(buffer);
    UINT done = 0;
    while (done < count && fill()) {
        const std::size_t n = std::min<std::size_t>(count - done, m_end - m_begin);
        std::memcpy(out + done, m_buffer.data() + m_begin, n);
        m_begin += n;
        done += static_cast<UINT>(n);
    }
    return done;
}

bool CArchive::ReadExact(void* buffer, UINT count)
{
    const UINT n = Read(buffer, count);
    if (n == count)
        return true;
    m_failed = true;
    // Zeroing makes a failed operator>> deliver 0 and not a half-read value.
    if (buffer)
        std::memset(buffer, 0, count);
    return false;
}

void CArchive::Write(const void* buffer, UINT count)
{
    if (m_failed || !IsStoring() || (!buffer && count > 0)) {
        m_failed = true;
        return;
    }
    const auto* in = static_cast<const BYTE*>(buffer);
    if (m_end + count > m_buffer.size()) {
        // The waiting bytes go out first, or a large block written directly would overtake them.
        // With a 128-byte buffer holding 100, a write of 50 flushes and is then buffered, while
        // one of 128 goes straight to the file.
        if (!Flush())
            return;
        if (count >= m_buffer.size()) {
            if (!m_file->Write(in, count))
                m_failed = true;
            return;
        }
    }
    std::memcpy(m_buffer.data() + m_end, in, count);
    m_end += count;
}

bool CArchive::Flush()
{
    if (!IsStoring() || !m_file)
        return !m_failed;
    if (m_end > 0 && !m_file->Write(m_buffer.data(), static_cast<UINT>(m_end)))
        m_failed = true;
    m_end = 0;
    return !m_failed;
}

// Lets go of the file without closing it, and reports whether anything has failed since
// construction.
bool CArchive::Close()
{
    if (m_file && IsStoring())
        Flush();
    m_file = nullptr;
    return !m_failed;
}

void CArchive::Abort()
{
    m_end = 0;
    m_begin = 0;
    m_file = nullptr;
}

CArchive& CArchive::operator<<(BYTE v)
{
    Write(&v, 1);
    return *this;
}

CArchive& CArchive::operator<<(WORD v)
{
    // Shifts put the low byte first on any host: 0x1234 is stored as 34 12.
    const BYTE b[2] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8)};
    Write(b, 2);
    return *this;
}

CArchive& CArchive::operator<<(DWORD v)
{
    const BYTE b[4]
        = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 24)};
    Write(b, 4);
    return *this;
}

CArchive& CArchive::operator<<(unsigned long long v)
{
    BYTE b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<BYTE>(v >> (8 * i));
    Write(b, 8);
    return *this;
}

CArchive& CArchive::operator<<(float v)
{
    DWORD bits = 0;
    std::memcpy(&bits, &v, 4);
    return *this << bits;
}

CArchive& CArchive::operator<<(double v)
{
    unsigned long long bits = 0;
    std::memcpy(&bits, &v, 8);
    return *this << bits;
}

CArchive& CArchive::operator>>(BYTE& v)
{
    ReadExact(&v, 1);
    return *this;
}

CArchive& CArchive::operator>>(WORD& v)
{
    BYTE b[2];
    ReadExact(b, 2);
    v = static_cast<WORD>(b[0] | (b[1] << 8));
    return *this;
}

CArchive& CArchive::operator>>(DWORD& v)
{
    BYTE b[4];
    ReadExact(b, 4);
    v = static_cast<DWORD>(b[0]) | (static_cast<DWORD>(b[1]) << 8) | (static_cast<DWORD>(b[2]) << 16)
        | (static_cast<DWORD>(b[3]) << 24);
    return *this;
}

CArchive& CArchive::operator>>(unsigned long long& v)
{
    BYTE b[8];
    ReadExact(b, 8);
    v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | b[i];
    return *this;
}

CArchive& CArchive::operator>>(float& v)
{
    DWORD bits = 0;
    *this >> bits;
    std::memcpy(&v, &bits, 4);
    return *this;
}

CArchive& CArchive::operator>>(double& v)
{
    unsigned long long bits = 0;
    *this >> bits;
    std::memcpy(&v, &bits, 8);
    return *this;
}

// After the mark FF FE FF, a length of 3 is the byte 03, 0x123 is FF 23 01, and from 0xFFFE on it
// is FF FF FF and four bytes. The word 0xFFFE is kept out of the short form because readLength
// knows the mark by it.
void CArchive::WriteString16(std::u16string_view text)
{
    if (text.size() >= 0xFFFFFFFFu) {
        m_failed = true;
        return;
    }
    const auto n = static_cast<DWORD>(text.size());
    // The mark and the length in one write: strings are mostly short.
    BYTE head[11] = {0xFF, 0xFE, 0xFF};
    UINT used = 3;
    if (n < 0xFF) {
        head[used++] = static_cast<BYTE>(n);
    } else if (n < 0xFFFE) {
        head[used++] = 0xFF;
        head[used++] = static_cast<BYTE>(n);
        head[used++] = static_cast<BYTE>(n >> 8);
    } else {
        head[used++] = 0xFF;
        head[used++] = 0xFF;
        head[used++] = 0xFF;
        for (int shift = 0; shift < 32; shift += 8)
            head[used++] = static_cast<BYTE>(n >> shift);
    }
    Write(head, used);
    // On such a host the units already lie in the file's byte order. The limit keeps n * 2 from
    // wrapping in 32 bits; longer text takes the slices below.
    if (std::endian::native == std::endian::little && n <= 0x7FFFFFFFu) {
        Write(text.data(), n * 2);
        return;
    }
    BYTE slice[512];
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t k = 0;
        for (; k + 2 <= sizeof slice && i < text.size(); ++i, k += 2) {
            slice[k] = static_cast<BYTE>(text[i]);
            slice[k + 1] = static_cast<BYTE>(text[i] >> 8);
        }
        Write(slice, static_cast<UINT>(k));
    }
}

// In the bytes FF FE FF 03 the first FF announces a word, FE FF reads as 0xFFFE and sets wide, and
// 03 is the length. It counts 16-bit units if wide, else bytes.
bool CArchive::readLength(std::uint32_t& length, bool& wide)
{
    wide = false;
    BYTE b = 0;
    WORD w = 0;
    *this >> b;
    if (b < 0xFF) {
        length = b;
        return !m_failed;
    }
    *this >> w;
    if (w == 0xFFFE) {
        wide = true;
        *this >> b;
        if (b < 0xFF) {
            length = b;
            return !m_failed;
        }
        *this >> w;
    }
    if (w < 0xFFFF) {
        length = w;
        return !m_failed;
    }
    DWORD d = 0;
    *this >> d;
    // 0xFFFFFFFF announces a 64-bit length: no text of ours is that long.
    if (d == 0xFFFFFFFFu)
        m_failed = true;
    length = d;
    return !m_failed;
}

bool CArchive::ReadString16(std::u16string& text)
{
    text.clear();
    std::uint32_t length = 0;
    bool wide = false;
    if (!readLength(length, wide))
        return false;
    std::vector<BYTE> slice;
    std::string narrow;
    std::uint64_t left = static_cast<std::uint64_t>(length) * (wide ? 2 : 1);
    while (left > 0) {
        const auto n = static_cast<UINT>(std::min<std::uint64_t>(left, kStringSlice));
        slice.resize(n);
        if (!ReadExact(slice.data(), n)) {
            text.clear();
            return false;
        }
        if (wide) {
            // Slice size and total are both even for wide text, so no unit is split between
            // slices.
            for (UINT k = 0; k + 1 < n; k += 2)
                text.push_back(static_cast<char16_t>(slice[k] | (slice[k + 1] << 8)));
        } else {
            narrow.append(slice.begin(), slice.end());
        }
        left -= n;
    }
    // Converted once at the end, since a UTF-8 character may lie across two slices.
    if (!wide)
        text = compat::utf8ToUtf16(narrow);
    return true;
}

CArchive& operator<<(CArchive& ar, std::u16string_view text)
{
    ar.WriteString16(text);
    return ar;
}

CArchive& operator<<(CArchive& ar, const char16_t* text)
{
    // A null pointer is stored as an empty string, so it loads as one.
    ar.WriteString16(text ? std::u16string_view(text) : std::u16string_view());
    return ar;
}

CArchive& operator>>(CArchive& ar, std::u16string& text)
{
    ar.ReadString16(text);
    return ar;
}
