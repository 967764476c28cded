/*
 * Holds one message's bytes either in a malloc block or in a mapping, never both, and hands them
 * on by move. The factories adopt and mapped fill an object, and reset empties it for the
 * destructor and move assignment.
 */
#include "sdk/MessageBytes.h"

#include <cstdlib>
#include <utility>

MessageBytes::~MessageBytes()
{
    reset();
}

MessageBytes::MessageBytes(MessageBytes&& other) noexcept
    : m_block(std::exchange(other.m_block, nullptr))
    , m_mapping(std::move(other.m_mapping))
    , m_length(std::exchange(other.m_length, 0))
{ }

MessageBytes& MessageBytes::operator=(MessageBytes&& other) noexcept
{
    if (this != &other) {
        // What this object held goes first; the check above keeps self-assignment from freeing its
        // own bytes.
        reset();
        m_block = std::exchange(other.m_block, nullptr);
        m_mapping = std::move(other.m_mapping);
        m_length = std::exchange(other.m_length, 0);
    }
    return *this;
}

MessageBytes MessageBytes::adopt(void* block, DWORD length)
{
    MessageBytes bytes;
    bytes.m_block = block;
    bytes.m_length = block ? length : 0;
    return bytes;
}

MessageBytes MessageBytes::mapped(compat::PrivateMapping mapping, DWORD length)
{
    MessageBytes bytes;
    // A mapping shorter than length is refused and the result is empty, so a mapped size() never
    // reaches past the mapping.
    if (mapping && mapping.size() >= length) {
        bytes.m_mapping = std::move(mapping);
        bytes.m_length = length;
    }
    return bytes;
}

unsigned char* MessageBytes::data() const
{
    return static_cast<unsigned char*>(m_mapping ? m_mapping.data() : m_block);
}

void MessageBytes::reset()
{
    std::free(m_block);
    m_block = nullptr;
    m_mapping = compat::PrivateMapping();
    m_length = 0;
}
