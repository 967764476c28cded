/*
 * Gives access by 32-bit offset to a store that may be larger than the one window kept in memory.
 * Open attaches the store and then sets the usable size through _CreateMappingObjects, which also
 * serves later resizes and marks the object open. Reading, writing and copying go through
 * AdjuestView piece by piece, so a pointer from it holds only until a call moves the view, resizes
 * or closes. Lengths passed by reference bring in the request and, on success, carry back the
 * bytes moved.
 */
#include "media/Kantora/CSxMemFile.h"

#include "compat/win/MappedStore.h"

#include <algorithm>
#include <cstring>

namespace {

// Eight allocation granules of 64 KiB, as the sound code has always mapped.
constexpr std::uint32_t kViewSize = 8 * 64 * 1024;

} // namespace

CSxMemFile::CSxMemFile()
    : m_store(std::make_unique<compat::MappedStore>())
{ }

CSxMemFile::CSxMemFile(const char* path, bool readOnly, std::uint32_t poolSize)
    : CSxMemFile()
{
    Open(path, readOnly, poolSize);
}

CSxMemFile::~CSxMemFile()
{
    Close();
}

std::uint32_t CSxMemFile::GetMaxViewSize()
{
    return kViewSize;
}

bool CSxMemFile::Open(const char* path, bool readOnly, std::uint32_t poolSize)
{
    if (m_open)
        return false;
    const bool anonymous = !path || !*path;
    if (anonymous)
        readOnly = false;
    GetMaxViewSize();
    m_readOnly = readOnly;
    if (anonymous) {
        if (!m_store->openAnonymous())
            return false;
        m_size = 0;
    } else {
        std::uint64_t size = 0;
        // Offsets and sizes are 32-bit here, so a file of 4 GiB or more is refused rather than
        // read in part.
        if (!m_store->openFile(path, readOnly, size) || size > 0xFFFFFFFFull) {
            m_store->close();
            m_readOnly = true;
            return false;
        }
        m_size = static_cast<std::uint32_t>(size);
    }
    if (_CreateMappingObjects(poolSize) == 0) {
        // m_open is still false here, so Close() would return early; the store has to be closed
        // directly.
        m_store->close();
        m_readOnly = true;
        m_size = 0;
        return false;
    }
    return true;
}

int CSxMemFile::_CreateMappingObjects(std::uint32_t size)
{
    // Shrinking changes only the recorded size and leaves the store as it is; AdjuestView compares
    // lengths and remaps a view that has become shorter.
    if (m_open && m_size >= size) {
        m_size = size;
        return 1;
    }
    // On opening, zero stands for the store's present size, and a read-only request at or above
    // the file's size settles on that size. A smaller read-only request limits access to the first
    // size bytes.
    if ((m_readOnly && size >= m_size) || size == 0)
        size = m_size;
    if (!m_store->isOpen())
        return 0;
    // A read-only store cannot grow past its file; a writable one grows to size.
    if (m_readOnly ? size > m_size : !m_store->resize(size))
        return m_open ? 1 : 0;
    _CloseMappingObjects();
    m_open = true;
    m_size = size;
    return 1;
}

void CSxMemFile::_CloseMappingObjects()
{
    compat::MappedStore::unmap(m_view, m_viewLength);
    m_view = nullptr;
    m_viewLength = 0;
    m_viewOffset = 0;
    m_lastOffset = 0;
}

void CSxMemFile::Close()
{
    if (!m_open)
        return;
    _CloseMappingObjects();
    m_store->close();
    m_open = false;
    m_readOnly = true;
    m_size = 0;
}

bool CSxMemFile::SetMemoryPoolSize(std::uint32_t size)
{
    return _CreateMappingObjects(size) != 0;
}

unsigned char* CSxMemFile::AdjuestView(std::uint32_t offset, std::uint32_t* available)
{
    if (!m_open || offset >= m_size)
        return nullptr;
    // Views start at multiples of 512 KiB. With a size of 1000000 and offset 600000 the base is
    // 524288, the length 475712, and 400000 bytes are available.
    const std::uint32_t base = offset - offset % kViewSize;
    const std::uint32_t length = std::min(m_size - base, kViewSize);
    if (!m_view || m_viewOffset != base || m_viewLength != length) {
        compat::MappedStore::unmap(m_view, m_viewLength);
        // A file only read is copied view by view: a mapping of it would fault
        // the whole process when another program cut the file short.
        m_view
            = static_cast<unsigned char*>(m_readOnly ? m_store->copy(base, length) : m_store->map(base, length, true));
        m_viewLength = m_view ? length : 0;
        m_viewOffset = base;
        if (!m_view)
            return nullptr;
    }
    m_lastOffset = offset;
    if (available)
        *available = m_viewLength - (offset - base);
    return m_view + (offset - base);
}

// A short read still returns true, with length telling how much arrived, down to 0 when offset
// lies past the end. The wrap test stops a read that would run beyond 32 bits.
bool CSxMemFile::Read(std::uint32_t offset, unsigned char* buffer, std::uint32_t& length)
{
    if (!m_open)
        return false;
    std::uint32_t done = 0;
    while (done < length) {
        std::uint32_t available = 0;
        const unsigned char* at = AdjuestView(offset + done, &available);
        if (!at || offset + done < offset)
            break;
        const std::uint32_t piece = std::min(length - done, available);
        std::memcpy(buffer + done, at, piece);
        done += piece;
    }
    length = done;
    return true;
}

bool CSxMemFile::Write(std::uint32_t offset, const unsigned char* data, std::uint32_t& length)
{
    if (!m_open || m_readOnly)
        return false;
    const std::uint64_t end = std::uint64_t{offset} + length;
    if (end > 0xFFFFFFFFull || (end > m_size && !SetMemoryPoolSize(static_cast<std::uint32_t>(end))))
        return false;
    // A failed growth of an open store still reports success with the old size, so the size is
    // checked again before copying.
    if (end > m_size)
        return false;
    std::uint32_t done = 0;
    while (done < length) {
        std::uint32_t available = 0;
        unsigned char* at = AdjuestView(offset + done, &available);
        if (!at)
            break;
        const std::uint32_t piece = std::min(length - done, available);
        std::memcpy(at, data + done, piece);
        done += piece;
    }
    length = done;
    return true;
}

bool CSxMemFile::Write(std::uint32_t offset, CSxMemFile& source, std::uint32_t sourceOffset, std::uint32_t& length)
{
    // Its own views would move under the copy.
    if (!source.m_open || &source == this)
        return false;
    if (!m_open && !Open(nullptr, false, length))
        return false;
    if (sourceOffset >= source.m_size || offset >= m_size)
        return false;
    // A length of 0 means everything from sourceOffset to the source's end, and a longer request
    // is cut to that.
    std::uint32_t count = source.m_size - sourceOffset;
    if (length != 0)
        count = std::min(count, length);
    length = count;
    std::uint32_t done = 0;
    while (done < count) {
        std::uint32_t available = 0;
        const unsigned char* at = source.AdjuestView(sourceOffset + done, &available);
        if (!at)
            return false;
        std::uint32_t piece = std::min(count - done, available);
        const std::uint32_t asked = piece;
        if (!Write(offset + done, at, piece) || piece != asked)
            return false;
        done += piece;
    }
    return true;
}

// Takes on the source's size first, growing or shrinking this pool, then copies one source view at
// a time. The source's view is left on its last piece.
bool CSxMemFile::Copy(CSxMemFile& source)
{
    if (!m_open || !source.m_open || m_readOnly || !SetMemoryPoolSize(source.m_size))
        return false;
    std::uint32_t done = 0;
    while (done < source.m_size) {
        std::uint32_t available = 0;
        const unsigned char* at = source.AdjuestView(done, &available);
        if (!at)
            return false;
        std::uint32_t piece = available;
        if (!Write(done, at, piece) || piece != available)
            return false;
        done += piece;
    }
    return true;
}
