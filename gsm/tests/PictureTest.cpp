// EMS pictures on the packed bitmap: the block kept as it is, rows read
// bottom-up through the colour table, elements decoded into 1-bit bitmaps,
// and headers from outside checked before anything past them is read.
#include "gsm/SmMedia.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace Briefpost;

namespace {

using Bytes = std::vector<unsigned char>;

void put32(Bytes& out, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
    }
}

// A packed bitmap of exactly its size, every byte after the header 0xFF
// unless written.
Bytes block(int width, int height, int bits, std::uint32_t colours, std::uint32_t imageSize, std::size_t size)
{
    Bytes out(size, 0xFF);
    std::fill(out.begin(), out.begin() + 40, 0);
    put32(out, 0, 40);
    put32(out, 4, static_cast<std::uint32_t>(width));
    put32(out, 8, static_cast<std::uint32_t>(height));
    out[12] = 1;
    out[14] = static_cast<unsigned char>(bits);
    put32(out, 20, imageSize);
    put32(out, 32, colours);
    return out;
}

const CBmpWrp& asBitmap(const Bytes& bytes)
{
    return *reinterpret_cast<const CBmpWrp*>(bytes.data());
}

Bytes stored(const CSmPicture& picture)
{
    const auto* data = static_cast<const unsigned char*>(picture.GetData());
    return Bytes(data, data + picture.GetLength());
}

Bytes encoded(const CSmPicture& picture)
{
    Bytes out(200, 0);
    unsigned char* cursor = out.data();
    int room = static_cast<int>(out.size());
    out.resize(static_cast<std::size_t>(picture.Encoder(0, cursor, room)));
    return out;
}

// A 16 x 16 1-bit bitmap: the given table, stored rows bottom-up, two bytes
// of pixels and two of padding each; rows[i] is the row i from the top.
Bytes picture16(const unsigned char (&table)[8], const std::uint16_t (&rows)[16])
{
    Bytes out = block(16, 16, 1, 2, 0, 40 + 8 + 64);
    std::memcpy(out.data() + 40, table, 8);
    for (int y = 0; y < 16; ++y) {
        unsigned char* row = out.data() + 48 + 4 * (15 - y);
        row[0] = static_cast<unsigned char>(rows[y] >> 8);
        row[1] = static_cast<unsigned char>(rows[y]);
        row[2] = 0;
        row[3] = 0;
    }
    return out;
}

constexpr unsigned char kBlackFirst[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
constexpr unsigned char kWhiteFirst[8] = {0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0};

} // namespace

TEST(Picture, TheBitmapIsKeptAsItsHeaderCountsIt)
{
    struct Case
    {
        const char* name;
        int width, height, bits;
        std::uint32_t colours, imageSize;
        std::size_t size;
    };
    const Case cases[] = {
        {"1 bit, two colours", 8, 2, 1, 2, 0, 40 + 8 + 8},
        {"1 bit, a count of 0 is two colours", 8, 2, 1, 0, 0, 40 + 8 + 8},
        {"an image size larger than the rows", 8, 2, 1, 2, 16, 40 + 8 + 16},
        {"4 bits, sixteen colours", 3, 1, 4, 0, 0, 40 + 64 + 4},
        {"24 bits, no table", 2, 2, 24, 0, 0, 40 + 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly the bytes counted: a read past them would be caught.
        Bytes bytes = block(c.width, c.height, c.bits, c.colours, c.imageSize, c.size);
        for (std::size_t i = 40; i < bytes.size(); ++i) {
            bytes[i] = static_cast<unsigned char>(i * 7);
        }
        CSmPicture picture;
        ASSERT_TRUE(picture.SetData(asBitmap(bytes)));
        EXPECT_EQ(stored(picture), bytes);
        EXPECT_EQ(picture.GetWidth(), c.width);
        EXPECT_EQ(picture.GetHeight(), c.height);
        std::unique_ptr<CSmMedia> copy(picture.Clone());
        EXPECT_EQ(stored(static_cast<const CSmPicture&>(*copy)), bytes);
    }
}

TEST(Picture, RowsAreSentFromTheTopWithBlackAsSetBits)
{
    std::uint16_t rows[16];
    for (auto& row : rows) {
        row = 0xFFFF;
    }
    rows[0] = 0xF00F;
    rows[1] = 0x8001;
    rows[15] = 0x0000;
    struct Case
    {
        const char* name;
        const unsigned char (&table)[8];
        bool inverted; // whether a stored 1 (index 1) is black
    };
    const Case cases[] = {{"black at index 0", kBlackFirst, false}, {"black at index 1", kWhiteFirst, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSmPicture picture;
        picture.SetPosition(3);
        ASSERT_TRUE(picture.SetData(asBitmap(picture16(c.table, rows))));
        ASSERT_EQ(picture.CalcEncodedSize(true, 0), 2 + 1 + 32);
        Bytes expected = {0x11, 33, 3};
        for (std::uint16_t row : rows) {
            const std::uint16_t bits = c.inverted ? row : static_cast<std::uint16_t>(~row);
            expected.push_back(static_cast<unsigned char>(bits >> 8));
            expected.push_back(static_cast<unsigned char>(bits));
        }
        EXPECT_EQ(encoded(picture), expected);
    }

    // Without a colour table every pixel reads as black.
    CSmPicture deep;
    Bytes bytes = block(16, 16, 24, 0, 0, 40 + 48 * 16);
    ASSERT_TRUE(deep.SetData(asBitmap(bytes)));
    Bytes black = {0x11, 33, 0};
    black.resize(35, 0xFF);
    EXPECT_EQ(encoded(deep), black);
}

TEST(Picture, ElementsBecomeOneBitBitmapsWithBlackFirst)
{
    // A variable picture of 16 x 2: the first row has its leftmost pixel
    // black, the second its rightmost.
    const unsigned char element[] = {0x12, 7, 4, 2, 2, 0x80, 0x00, 0x00, 0x01};
    const unsigned char* cursor = element;
    std::unique_ptr<CSmMedia> item(CSmPicture::_IeDecoder(cursor, element + sizeof element));
    ASSERT_TRUE(item);
    EXPECT_EQ(cursor, element + sizeof element);
    EXPECT_EQ(item->GetPosition(), 4);
    Bytes expected = block(16, 2, 1, 2, 0, 40 + 8 + 8);
    std::memcpy(expected.data() + 40, kBlackFirst, 8);
    // Bottom-up: the second row first; a black pixel is index 0, a clear bit.
    const unsigned char pixels[8] = {0xFF, 0xFE, 0, 0, 0x7F, 0xFF, 0, 0};
    std::memcpy(expected.data() + 48, pixels, 8);
    EXPECT_EQ(stored(static_cast<const CSmPicture&>(*item)), expected);

    // And back into the same element.
    EXPECT_EQ(encoded(static_cast<const CSmPicture&>(*item)), Bytes(element, element + sizeof element));
}

TEST(Picture, HostileHeadersAreRefusedAndThePictureKept)
{
    std::uint16_t rows[16] = {0x1234};
    const Bytes good = picture16(kBlackFirst, rows);
    CSmPicture picture;
    ASSERT_TRUE(picture.SetData(asBitmap(good)));

    struct Case
    {
        const char* name;
        std::size_t offset;
        std::uint32_t value;
        // A block of known length holding every row is sound even so.
        bool soundWithItsLength;
    };
    const Case cases[] = {
        {"header size 12", 0, 12, false},
        {"header size 44", 0, 44, false},
        {"zero width", 4, 0, false},
        {"negative width", 4, 0xFFFFFFF0u, false},
        {"negative height", 8, 0xFFFFFFF0u, false},
        {"no depth", 14, 0, false},
        {"33 bits", 14, 33, false},
        {"257 colours", 32, 257, false},
        {"an image size short of the rows", 20, 4, true},
        {"rows past 2 GiB", 4, 0x40000000u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bad = good;
        if (c.offset == 14) {
            bad[14] = static_cast<unsigned char>(c.value);
            bad[15] = 0;
        } else {
            put32(bad, c.offset, c.value);
        }
        // The copy is no longer than the good block: only the header may be read.
        EXPECT_FALSE(picture.SetData(asBitmap(bad)));
        EXPECT_EQ(stored(picture), good);
        CSmPicture fromBytes;
        EXPECT_EQ(fromBytes.SetData(bad.data(), static_cast<int>(bad.size())), c.soundWithItsLength);
    }
    // A block one byte short of its rows.
    EXPECT_FALSE(picture.SetData(good.data(), static_cast<int>(good.size() - 1)));
    EXPECT_EQ(stored(picture), good);
}

TEST(Picture, RecordsOfTheBodyFileAreCheckedBeforeUse)
{
    std::uint16_t rows[16] = {0x8001};
    const Bytes good = picture16(kBlackFirst, rows);
    auto record = [](std::uint32_t position, std::uint32_t count, const Bytes& bytes) {
        Bytes out(8, 0);
        put32(out, 0, position);
        put32(out, 4, count);
        out.insert(out.end(), bytes.begin(), bytes.end());
        return out;
    };
    Bytes tall = good;
    put32(tall, 8, 17);
    struct Case
    {
        const char* name;
        Bytes bytes;
        bool loads;
        std::size_t length;
    };
    const Case cases[] = {
        {"a whole bitmap", record(6, static_cast<std::uint32_t>(good.size()), good), true, good.size()},
        {"an empty picture", record(6, 0, {}), true, 0},
        {"shorter than a header", record(6, 39, Bytes(good.begin(), good.begin() + 39)), false, 0},
        {"a count past the file", record(6, static_cast<std::uint32_t>(good.size() + 1), good), false, 0},
        {"a count past any record", record(6, 0xFFFFFFF0u, good), false, 0},
        {"more rows than bytes", record(6, static_cast<std::uint32_t>(tall.size()), tall), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
        ASSERT_TRUE(file);
        ASSERT_EQ(std::fwrite(c.bytes.data(), 1, c.bytes.size(), file.get()), c.bytes.size());
        std::rewind(file.get());
        CSmPicture picture;
        EXPECT_EQ(picture.Load(file.get()), c.loads);
        EXPECT_EQ(static_cast<std::size_t>(picture.GetLength()), c.length);
        if (c.loads) {
            EXPECT_EQ(picture.GetPosition(), 6);
        }
    }

    // Saved as it is kept: type, position, count, the block.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
    ASSERT_TRUE(file);
    CSmPicture picture;
    picture.SetPosition(6);
    ASSERT_TRUE(picture.SetData(asBitmap(good)));
    ASSERT_TRUE(picture.Save(file.get()));
    Bytes written(static_cast<std::size_t>(std::ftell(file.get())));
    std::rewind(file.get());
    ASSERT_EQ(std::fread(written.data(), 1, written.size(), file.get()), written.size());
    Bytes expected = {ObjPicture};
    const Bytes body = record(6, static_cast<std::uint32_t>(good.size()), good);
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(written, expected);
}
