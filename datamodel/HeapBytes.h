// A data member of a payload object: a malloc'd buffer with its true
// length, or nothing. Buffers change hands with the package reader (which
// hands out malloc'd blocks), so this owns them with free(). One thread at
// a time.
#pragma once

#include "sundrix_export.h"

#include "compat/win/WinTypes.h"

#include <cstdint>

namespace relay {

class SUNDRIX_EXPORT HeapBytes
{
public:
    HeapBytes() = default;
    ~HeapBytes();
    HeapBytes(const HeapBytes& other);
    HeapBytes& operator=(const HeapBytes& other);
    HeapBytes(HeapBytes&& other) noexcept;
    HeapBytes& operator=(HeapBytes&& other) noexcept;

    // A copy of length bytes; empty when length is 0 or memory ran out.
    static HeapBytes copyOf(const void* data, DWORD length);
    // Takes a block from malloc (null frees nothing).
    void adopt(void* block, DWORD length);
    void reset();

    std::uint8_t* data() const { return m_data; }
    DWORD size() const { return m_size; }
    bool isNull() const { return m_data == nullptr; }

private:
    std::uint8_t* m_data = nullptr;
    DWORD m_size = 0;
};

} // namespace relay
