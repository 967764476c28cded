// Little- and big-endian integers read from and written into byte spans at
// an offset, and appended to byte vectors: the one place the suite spells
// out byte order. The caller keeps offset and width within the span. Pure
// functions; any thread.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace compat {

namespace detail {

// Width may be at most 8, the size of the result. The bytes 0x12 0x34 give 0x3412 in little-endian
// order and 0x1234 in big-endian order.
template<std::size_t Width, bool Big>
constexpr std::uint64_t getBytes(std::span<const std::uint8_t> bytes, std::size_t at)
{
    // Written as a subtraction because at + Width could wrap round for a huge at. The check is
    // gone in builds with NDEBUG.
    assert(at <= bytes.size() && Width <= bytes.size() - at);
    std::uint64_t value = 0;
    // Each byte is widened before the shift; as a plain int it could not be shifted by 32 or more.
    for (std::size_t i = 0; i < Width; ++i)
        value |= std::uint64_t{bytes[at + i]} << (8 * (Big ? Width - 1 - i : i));
    return value;
}

// The reverse of getBytes: 0x1234 in big-endian order is shifted by 8 and then by 0, storing 0x12
// and 0x34. Bits above Width bytes are dropped.
template<std::size_t Width, bool Big>
constexpr void putBytes(std::span<std::uint8_t> bytes, std::size_t at, std::uint64_t value)
{
    assert(at <= bytes.size() && Width <= bytes.size() - at);
    for (std::size_t i = 0; i < Width; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * (Big ? Width - 1 - i : i)));
}

template<std::size_t Width, bool Big>
void appendBytes(std::vector<std::uint8_t>& out, std::uint64_t value)
{
    // Grown first, so the old end, where the value belongs, is now size() - Width.
    out.resize(out.size() + Width);
    putBytes<Width, Big>(out, out.size() - Width, value);
}

} // namespace detail

// The casts in these readers lose nothing, since getBytes fills no more than Width bytes.
constexpr std::uint16_t getLe16(std::span<const std::uint8_t> bytes, std::size_t at = 0)
{
    return static_cast<std::uint16_t>(detail::getBytes<2, false>(bytes, at));
}
constexpr std::uint32_t getLe32(std::span<const std::uint8_t> bytes, std::size_t at = 0)
{
    return static_cast<std::uint32_t>(detail::getBytes<4, false>(bytes, at));
}
constexpr std::uint16_t getBe16(std::span<const std::uint8_t> bytes, std::size_t at = 0)
{
    return static_cast<std::uint16_t>(detail::getBytes<2, true>(bytes, at));
}
constexpr std::uint32_t getBe32(std::span<const std::uint8_t> bytes, std::size_t at = 0)
{
    return static_cast<std::uint32_t>(detail::getBytes<4, true>(bytes, at));
}

// Unlike the readers, the writers have no default offset, and they never grow the span.
constexpr void putLe16(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t value)
{
    detail::putBytes<2, false>(bytes, at, value);
}
constexpr void putLe32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value)
{
    detail::putBytes<4, false>(bytes, at, value);
}
constexpr void putBe16(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t value)
{
    detail::putBytes<2, true>(bytes, at, value);
}
constexpr void putBe32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value)
{
    detail::putBytes<4, true>(bytes, at, value);
}

// These may reallocate the vector, so spans taken from it earlier must not be used afterwards.
inline void appendLe16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    detail::appendBytes<2, false>(out, value);
}
inline void appendLe32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    detail::appendBytes<4, false>(out, value);
}
inline void appendBe16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    detail::appendBytes<2, true>(out, value);
}
inline void appendBe32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    detail::appendBytes<4, true>(out, value);
}

} // namespace compat
