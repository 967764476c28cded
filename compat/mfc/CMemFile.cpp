/*
 * Keeps a file's bytes in a vector with a separate read and write position, overriding the
 * descriptor calls of CFile. The position may lie past the end: Read then returns 0, and the next
 * non-empty Write fills the gap with zeros.
 */
#include "compat/mfc/CMemFile.h"

#include <cerrno>
#include <cstring>
#include <new>

CMemFile::CMemFile(const void* bytes, UINT count)
{
    // The position stays 0, so a first Write overwrites these bytes instead of appending.
    if (bytes && count > 0)
        m_bytes.assign(static_cast<const BYTE*>(bytes), static_cast<const BYTE*>(bytes) + count);
}

UINT CMemFile::Read(void* buffer, UINT count)
{
    if (!buffer && count > 0) {
        m_error = EINVAL;
        return 0;
    }
    const std::size_t left = m_position < m_bytes.size() ? m_bytes.size() - m_position : 0;
    const std::size_t n = count < left ? count : left;
    if (n > 0)
        std::memcpy(buffer, m_bytes.data() + m_position, n);
    m_position += n;
    return static_cast<UINT>(n);
}

bool CMemFile::Write(const void* buffer, UINT count)
{
    if (!buffer && count > 0) {
        m_error = EINVAL;
        return false;
    }
    if (count == 0)
        return true;
    const auto* in = static_cast<const BYTE*>(buffer);
    try {
        if (m_position == m_bytes.size()) {
            // Appending: no zeros written first.
            m_bytes.insert(m_bytes.end(), in, in + count);
            m_position += count;
            return true;
        }
        // With 4 bytes held and the position at 10, writing 2 bytes resizes to 12 and leaves bytes
        // 4 to 9 zero. The position moves only once the growth has succeeded.
        if (m_bytes.size() < m_position + count)
            m_bytes.resize(m_position + count);
    } catch (const std::exception&) {
        m_error = ENOMEM;
        return false;
    }
    std::memcpy(m_bytes.data() + m_position, in, count);
    m_position += count;
    return true;
}

LONGLONG CMemFile::Seek(LONGLONG offset, UINT from)
{
    LONGLONG base = 0;
    if (from == current)
        base = static_cast<LONGLONG>(m_position);
    else if (from == end)
        base = static_cast<LONGLONG>(m_bytes.size());
    else if (from != begin) {
        m_error = EINVAL;
        return -1;
    }
    // Refuses a target before the start or beyond INT64_MAX, testing the latter without
    // overflowing. With 10 bytes held, -3 from end gives 7, while -11 fails and leaves the
    // position alone.
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset)) {
        m_error = EINVAL;
        return -1;
    }
    m_position = static_cast<std::size_t>(base + offset);
    return base + offset;
}

bool CMemFile::SetLength(ULONGLONG length)
{
    try {
        m_bytes.resize(static_cast<std::size_t>(length));
    } catch (const std::exception&) {
        m_error = ENOMEM;
        return false;
    }
    return true;
}
