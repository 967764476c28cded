/*
 * Turns single members into package items and back, each under a key made of the object's prefix
 * and the member's name. Numbers travel as little-endian bytes, texts end at their first 0 unit,
 * and larger buffers go through the package's temp-file calls. Writer and reader each reuse one
 * key buffer, so a key pointer from keyOf is good only until the next call on the same object.
 */
#include "datamodel/PackageFields.h"

#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace relay {

std::u16string indexedKey(std::u16string_view pattern, std::size_t index)
{
    // Written in place: a listing makes one key per object on each side.
    char16_t digits[24];
    // Digits come out lowest first and are appended in reverse: 120 is stored as 0, 2, 1. A 64-bit
    // index needs at most 20 of the 24 places.
    std::size_t count = 0;
    do {
        digits[count++] = char16_t(u'0' + index % 10);
        index /= 10;
    } while (index != 0);
    // Only the first "%d" is replaced; a pattern without one gives the same key for every index.
    const std::size_t at = pattern.find(u"%d");
    if (at == std::u16string_view::npos)
        return std::u16string(pattern);
    std::u16string key;
    key.reserve(pattern.size() + count);
    key.append(pattern.substr(0, at));
    while (count != 0)
        key.push_back(digits[--count]);
    key.append(pattern.substr(at + 2));
    return key;
}

namespace {

// The buffer keeps the prefix from key to key; only the name is replaced.
const char16_t* joinKey(std::u16string& buffer, const std::u16string& prefix, std::u16string_view name)
{
    // True only before the first key: afterwards the buffer holds at least the prefix, and cutting
    // it back to that length drops the old name.
    if (buffer.size() < prefix.size())
        buffer.assign(prefix);
    buffer.resize(prefix.size());
    buffer.append(name);
    return buffer.c_str();
}

} // namespace

const char16_t* FieldWriter::keyOf(std::u16string_view name)
{
    return joinKey(m_key, m_prefix, name);
}

const char16_t* FieldReader::keyOf(std::u16string_view name) const
{
    return joinKey(m_key, m_prefix, name);
}

void FieldWriter::u32(std::u16string_view name, std::uint32_t value)
{
    const std::uint8_t bytes[4]
        = {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16), std::uint8_t(value >> 24)};
    m_package.Add(keyOf(name), bytes, 4);
}

void FieldWriter::raw(std::u16string_view name, const void* data, DWORD length)
{
    m_package.Add(keyOf(name), data, length);
}

void FieldWriter::u64(std::u16string_view name, std::uint64_t value)
{
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = std::uint8_t(value >> (8 * i));
    m_package.Add(keyOf(name), bytes, 8);
}

void FieldWriter::text(std::u16string_view name, std::u16string_view value)
{
    // The view need not end in a 0 unit, which c_str() supplies. Without a 0 inside, find returns
    // npos and the whole text is kept.
    const std::u16string copy(value.substr(0, value.find(u'\0')));
    m_package.Add(keyOf(name), copy.c_str());
}

bool FieldWriter::data(std::u16string_view name, const HeapBytes& bytes)
{
    if (bytes.isNull() || bytes.size() == 0)
        return false;
    return m_package.AddTempFile(keyOf(name), bytes.data(), bytes.size());
}

bool FieldReader::has(std::u16string_view name) const
{
    void* data = nullptr;
    DWORD length = 0;
    return m_package.GetData(keyOf(name), data, length);
}

bool FieldReader::fixed(std::u16string_view name, void* target, DWORD length) const
{
    void* data = nullptr;
    DWORD found = 0;
    // The width must match exactly, so a 2-byte item never half-fills a 4-byte member; on failure
    // the target is untouched.
    if (!m_package.GetData(keyOf(name), data, found) || found != length || !data)
        return false;
    std::memcpy(target, data, length);
    return true;
}

bool FieldReader::text(std::u16string_view name, std::u16string& value) const
{
    void* data = nullptr;
    DWORD length = 0;
    if (!m_package.GetData(keyOf(name), data, length) || (length && !data))
        return false;
    // Up to the first 0 unit, copied once.
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t units = 0;
    // Whole units only: an item of 7 bytes yields at most 3. An empty item succeeds and empties
    // value, while a missing one leaves it as it was.
    while (units < length / 2 && (bytes[2 * units] | bytes[2 * units + 1]) != 0)
        ++units;
    value.resize(units);
    if (units != 0)
        std::memcpy(value.data(), bytes, units * 2);
    return true;
}

void FieldReader::data(std::u16string_view name, HeapBytes& bytes) const
{
    void* block = nullptr;
    DWORD length = 0;
    const bool found = m_package.GetTempFileData(keyOf(name), block, length);
    // A temp-file reader hands out its own block; a direct one points into the package.
    const bool owned = found && m_package.IsEnableTemplate();
    // An owned block must be freed on each path that does not adopt it, even when its length is 0.
    if (!found || !block || length == 0) {
        if (owned)
            std::free(block);
        bytes.reset();
        return;
    }
    if (!bytes.isNull()) {
        if (owned)
            std::free(block);
        return;
    }
    // Adopting passes the block to the buffer without a copy; a block inside the package must be
    // copied, as the buffer cannot own it.
    if (owned)
        bytes.adopt(block, length);
    else
        bytes = HeapBytes::copyOf(block, length);
}

DWORD FieldReader::packageSize() const
{
    return m_package.GetPackageSize();
}

} // namespace relay
