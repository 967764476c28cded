/*
 * Owns one malloc'd block together with its length. Copies are deep and are built in full before
 * the old block is freed; moves hand the block over and leave the source empty. A failed
 * allocation throws nothing and shows only as an empty result.
 */
#include "datamodel/HeapBytes.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace relay {

HeapBytes::~HeapBytes()
{
    reset();
}

HeapBytes::HeapBytes(const HeapBytes& other)
{
    *this = copyOf(other.m_data, other.m_size);
}

HeapBytes& HeapBytes::operator=(const HeapBytes& other)
{
    if (this != &other)
        *this = copyOf(other.m_data, other.m_size);
    return *this;
}

HeapBytes::HeapBytes(HeapBytes&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
{ }

HeapBytes& HeapBytes::operator=(HeapBytes&& other) noexcept
{
    if (this != &other) {
        reset();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

HeapBytes HeapBytes::copyOf(const void* data, DWORD length)
{
    HeapBytes copy;
    if (!data || length == 0)
        return copy;
    if (void* block = std::malloc(length)) {
        std::memcpy(block, data, length);
        copy.adopt(block, length);
    }
    return copy;
}

// The block must not be the one already held, because reset() frees that before the new pointer is
// stored.
void HeapBytes::adopt(void* block, DWORD length)
{
    reset();
    m_data = static_cast<std::uint8_t*>(block);
    m_size = block ? length : 0;
}

void HeapBytes::reset()
{
    // free() accepts null, so an empty object can be reset or destroyed again.
    std::free(m_data);
    m_data = nullptr;
    m_size = 0;
}

} // namespace relay
