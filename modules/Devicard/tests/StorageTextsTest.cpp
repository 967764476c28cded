// The texts and figures of a storage gauge without windows: byte sizes,
// percents, the others row and the bar values, and the 56-byte record.
#include "modules/Devicard/info/StorageInfo.h"
#include "modules/Devicard/tests/support/FakeRelay.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

using namespace devicard;

namespace {

// The unit is chosen from the exact byte count and the figure is rounded afterwards. That is why
// 1048575, one byte short of a megabyte, reads "1024.00 KB" and not "1.00 MB". Negative counts get
// no unit and are printed as they are; INT64_MIN is included because it has no positive
// counterpart to negate to.
TEST(DevicardTexts, ByteSizes)
{
    constexpr std::int64_t kTera = std::int64_t(1) << 40;
    const struct
    {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 Byte"},
        {1023, "1023 Byte"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {1048575, "1024.00 KB"},
        {1048576, "1.00 MB"},
        {std::int64_t(1) << 30, "1.00 GB"},
        {8430000000, "7.85 GB"},
        {kTera, "1.00 TB"},
        {3 * kTera / 2, "1.50 TB"},
        {-5, "-5 Byte"},
        {INT64_MIN, "-9223372036854775808 Byte"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(test::Utf8(FormatByteSize(c.bytes)), c.text) << c.bytes;
}

// The total comes first, the part second. A zero total must not be divided by, and a part above
// the total is not capped: 150 of 100 reads 150%.
TEST(DevicardTexts, Percents)
{
    const struct
    {
        std::int64_t total;
        std::int64_t part;
        const char* text;
    } cases[] = {
        {200, 50, "(25.00%)"},
        {8, 1, "(12.50%)"},
        {0, 0, "(0.00%)"},
        // A part of an empty total, a negative part: no share.
        {0, 5, "(0.00%)"},
        {100, -5, "(0.00%)"},
        {100, 150, "(150.00%)"},
        {3, 1, "(33.33%)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(test::Utf8(FormatPercent(c.total, c.part)), c.text) << c.part << " of " << c.total;
}

TEST(DevicardTexts, StorageFigures)
{
    // The rows are available, music, pictures, video, applications, others; the segments start at
    // music and end with available. A segment is part * 10000 / total, cut to a whole number, so
    // three thirds give 3333 each and only 9999 together. In the overflow case the plain 64-bit
    // sum would wrap to 256, below the total of 1000, and others would wrongly become 744; the
    // available segment is expected at the 32-bit maximum.
    const struct
    {
        const char* name;
        STORAGE_INFO storage;
        std::array<std::uint64_t, 6> rows;
        std::array<std::uint32_t, 6> segments;
        const char* othersText;
    } cases[] = {
        {"a thousand bytes in fifths", test::Storage(1000, 400, 100, 100, 100, 100), {400, 100, 100, 100, 100, 200},
            {1000, 1000, 1000, 1000, 2000, 4000}, "200 Byte (20.00%)"},
        {"figures above the total", test::Storage(1000, 900, 100, 100, 0, 0), {900, 100, 100, 0, 0, 0},
            {1000, 1000, 0, 0, 0, 9000}, "0 Byte (0.00%)"},
        {"all zero", test::Storage(0, 0), {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 10000}, "0 Byte (0.00%)"},
        {"an empty total with figures", test::Storage(0, 0, 500), {0, 500, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 10000},
            "0 Byte (0.00%)"},
        {"full", test::Storage(1 << 20, 0, 1 << 19, 1 << 19), {0, 1 << 19, 1 << 19, 0, 0, 0}, {5000, 5000, 0, 0, 0, 0},
            "0 Byte (0.00%)"},
        {"empty", test::Storage(1 << 20, 1 << 20), {1 << 20, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 10000}, "0 Byte (0.00%)"},
        {"one third each", test::Storage(3, 1, 1, 1), {1, 1, 1, 0, 0, 0}, {3333, 3333, 0, 0, 0, 3333},
            "0 Byte (0.00%)"},
        // A phone's figures whose sum passes 2^64 are still above the total.
        {"figures that overflow their sum", test::Storage(1000, ~std::uint64_t(0xFF), 0x200),
            {~std::uint64_t(0xFF), 0x200, 0, 0, 0, 0}, {5120, 0, 0, 0, 0, 0xFFFFFFFFu}, "0 Byte (0.00%)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StorageFigures f = ComputeStorageFigures(c.storage);
        EXPECT_EQ(f.rows, c.rows);
        EXPECT_EQ(f.segments, c.segments);
        EXPECT_EQ(test::Utf8(f.texts[5]), c.othersText);
    }
    // The table checks only the text of the others row, so two of the remaining texts are checked
    // here.
    const StorageFigures f = ComputeStorageFigures(test::Storage(1000, 400, 100, 100, 100, 100));
    EXPECT_EQ(test::Utf8(f.texts[0]), "400 Byte (40.00%)");
    EXPECT_EQ(test::Utf8(f.texts[1]), "100 Byte (10.00%)");
}

// Fixes the byte offsets of the record: state at 0, available at 8, total at 16, pictures at 24,
// video at 32, music at 40 and applications at 48.
TEST(DevicardTexts, StorageRecordIsLittleEndian)
{
    STORAGE_INFO s;
    s.state = 1;
    s.available = 0x0102030405060708;
    s.total = 0x1112131415161718;
    s.pictures = 3;
    s.video = 4;
    s.music = 5;
    s.applications = 0xFFFFFFFFFFFFFFFF;
    const auto bytes = s.ToBytes();
    // The state fills four bytes and four zero bytes follow it, which puts the first 64-bit figure
    // at offset 8.
    const std::array<std::uint8_t, 24> head
        = {1, 0, 0, 0, 0, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1, 0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    EXPECT_EQ(bytes[24], 3);
    EXPECT_EQ(bytes[32], 4);
    EXPECT_EQ(bytes[40], 5);
    EXPECT_EQ(bytes[55], 0xFF);
    // Reading the bytes back catches a field that FromBytes takes from another offset than ToBytes
    // uses.
    const STORAGE_INFO back = STORAGE_INFO::FromBytes(bytes);
    EXPECT_EQ(back.available, s.available);
    EXPECT_EQ(back.total, s.total);
    EXPECT_EQ(back.pictures, 3u);
    EXPECT_EQ(back.video, 4u);
    EXPECT_EQ(back.music, 5u);
    EXPECT_EQ(back.applications, s.applications);
}

} // namespace
