/*
 * Checks the integer helpers for 16 and 32 bits in both byte orders. A table drives each put and
 * get pair through one signature on a buffer of known filler, so a wrong order, offset or width
 * shows as a differing byte. A second test chains the append functions on one vector, where each
 * has to continue at the end the last one left.
 */
#include "compat/win/Bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

// Each width and order at an offset: the bytes as written, the value read
// back, and nothing outside the field touched.
TEST(Bytes, EachOrderWritesAndReadsItsBytesAtTheOffset)
{
    const struct
    {
        const char* what;
        // One 32-bit signature serves both widths. The lambdas capture nothing, so they convert to
        // plain function pointers.
        void (*put)(std::span<std::uint8_t>, std::size_t, std::uint32_t);
        std::uint32_t (*get)(std::span<const std::uint8_t>, std::size_t);
        std::uint32_t value;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"le16",
            [](std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
                compat::putLe16(b, at, std::uint16_t(v));
            },
            [](std::span<const std::uint8_t> b, std::size_t at) -> std::uint32_t { return compat::getLe16(b, at); },
            0xBEEF, {0xEF, 0xBE}},
        {"be16",
            [](std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
                compat::putBe16(b, at, std::uint16_t(v));
            },
            [](std::span<const std::uint8_t> b, std::size_t at) -> std::uint32_t { return compat::getBe16(b, at); },
            0xBEEF, {0xBE, 0xEF}},
        {"le32", [](std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) { compat::putLe32(b, at, v); },
            [](std::span<const std::uint8_t> b, std::size_t at) { return compat::getLe32(b, at); }, 0xFEEDC0DE,
            {0xDE, 0xC0, 0xED, 0xFE}},
        {"be32", [](std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) { compat::putBe32(b, at, v); },
            [](std::span<const std::uint8_t> b, std::size_t at) { return compat::getBe32(b, at); }, 0xFEEDC0DE,
            {0xFE, 0xED, 0xC0, 0xDE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::array<std::uint8_t, 8> room{};
        // 0x55 occurs in none of the expected values, so a stray write cannot pass for filler.
        room.fill(0x55);
        // Offset 3 is unaligned for both widths. A 32-bit field covers bytes 3 to 6, which leaves
        // 0 to 2 and 7 to prove that nothing beside it changed.
        c.put(room, 3, c.value);
        for (std::size_t i = 0; i < room.size(); ++i) {
            const bool inField = i >= 3 && i < 3 + c.bytes.size();
            EXPECT_EQ(room[i], inField ? c.bytes[i - 3] : 0x55) << "byte " << i;
        }
        EXPECT_EQ(c.get(room, 3), c.value);
    }
}

TEST(Bytes, AppendedIntegersFollowWhatIsThere)
{
    // The values are chosen so that correct orders give a plain run: 0x0302 low byte first adds 2,
    // 3, and 0x0405 high byte first adds 4, 5.
    std::vector<std::uint8_t> out{0x01};
    compat::appendLe16(out, 0x0302);
    compat::appendBe16(out, 0x0405);
    compat::appendLe32(out, 0x09080706);
    compat::appendBe32(out, 0x0A0B0C0D);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
}

} // namespace
