/*
 * Keeps bytes in one malloc'd block and tracks the used length apart from the block's capacity.
 * The copying constructors, the assignments and most Copy overloads end in Append, which grows the
 * block by doubling, while the fills, Replace and EnsureCapacity grow it to an exact size. Growth
 * may move the block, so a pointer from GetData, Find or a conversion holds only until the next
 * call that grows it. The block never shrinks: emptying the buffer just sets the length to zero.
 */
#include "media/Kantora/CBuffer.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned kDefaultCapacity = 4096;
// Shared by every buffer that has no block, so text obtained through the char* conversion must not
// be written to in that case.
char kEmptyText[1] = {0};

} // namespace

CBuffer::CBuffer(int capacity)
{
    // A zero or negative request leaves the buffer without a block; the first append then
    // allocates one.
    allocate(capacity > 0 ? static_cast<unsigned>(capacity) : 0);
}

CBuffer::CBuffer()
{
    allocate(kDefaultCapacity);
}

CBuffer::CBuffer(const unsigned char* data, unsigned length)
{
    allocate(kDefaultCapacity);
    Append(data, length);
}

CBuffer::CBuffer(const char* text)
{
    allocate(kDefaultCapacity);
    Copy(text);
}

CBuffer::CBuffer(const CBuffer& other)
{
    allocate(kDefaultCapacity);
    Append(other);
}

CBuffer::~CBuffer()
{
    std::free(m_data);
    m_data = nullptr;
    m_size = m_capacity = 0;
}

void CBuffer::allocate(unsigned capacity)
{
    if (capacity == 0)
        return;
    m_data = static_cast<unsigned char*>(std::malloc(capacity));
    // One retry at half the size, so 4096 falls back to 2048. m_capacity then records what was
    // really obtained.
    if (!m_data && capacity / 2 > 0) {
        capacity /= 2;
        m_data = static_cast<unsigned char*>(std::malloc(capacity));
    }
    m_capacity = m_data ? capacity : 0;
}

bool CBuffer::reallocate(unsigned capacity)
{
    // realloc on a null m_data acts as malloc, so this also serves a buffer with no block. The
    // result goes into a local first because a failed realloc leaves the old block valid and still
    // owned here.
    auto* data = static_cast<unsigned char*>(std::realloc(m_data, capacity));
    if (!data)
        return false;
    m_data = data;
    m_capacity = capacity;
    return true;
}

CBuffer& CBuffer::operator=(const CBuffer& other)
{
    if (this != &other) {
        m_size = 0;
        Append(other);
    }
    return *this;
}

CBuffer& CBuffer::operator=(const char* text)
{
    Copy(text);
    return *this;
}

void CBuffer::Copy(const char* text)
{
    m_size = 0;
    if (!text)
        return;
    const auto length = static_cast<unsigned>(std::strlen(text));
    // The terminator is stored but not counted: "abc" writes 4 bytes and leaves m_size at 3. A
    // later append starts over that zero byte.
    if (Append(reinterpret_cast<const unsigned char*>(text), length + 1))
        m_size = length;
}

void CBuffer::Copy(const unsigned char* data, unsigned length)
{
    m_size = 0;
    Append(data, length);
}

void CBuffer::Copy(const CBuffer& other)
{
    // Without this test a self-copy would zero its own size and then find nothing to append.
    if (this == &other)
        return;
    m_size = 0;
    Append(other);
}

void CBuffer::Copy(unsigned char value, unsigned count)
{
    m_size = 0;
    if (count > 0 && EnsureCapacity(count)) {
        std::memset(m_data, value, count);
        m_size = count;
    }
}

bool CBuffer::Append(const unsigned char* data, unsigned length)
{
    if (!data)
        return false;
    if (length == 0)
        return true;
    // Subtracting cannot wrap, since m_size never exceeds m_capacity, whereas adding length in 32
    // bits could. With 4000 of 4096 bytes used and 5000 more to add, needed is 9000 and the
    // capacity doubles to 16384.
    if (m_capacity - m_size < length) {
        const unsigned long long needed = static_cast<unsigned long long>(m_size) + length;
        if (needed > 0xFFFFFFFFull)
            return false;
        // Starts from 2 when there is no block, as doubling zero would never end.
        unsigned long long capacity = m_capacity ? m_capacity : 2;
        while (capacity < needed)
            capacity *= 2;
        if (capacity > 0xFFFFFFFFull)
            capacity = needed;
        // The source may lie inside this buffer: keep its offset across the move.
        const bool inside = m_data && data >= m_data && data < m_data + m_capacity;
        const auto offset = inside ? static_cast<unsigned>(data - m_data) : 0u;
        if (!reallocate(static_cast<unsigned>(capacity)))
            return false;
        if (inside)
            data = m_data + offset;
    }
    std::memmove(m_data + m_size, data, length);
    m_size += length;
    return true;
}

bool CBuffer::Append(unsigned char value, unsigned count)
{
    // A single byte takes the doubling path, so appending byte by byte does not reallocate on
    // every call.
    if (count == 1)
        return Append(&value, 1);
    if (count == 0)
        return true;
    const unsigned long long needed = static_cast<unsigned long long>(m_size) + count;
    if (needed > 0xFFFFFFFFull || !EnsureCapacity(static_cast<unsigned>(needed)))
        return false;
    std::memset(m_data + m_size, value, count);
    m_size += count;
    return true;
}

bool CBuffer::Append(const CBuffer& other)
{
    if (other.m_size == 0)
        return true;
    if (this == &other) {
        // Appending to itself: the bytes move when the block grows.
        const unsigned size = m_size;
        if (!EnsureCapacity(size * 2))
            return false;
        std::memcpy(m_data + size, m_data, size);
        m_size = size * 2;
        return true;
    }
    return Append(other.m_data, other.m_size);
}

bool CBuffer::EnsureCapacity(unsigned capacity)
{
    if (capacity <= m_capacity)
        return true;
    return reallocate(capacity);
}

// Adds no terminator: the result reads as a C string only if a zero byte follows the content, as
// it does after Copy(const char*).
CBuffer::operator char*() const
{
    return m_data ? reinterpret_cast<char*>(m_data) : kEmptyText;
}

CBuffer::operator const char*() const
{
    return m_data ? reinterpret_cast<const char*>(m_data) : kEmptyText;
}

unsigned char* CBuffer::Find(const CBuffer& pattern, int start) const
{
    if (pattern.m_size == 0 || pattern.m_size > m_size || start < 0 || static_cast<unsigned>(start) >= m_size)
        return nullptr;
    for (unsigned at = static_cast<unsigned>(start); at + pattern.m_size <= m_size; ++at) {
        if (std::memcmp(m_data + at, pattern.m_data, pattern.m_size) == 0)
            return m_data + at;
    }
    return nullptr;
}

int CBuffer::Replace(const CBuffer& pattern, const CBuffer& replacement)
{
    unsigned char* hit = Find(pattern, 0);
    if (!hit)
        return 0;
    // The result is built apart, so a failed append returns 0 with this buffer unchanged.
    // Searching resumes after each hit and never rescans inserted bytes: replacing "aa" by "b" in
    // "aaa" gives "ba" and a count of 1.
    CBuffer result;
    int count = 0;
    unsigned from = 0;
    while (hit) {
        const auto at = static_cast<unsigned>(hit - m_data);
        if (!result.Append(m_data + from, at - from) || !result.Append(replacement))
            return 0;
        ++count;
        from = at + pattern.m_size;
        hit = from < m_size ? Find(pattern, static_cast<int>(from)) : nullptr;
    }
    if (!result.Append(m_data + from, m_size - from))
        return 0;
    if (!EnsureCapacity(result.m_size))
        return 0;
    std::memcpy(m_data, result.m_data, result.m_size);
    m_size = result.m_size;
    return count;
}

bool operator==(const CBuffer& a, const CBuffer& b)
{
    if (&a == &b)
        return true;
    // Two empty buffers are equal without reaching memcmp, as their data pointers may be null.
    return a.GetSize() == b.GetSize() && (a.GetSize() == 0 || std::memcmp(a.GetData(), b.GetData(), a.GetSize()) == 0);
}
