// Reading and writing the members of the command blocks' packages (calendar,
// message, bookmark, cache refresh and media): keys "<class>::<member>",
// integers 4 bytes little-endian, texts UTF-16 with their NUL, status words
// as byte blocks.
// Pure helpers over a package; any thread.
#pragma once

#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/CxString.h"

#include <array>
#include <cstdint>
#include <string>

namespace engine {

class BlockKeys
{
public:
    explicit constexpr BlockKeys(const char16_t* recordClass)
        : m_class(recordClass)
    { }

    // "<class>::<member>"
    CxString operator()(const char16_t* member) const;

private:
    const char16_t* m_class;
};

// False (value untouched) when the item is missing or not 4 bytes.
bool ReadItemU32(CUnpackageBlk& package, const CxString& key, std::uint32_t& value);
// The text up to its NUL or the item's end; false when missing.
bool ReadItemText(CUnpackageBlk& package, const CxString& key, std::u16string& text);
// N words of 4 bytes little-endian; false (words untouched) unless the item
// holds exactly 4 * N bytes.
template<std::size_t N>
bool ReadItemWords(CUnpackageBlk& package, const CxString& key, std::array<std::uint32_t, N>& words);
template<std::size_t N>
void AddItemWords(CPackageBlk& package, const CxString& key, const std::array<std::uint32_t, N>& words);

bool ReadItemBytes(CUnpackageBlk& package, const CxString& key, std::uint8_t* out, std::size_t size);
void AddItemBytes(CPackageBlk& package, const CxString& key, const std::uint8_t* data, std::size_t size);

template<std::size_t N>
bool ReadItemWords(CUnpackageBlk& package, const CxString& key, std::array<std::uint32_t, N>& words)
{
    std::uint8_t bytes[4 * N];
    if (!ReadItemBytes(package, key, bytes, sizeof bytes))
        return false;
    for (std::size_t i = 0; i < N; ++i)
        words[i] = std::uint32_t(bytes[4 * i]) | (std::uint32_t(bytes[4 * i + 1]) << 8)
            | (std::uint32_t(bytes[4 * i + 2]) << 16) | (std::uint32_t(bytes[4 * i + 3]) << 24);
    return true;
}

template<std::size_t N>
void AddItemWords(CPackageBlk& package, const CxString& key, const std::array<std::uint32_t, N>& words)
{
    std::uint8_t bytes[4 * N];
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t b = 0; b < 4; ++b)
            bytes[4 * i + b] = static_cast<std::uint8_t>(words[i] >> (8 * b));
    AddItemBytes(package, key, bytes, sizeof bytes);
}

} // namespace engine
