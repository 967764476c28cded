#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/tests/support/PackageBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace verdigo::test;

namespace {

// Shows the writer's buffer bookkeeping, which the growth rule is about.
class WriterProbe : public CPackageBlk
{
public:
    using CPackageBlk::CPackageBlk;
    DWORD total() const { return m_total; }
    DWORD freeBytes() const { return m_free; }
};

Bytes header(std::uint32_t mode)
{
    return item(kModeItemName, u32Bytes(mode));
}

// Looks a name up in an exactly sized copy, so ASan sees any read past the end.
// With indexed set, enough lookups come first that the reader answers from its
// index, which must agree with a plain walk on every package.
struct Lookup
{
    bool found = false;
    Bytes value;
};

Lookup lookUp(const Bytes& package, const char16_t* name, bool indexed = false)
{
    Bytes copy(package);
    CUnpackageBlk reader(copy.empty() ? nullptr : copy.data(), static_cast<DWORD>(copy.size()));
    void* data = reinterpret_cast<void*>(1);
    DWORD length = 77;
    for (int i = 0; indexed && i < 40; ++i)
        reader.GetData(u"warm-up", data, length);
    Lookup result;
    result.found = reader.GetData(name, data, length);
    if (!result.found) {
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(length, 0u);
    } else {
        const auto* p = static_cast<unsigned char*>(data);
        EXPECT_GE(p, copy.data());
        EXPECT_LE(p + length, copy.data() + copy.size());
        result.value.assign(p, p + length);
    }
    return result;
}

} // namespace

TEST(PackageWriter, NewPackageHoldsOnlyTheModeItem)
{
    struct Case
    {
        int mode;
        std::uint32_t stored;
    };
    for (const Case& c : {Case{1, 1}, Case{0, 0}, Case{7, 1}}) {
        SCOPED_TRACE(c.mode);
        WriterProbe writer(c.mode);
        ASSERT_EQ(writer.GetPackageSize(), 60u);
        EXPECT_EQ(writer.total(), 4096u);
        EXPECT_EQ(writer.freeBytes(), 4096u - 60u);
        const Bytes expected = u32Bytes(60) + textBytes(kModeItemName) + u32Bytes(4) + u32Bytes(c.stored);
        EXPECT_EQ(packageBytes(writer), expected);
        const Bytes start{0x3C, 0, 0, 0, '@', 0, 'p', 0, 'K', 0, 'g', 0, 'b', 0, 'L', 0, 'K', 0, '@', 0};
        EXPECT_TRUE(std::equal(start.begin(), start.end(), writer.GetPackagePtr()));
    }
}

TEST(PackageWriter, ValuesAreWrittenLittleEndianWithTheirWidths)
{
    struct Case
    {
        const char* what;
        std::function<bool(CPackageBlk&)> add;
        Bytes expected;
    };
    const unsigned char raw[] = {9, 8, 7};
    const Case cases[] = {
        {"int 5 under AB", [](CPackageBlk& w) { return w.Add(u"AB", 5); },
            {0x12, 0, 0, 0, 0x41, 0, 0x42, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0}},
        {"unsigned char", [](CPackageBlk& w) { return w.Add(u"v", static_cast<unsigned char>(0xAB)); },
            item(u"v", {0xAB})},
        {"short", [](CPackageBlk& w) { return w.Add(u"v", static_cast<short>(-2)); }, item(u"v", {0xFE, 0xFF})},
        {"unsigned short", [](CPackageBlk& w) { return w.Add(u"v", static_cast<unsigned short>(0x1234)); },
            item(u"v", {0x34, 0x12})},
        {"DWORD", [](CPackageBlk& w) { return w.Add(u"v", DWORD(0x01020304)); }, item(u"v", {4, 3, 2, 1})},
        {"LONG", [](CPackageBlk& w) { return w.Add(u"v", LONG(-1)); }, item(u"v", {0xFF, 0xFF, 0xFF, 0xFF})},
        {"float", [](CPackageBlk& w) { return w.Add(u"v", 1.0f); }, item(u"v", {0, 0, 0x80, 0x3F})},
        {"double", [](CPackageBlk& w) { return w.Add(u"v", -2.0); }, item(u"v", {0, 0, 0, 0, 0, 0, 0, 0xC0})},
        {"INT64", [](CPackageBlk& w) { return w.Add(u"v", INT64(0x0102030405060708)); },
            item(u"v", {8, 7, 6, 5, 4, 3, 2, 1})},
        {"UINT64", [](CPackageBlk& w) { return w.Add(u"v", UINT64(0xF0000000000000FF)); },
            item(u"v", {0xFF, 0, 0, 0, 0, 0, 0, 0xF0})},
        {"long long", [](CPackageBlk& w) { return w.Add(u"v", -3LL); },
            item(u"v", {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"text", [](CPackageBlk& w) { return w.Add(u"t", u"h\u00e9"); }, item(u"t", {'h', 0, 0xE9, 0, 0, 0})},
        {"null text", [](CPackageBlk& w) { return w.Add(u"t", static_cast<const char16_t*>(nullptr)); },
            item(u"t", {0, 0})},
        {"empty text", [](CPackageBlk& w) { return w.Add(u"t", u""); }, item(u"t", {0, 0})},
        {"raw bytes", [&raw](CPackageBlk& w) { return w.Add(u"r", raw, 3); }, item(u"r", {9, 8, 7})},
        {"empty name", [](CPackageBlk& w) { return w.Add(u"", 1); }, item(u"", {1, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPackageBlk writer(1);
        ASSERT_TRUE(c.add(writer));
        EXPECT_EQ(packageBytes(writer), header(1) + c.expected);
    }
}

// Texts are measured four units at a time from an aligned word: every length
// at every start within a word, with units whose high byte is set or 0x0100
// (neither may pass for the 0 unit), must come out whole, names and data alike.
TEST(PackageWriter, TextsOfEveryLengthAndStartAreMeasuredWhole)
{
    const char16_t mix[] = {u'a', 0x8000, 0x0100, 0xFFFF, u'\u00e9', 0x00FF, 0x0001, u'z'};
    alignas(8) char16_t buffer[40] = {};
    for (std::size_t start = 0; start < 4; ++start) {
        for (std::size_t length = 0; length <= 20; ++length) {
            SCOPED_TRACE(testing::Message() << "start " << start << ", length " << length);
            std::fill(std::begin(buffer), std::end(buffer), char16_t(0x4141));
            for (std::size_t i = 0; i < length; ++i)
                buffer[start + i] = mix[(i + start) % std::size(mix)];
            buffer[start + length] = 0;
            const char16_t* text = buffer + start;
            CPackageBlk writer(1);
            ASSERT_TRUE(writer.Add(length ? text : u"n", text));
            CUnpackageBlk reader(const_cast<unsigned char*>(writer.GetPackagePtr()), writer.GetPackageSize());
            void* data = nullptr;
            DWORD size = 0;
            ASSERT_TRUE(reader.GetData(length ? text : u"n", data, size));
            ASSERT_EQ(size, 2 * (length + 1));
            EXPECT_EQ(std::memcmp(data, text, size), 0);
        }
    }
}

TEST(PackageWriter, RefusedAddsLeaveThePackageAsItWas)
{
    struct Case
    {
        const char* what;
        std::function<bool(CPackageBlk&)> add;
    };
    const unsigned char raw[] = {1, 2, 3, 4};
    const Case cases[] = {
        {"null name", [&raw](CPackageBlk& w) { return w.Add(nullptr, raw, 4); }},
        {"null name, typed", [](CPackageBlk& w) { return w.Add(nullptr, 5); }},
        {"null data", [](CPackageBlk& w) { return w.Add(u"x", static_cast<const void*>(nullptr), 4); }},
        {"zero length", [&raw](CPackageBlk& w) { return w.Add(u"x", raw, 0); }},
        // 10 + 2 + 0xFFFFFFFF does not fit the item length field; nothing may be read from raw.
        {"length past 32 bits", [&raw](CPackageBlk& w) { return w.Add(u"x", raw, 0xFFFFFFFF); }},
        {"temp file, null name", [&raw](CPackageBlk& w) { return w.AddTempFile(nullptr, raw, 4); }},
        {"temp file, null data", [](CPackageBlk& w) { return w.AddTempFile(u"x", nullptr, 4); }},
        {"temp file, zero length", [&raw](CPackageBlk& w) { return w.AddTempFile(u"x", raw, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPackageBlk writer(1);
        ASSERT_TRUE(writer.Add(u"before", 1));
        const Bytes before = packageBytes(writer);
        EXPECT_FALSE(c.add(writer));
        EXPECT_EQ(packageBytes(writer), before);
        EXPECT_TRUE(writer.Add(u"after", 2));
        EXPECT_EQ(packageBytes(writer), before + item(u"after", u32Bytes(2)));
    }
}

TEST(PackageWriter, GrowsByWholePagesInOneStep)
{
    struct Case
    {
        DWORD dataLength;
        DWORD total;
    };
    // A name of one unit makes L = 12 + D; 4036 bytes are free after the mode item.
    const Case cases[] = {
        {4024, 4096}, // L = 4036: fits exactly
        {4025, 8192}, // one byte short: one more page
        {5000, 8192}, // (5012 - 4036) / 4096 + 1 = 1
        {9000, 12288}, // (9012 - 4036) / 4096 + 1 = 2
        {100000, 102400}, // (100012 - 4036) / 4096 + 1 = 24
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataLength);
        WriterProbe writer(1);
        Bytes data(c.dataLength);
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<unsigned char>(i * 7);
        ASSERT_TRUE(writer.Add(u"B", data.data(), c.dataLength));
        EXPECT_EQ(writer.total(), c.total);
        EXPECT_EQ(writer.GetPackageSize(), 60 + 12 + c.dataLength);
        EXPECT_EQ(writer.freeBytes(), c.total - writer.GetPackageSize());
        EXPECT_EQ(packageBytes(writer), header(1) + item(u"B", data));
        const Lookup found = lookUp(packageBytes(writer), u"B");
        EXPECT_TRUE(found.found);
        EXPECT_EQ(found.value, data);
    }
}

TEST(PackageWriter, ManySmallItemsGrowTheBufferLogarithmicallyOften)
{
    // Each growth may move the whole buffer; a step per 4096 bytes made
    // writing a large package quadratic.
    WriterProbe writer(1);
    Bytes expected = header(1);
    int growths = 0;
    DWORD total = writer.total();
    for (int i = 0; i < 50000; ++i) {
        ASSERT_TRUE(writer.Add(u"m_Contacts_0.m_strName", u"Jane Q. Public"));
        if (writer.total() != total) {
            ++growths;
            total = writer.total();
        }
        EXPECT_EQ(total % 4096, 0u);
    }
    EXPECT_LE(growths, 20);
    // The bytes are what one item after the other gives.
    const Bytes one = item(u"m_Contacts_0.m_strName", textBytes(u"Jane Q. Public"));
    for (int i = 0; i < 50000; ++i)
        expected.insert(expected.end(), one.begin(), one.end());
    EXPECT_EQ(packageBytes(writer), expected);
}

TEST(PackageWriter, CopiesOwnTheirBuffer)
{
    auto original = std::make_unique<CPackageBlk>(1);
    original->Add(u"a", 1);
    CPackageBlk copy(*original);
    CPackageBlk assigned(0);
    assigned = *original;
    EXPECT_NE(copy.GetPackagePtr(), original->GetPackagePtr());
    const Bytes bytes = packageBytes(*original);
    original.reset();
    EXPECT_EQ(packageBytes(copy), bytes);
    EXPECT_EQ(packageBytes(assigned), bytes);
    EXPECT_TRUE(copy.Add(u"b", 2));
    EXPECT_EQ(packageBytes(copy), bytes + item(u"b", u32Bytes(2)));
    EXPECT_EQ(packageBytes(assigned), bytes);
}

TEST(PackageReader, FindsTheFirstItemOfAName)
{
    CPackageBlk writer(1);
    writer.Add(u"name", u"first");
    writer.Add(u"Name", 2);
    writer.Add(u"name", u"second");
    writer.Add(u"na", 3);
    writer.Add(u"", 4);
    const Bytes package = packageBytes(writer);

    struct Case
    {
        const char16_t* name;
        bool found;
        Bytes value;
    };
    const Case cases[] = {
        {u"name", true, textBytes(u"first")},
        {u"Name", true, u32Bytes(2)}, // case-sensitive
        {u"na", true, u32Bytes(3)}, // a prefix of an earlier name is not that name
        {u"nam", false, {}},
        {u"names", false, {}},
        {u"", false, {}}, // an empty name is written but never found
        {nullptr, false, {}},
        {u"@pKgbLK@EnableTemplate@", true, u32Bytes(1)},
    };
    for (bool indexed : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name ? std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)) : "null");
            SCOPED_TRACE(indexed ? "indexed" : "walk");
            const Lookup found = lookUp(package, c.name, indexed);
            EXPECT_EQ(found.found, c.found);
            EXPECT_EQ(found.value, c.value);
        }
    }
}

TEST(PackageReader, ModeComesFromThePackage)
{
    struct Case
    {
        const char* what;
        Bytes package;
        int mode;
    };
    const Case cases[] = {
        {"written in temp-file mode", packageBytes(CPackageBlk(1)), 1},
        {"written in direct mode", packageBytes(CPackageBlk(0)), 0},
        {"no mode item", item(u"a", u32Bytes(1)), 1},
        {"empty package", {}, 1},
        {"mode value 2", header(2), 0},
        {"mode value of 2 bytes", item(kModeItemName, {1, 0}), 0},
        {"mode item after others", item(u"a", {1}) + header(0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes copy(c.package);
        CUnpackageBlk reader(copy.empty() ? nullptr : copy.data(), static_cast<DWORD>(copy.size()));
        EXPECT_EQ(reader.IsEnableTemplate(), c.mode);
        EXPECT_EQ(reader.GetPackagePtr(), copy.empty() ? nullptr : copy.data());
        EXPECT_EQ(reader.GetPackageSize(), copy.size());
    }
}

TEST(PackageReader, DamagedPackagesFindNothingPastTheDamage)
{
    const Bytes first = item(u"first", u32Bytes(1));
    const Bytes wanted = item(u"wanted", textBytes(u"value"));
    const Bytes good = header(1) + first + wanted;
    ASSERT_TRUE(lookUp(good, u"wanted").found);

    auto withU32 = [](Bytes b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<unsigned char>(v >> (8 * i));
        return b;
    };
    const std::size_t firstAt = 60;
    const std::size_t wantedAt = 60 + first.size();
    const std::size_t wantedDataLengthAt = wantedAt + 4 + 2 * 7;
    struct Case
    {
        const char* what;
        Bytes package;
        bool firstFound;
    };
    const Case cases[] = {
        {"item length 0 before it", withU32(good, firstAt, 0), false},
        {"item length 3 before it", withU32(good, firstAt, 3), false},
        {"item length 9, shorter than its fields", withU32(good, firstAt, 9), false},
        {"earlier item runs past the end", withU32(good, firstAt, static_cast<DWORD>(good.size())), false},
        {"item length 0", withU32(good, wantedAt, 0), true},
        {"item runs one byte past the end", withU32(good, wantedAt, static_cast<DWORD>(wanted.size() + 1)), true},
        {"item length of all ones", withU32(good, wantedAt, 0xFFFFFFFF), true},
        {"item too short for its name", withU32(good, wantedAt, 14), true},
        {"name without terminator",
            [&] {
                Bytes b = good;
                b[wantedAt + 4 + 12] = 'x';
                return b;
            }(),
            true},
        {"data length past the end", withU32(good, wantedDataLengthAt, 0x7FFFFFFF), true},
        {"data length shorter than the item", withU32(good, wantedDataLengthAt, 2), true},
        {"data length longer than the item", withU32(good, wantedDataLengthAt, 14), true},
        {"cut inside the data", Bytes(good.begin(), good.end() - 1), true},
        {"cut inside the name", Bytes(good.begin(), good.begin() + wantedAt + 9), true},
        {"cut inside the item length", Bytes(good.begin(), good.begin() + wantedAt + 2), true},
    };
    for (bool indexed : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (indexed ? " (indexed)" : ""));
            EXPECT_FALSE(lookUp(c.package, u"wanted", indexed).found);
            EXPECT_EQ(lookUp(c.package, u"first", indexed).found, c.firstFound);
        }
    }
}

TEST(PackageReader, EveryTruncationFindsOnlyWholeItems)
{
    CPackageBlk writer(1);
    writer.Add(u"m_Contacts_0.m_strName", u"Ada");
    writer.Add(u"m_Contacts_0.m_nAge", 36);
    writer.Add(u"m_Contacts_0.m_dSize", 2.5);
    const Bytes items[] = {header(1), item(u"m_Contacts_0.m_strName", textBytes(u"Ada")),
        item(u"m_Contacts_0.m_nAge", u32Bytes(36)), item(u"m_Contacts_0.m_dSize", {0, 0, 0, 0, 0, 0, 4, 0x40})};
    const Bytes full = packageBytes(writer);
    ASSERT_EQ(full, items[0] + items[1] + items[2] + items[3]);
    std::size_t ends[4];
    for (std::size_t i = 0, end = 0; i < 4; ++i)
        ends[i] = end += items[i].size();
    const char16_t* names[]
        = {u"@pKgbLK@EnableTemplate@", u"m_Contacts_0.m_strName", u"m_Contacts_0.m_nAge", u"m_Contacts_0.m_dSize"};
    for (std::size_t size = 0; size <= full.size(); ++size) {
        SCOPED_TRACE(size);
        const Bytes cut(full.begin(), full.begin() + size);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(lookUp(cut, names[i]).found, size >= ends[i]);
            EXPECT_EQ(lookUp(cut, names[i], true).found, size >= ends[i]);
        }
    }
}

TEST(PackageReader, TrailingBytesDoNotHideEarlierItems)
{
    for (std::size_t extra = 1; extra <= 12; ++extra) {
        SCOPED_TRACE(extra);
        Bytes package = header(1) + item(u"a", {1});
        package.insert(package.end(), extra, 0xFF);
        EXPECT_TRUE(lookUp(package, u"a").found);
        EXPECT_FALSE(lookUp(package, u"b").found);
    }
}

// Large enough that the index is filled region by region: every name, asked
// in an order unlike the written one, finds its first item, also names that
// stand again far apart and names that share a first slot.
TEST(PackageReader, LargeIndexFindsFirstItemsInAnyOrder)
{
    constexpr int kItems = 30000;
    CPackageBlk writer(1);
    auto nameOf = [](int i) {
        const std::string digits = std::to_string(i);
        return u"m_Contacts_" + std::u16string(digits.begin(), digits.end());
    };
    for (int i = 0; i < kItems; ++i)
        writer.Add(nameOf(i).c_str(), i);
    // Second items of some names, far behind their first.
    for (int i = 0; i < kItems; i += 997)
        writer.Add(nameOf(i).c_str(), -i);
    const Bytes package = packageBytes(writer);

    CUnpackageBlk reader(const_cast<unsigned char*>(package.data()), static_cast<DWORD>(package.size()));
    int wrong = 0;
    for (int step = 0; step < kItems; ++step) {
        const int i = static_cast<int>((static_cast<long long>(step) * 7919) % kItems);
        void* data = nullptr;
        DWORD length = 0;
        std::int32_t value = -1;
        if (!reader.GetData(nameOf(i).c_str(), data, length) || length != 4) {
            ++wrong;
            continue;
        }
        std::memcpy(&value, data, 4);
        wrong += value == i ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0);
    void* data = nullptr;
    DWORD length = 0;
    EXPECT_FALSE(reader.GetData(u"m_Contacts_30000", data, length));
    EXPECT_FALSE(reader.GetData(u"m_Contacts_", data, length));
}

TEST(PackageReader, FirstLookupsPastTheWalkBoundAnswerAsAWalk)
{
    // Far more items than a walk passes before the reader indexes instead;
    // each case on a fresh reader, so it is among its first lookups.
    constexpr int kItems = 3000;
    CPackageBlk writer(1);
    auto nameOf = [](int i) {
        const std::string digits = std::to_string(i);
        return u"n" + std::u16string(digits.begin(), digits.end());
    };
    for (int i = 0; i < kItems; ++i)
        writer.Add(nameOf(i).c_str(), i);
    writer.Add(nameOf(5).c_str(), -5);
    writer.Add(nameOf(2000).c_str(), -2000);
    const Bytes package = packageBytes(writer);

    struct Case
    {
        std::vector<int> asked; // the last one is checked
        bool found;
        int value;
    };
    const Case cases[] = {
        {{5}, true, 5},
        {{2000}, true, 2000},
        {{kItems - 1}, true, kItems - 1},
        {{kItems}, false, 0},
        {{kItems, 2000}, true, 2000},
        {{kItems, 5}, true, 5},
        {{1, 2, 3, 2999, 4}, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked.back());
        CUnpackageBlk reader(const_cast<unsigned char*>(package.data()), static_cast<DWORD>(package.size()));
        void* data = nullptr;
        DWORD length = 0;
        bool found = false;
        for (int asked : c.asked)
            found = reader.GetData(nameOf(asked).c_str(), data, length);
        ASSERT_EQ(found, c.found);
        if (found) {
            std::int32_t value = 0;
            ASSERT_EQ(length, 4u);
            std::memcpy(&value, data, 4);
            EXPECT_EQ(value, c.value);
        }
    }
}

namespace {

std::u16string numberedName(const char16_t* prefix, int i)
{
    const std::string digits = std::to_string(i);
    return prefix + std::u16string(digits.begin(), digits.end());
}

// Enough items that the buffer passes the size from which a thread reuses
// freed buffers (a few hundred kilobytes).
constexpr int kLargeItems = 20000;

void writeLarge(CPackageBlk& writer, const char16_t* prefix, int first, int count)
{
    for (int i = first; i < first + count; ++i)
        writer.Add(numberedName(prefix, i).c_str(), numberedName(u"value ", i).c_str());
}

Bytes largeBytes(const char16_t* prefix, int count)
{
    Bytes bytes = header(1);
    for (int i = 0; i < count; ++i) {
        const Bytes one = item(numberedName(prefix, i), textBytes(numberedName(u"value ", i)));
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

} // namespace

namespace {

// What a plain walk of the bytes finds for each name: the data of the first
// item of that name, or nothing when the walk meets damage first or that
// item's lengths disagree. Written apart from the reader (one walk for all
// names), so the reader's index and its look at the next item are both held
// to it.
class WalkAnswers
{
public:
    explicit WalkAnswers(const Bytes& package)
    {
        std::size_t at = 0;
        while (package.size() - at >= 4) {
            const unsigned char* p = package.data() + at;
            const std::uint32_t L = readLe(p);
            if (L < 10 || L > package.size() - at)
                break;
            // The name up to its first 0 unit, which must leave room for the data length field.
            std::size_t end = 4;
            while (end + 2 <= L - 4 && (p[end] | p[end + 1]) != 0)
                end += 2;
            if (end + 2 <= L - 4) {
                const std::string name(p + 4, p + end);
                if (!m_first.contains(name)) {
                    const std::uint32_t D = readLe(p + end + 2);
                    Lookup found;
                    if (D == L - (end + 2) - 4) {
                        found.found = true;
                        found.value.assign(p + end + 6, p + end + 6 + D);
                    }
                    m_first.emplace(name, std::move(found));
                }
            }
            at += L;
        }
    }

    Lookup operator()(std::u16string_view name) const
    {
        const Bytes units = textBytes(name);
        const auto it = m_first.find(std::string(units.begin(), units.end() - 2));
        return it == m_first.end() ? Lookup{} : it->second;
    }

private:
    static std::uint32_t readLe(const unsigned char* p)
    {
        return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
    }
    std::map<std::string, Lookup> m_first;
};

// Names of every length from 1 to 40 units (so the 0 unit ends each lane
// of a word and words past it), in records of fields as file objects are
// written; some names stand twice, some items are damaged inside. names
// lists them in the written order with absent names asked between (like
// the data items a listing lacks) and a few absent ones at the end.
Bytes recordsPackage(std::vector<std::u16string>& names)
{
    const std::u16string fields[] = {u"a", u"bb", u"ccc", u"dddd", u"strName", u"objType", u"strHandsetName",
        u"dwAllowFilType", u"sDataFilePath_with_a_longer_tail"};
    std::vector<std::u16string> written;
    Bytes package = header(1);
    const auto add = [&](const std::u16string& name, std::uint32_t value) {
        const Bytes one = item(name, u32Bytes(value));
        package.insert(package.end(), one.begin(), one.end());
        written.push_back(name);
    };
    for (int record = 0; record < 700; ++record) {
        const std::u16string prefix = numberedName(u"Src_FILE_", record) + u"_";
        for (const std::u16string& field : fields)
            add(prefix + field, static_cast<std::uint32_t>(record));
        // One name of each length, bare, for the first records.
        if (record < 40)
            add(std::u16string(static_cast<std::size_t>(record + 1), char16_t(u'A' + record % 26)), 7000 + record);
    }
    add(u"Src_FILE_3_strName", 99); // a second item of a name: the first one answers
    add(u"A", 98);
    // An item whose data length disagrees with its length, and one whose
    // name runs into its data length field.
    Bytes disagreeing = item(u"Src_FILE_9_broken", u32Bytes(5));
    disagreeing[4 + 2 * 18] = 9;
    package = package + disagreeing;
    Bytes unterminated = item(u"Src_FILE_10_open", u32Bytes(6));
    unterminated[4 + 2 * 16] = u'x';
    package = package + unterminated;
    add(u"Src_FILE_10_open", 12);

    names.clear();
    for (const std::u16string& name : written) {
        names.push_back(name);
        if (name.ends_with(u"objType"))
            names.push_back(name.substr(0, name.size() - 7) + u"pData");
    }
    names.push_back(u"Src_FILE_9_broken");
    names.push_back(u"Src_FILE_700_a");
    names.push_back(u"Src_FILE_");
    return package;
}

// How many of names reader answers otherwise than a walk; the first such
// name in first.
int answersUnlikeAWalk(
    CUnpackageBlk& reader, const Bytes& package, const std::vector<std::u16string>& names, std::u16string& first)
{
    const WalkAnswers walk(package);
    int wrong = 0;
    for (const std::u16string& name : names) {
        const Lookup expected = walk(name);
        void* data = nullptr;
        DWORD length = 0;
        const bool found = reader.GetData(name.c_str(), data, length);
        const auto* p = static_cast<const unsigned char*>(data);
        const bool same = found == expected.found && (!found || Bytes(p, p + length) == expected.value);
        if (!same && wrong++ == 0)
            first = name;
    }
    return wrong;
}

} // namespace

TEST(PackageReader, ReadsInAnyOrderAnswerAsAWalk)
{
    std::vector<std::u16string> inOrder;
    const Bytes package = recordsPackage(inOrder);
    std::vector<std::u16string> backwards(inOrder.rbegin(), inOrder.rend());
    std::vector<std::u16string> strided;
    for (std::size_t i = 0; i < inOrder.size(); ++i)
        strided.push_back(inOrder[(i * 7919) % inOrder.size()]);

    const struct
    {
        const char* order;
        const std::vector<std::u16string>* names;
    } orders[] = {{"written", &inOrder}, {"backwards", &backwards}, {"strided", &strided}};
    for (const auto& order : orders) {
        SCOPED_TRACE(order.order);
        Bytes copy(package);
        CUnpackageBlk reader(copy.data(), static_cast<DWORD>(copy.size()));
        std::u16string first;
        EXPECT_EQ(answersUnlikeAWalk(reader, package, *order.names, first), 0)
            << std::string(first.begin(), first.end());
    }
}

TEST(PackageReader, ReadersAlongsideAnswerAsAWalkSideBySide)
{
    // Readers sharing one reader's index, on threads of their own, each in
    // its own order; then each of them and the first one alone, the others
    // gone, still answer as a walk.
    std::vector<std::u16string> inOrder;
    const Bytes package = recordsPackage(inOrder);
    std::vector<std::u16string> backwards(inOrder.rbegin(), inOrder.rend());
    Bytes copy(package);
    CUnpackageBlk first(copy.data(), static_cast<DWORD>(copy.size()));
    auto second = std::make_unique<CUnpackageBlk>();
    auto third = std::make_unique<CUnpackageBlk>();
    ASSERT_TRUE(second->ReadAlongside(first));
    ASSERT_TRUE(third->ReadAlongside(*second));
    EXPECT_EQ(second->GetPackageSize(), first.GetPackageSize());
    EXPECT_EQ(second->IsEnableTemplate(), 1);

    int wrong[3] = {};
    std::u16string unused[3];
    std::thread a([&] { wrong[1] = answersUnlikeAWalk(*second, package, inOrder, unused[1]); });
    std::thread b([&] { wrong[2] = answersUnlikeAWalk(*third, package, backwards, unused[2]); });
    wrong[0] = answersUnlikeAWalk(first, package, backwards, unused[0]);
    a.join();
    b.join();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
    EXPECT_EQ(wrong[2], 0);

    second.reset();
    EXPECT_EQ(answersUnlikeAWalk(*third, package, inOrder, unused[0]), 0) << "the reader it was made from gone";
    third.reset();
    EXPECT_EQ(answersUnlikeAWalk(first, package, inOrder, unused[0]), 0) << "the readers alongside gone";

    // Alongside a reader without a package, or with a damaged one.
    CUnpackageBlk empty;
    CUnpackageBlk alongsideEmpty;
    EXPECT_TRUE(alongsideEmpty.ReadAlongside(empty));
    void* data = nullptr;
    DWORD length = 0;
    EXPECT_FALSE(alongsideEmpty.GetData(u"a", data, length));
    Bytes damaged(package.begin(), package.begin() + static_cast<long>(package.size() / 2));
    damaged[damaged.size() / 2] ^= 0x40;
    CUnpackageBlk damagedReader(damaged.data(), static_cast<DWORD>(damaged.size()));
    CUnpackageBlk alongsideDamaged;
    alongsideDamaged.ReadAlongside(damagedReader);
    EXPECT_EQ(answersUnlikeAWalk(alongsideDamaged, damaged, inOrder, unused[0]), 0);
}

TEST(PackageReader, LargePackagesIndexedFromTwoEndsAnswerAsAWalk)
{
    // A large package's index is built by two walks, the second from an item
    // found near the middle by its looks. Packages where that item is the
    // real one, where the middle lies in data that holds look-alike items,
    // where a name stands in both halves, where the first half is damaged,
    // and where the items are too small for the table's first size.
    const auto records = [](int count, const char16_t* prefix, std::size_t valueUnits) {
        Bytes bytes;
        for (int i = 0; i < count; ++i) {
            const Bytes one = item(numberedName(prefix, i), textBytes(std::u16string(valueUnits, u'v')));
            bytes.insert(bytes.end(), one.begin(), one.end());
        }
        return bytes;
    };
    // Data made of items: a walk that starts inside it finds items there.
    Bytes lookAlikes;
    for (int i = 0; i < 12000; ++i) {
        const Bytes one = item(numberedName(u"fake", i), u32Bytes(static_cast<std::uint32_t>(i)));
        lookAlikes.insert(lookAlikes.end(), one.begin(), one.end());
    }
    // An item of the first half whose length runs past the package: a walk
    // stops there, and nothing after it is found.
    Bytes damagedFirstHalf = header(1) + records(1500, u"a", 20);
    const std::size_t damageAt = damagedFirstHalf.size();
    damagedFirstHalf = damagedFirstHalf + records(1500, u"b", 20) + records(3000, u"c", 20);
    for (int k = 0; k < 4; ++k)
        damagedFirstHalf[damageAt + static_cast<std::size_t>(k)] = k == 3 ? 0x7F : 0xFF;

    const struct
    {
        const char* what;
        Bytes package;
    } cases[] = {
        {"plain", header(1) + records(4000, u"Src_FILE_", 20)},
        {"look-alikes in the middle",
            header(1) + records(300, u"head", 4) + item(u"blob", lookAlikes) + records(300, u"tail", 4)},
        {"a name in both halves",
            header(1) + records(3000, u"x", 20) + records(10, u"x", 3) + records(3000, u"y", 20) + records(5, u"y", 2)},
        {"damage in the first half", damagedFirstHalf},
        {"small items", header(1) + records(40000, u"", 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GE(c.package.size(), 256u * 1024);
        std::vector<std::u16string> names = {u"blob", u"nothing", u"x10", u"y3", u"fake5"};
        for (int i = 0; i < 40000; i += 97) {
            for (const char16_t* prefix : {u"Src_FILE_", u"head", u"tail", u"x", u"y", u"a", u"b", u"c", u"fake", u""})
                names.push_back(numberedName(prefix, i));
        }
        Bytes copy(c.package);
        CUnpackageBlk reader(copy.data(), static_cast<DWORD>(copy.size()));
        std::u16string first;
        EXPECT_EQ(answersUnlikeAWalk(reader, c.package, names, first), 0) << std::string(first.begin(), first.end());
    }
}

TEST(PackageWriter, LargePackagesInTurnAndSideBySideKeepTheirBytes)
{
    // The first leaves its buffer to the thread; the next two grow side by
    // side, so one of them takes the kept buffer in the middle of its items.
    {
        CPackageBlk first(1);
        writeLarge(first, u"first.", 0, kLargeItems);
        EXPECT_EQ(packageBytes(first), largeBytes(u"first.", kLargeItems));
    }
    CPackageBlk a(1);
    CPackageBlk b(1);
    for (int i = 0; i < kLargeItems; i += 1000) {
        writeLarge(a, u"a.", i, 1000);
        writeLarge(b, u"b.", i, 1000);
    }
    EXPECT_EQ(packageBytes(a), largeBytes(u"a.", kLargeItems));
    EXPECT_EQ(packageBytes(b), largeBytes(u"b.", kLargeItems));
    // A copy of a writer that took the kept buffer owns its own.
    CPackageBlk copy(a);
    a.Add(u"after", 1);
    EXPECT_EQ(packageBytes(copy), largeBytes(u"a.", kLargeItems));
}

TEST(PackageWriter, PackagesAcrossTheKeptBufferCapKeepTheirBytes)
{
    // Packages of about 0.3, 1.2 and 2.4 MB in turn, with the bound below,
    // between and above their buffers: each keeps its bytes whether it takes
    // the kept buffer, outgrows it or finds none, and the thread keeps the
    // largest buffer the bound allows.
    struct Case
    {
        const char* what;
        std::size_t cap;
    };
    const Case cases[] = {{"nothing kept", 0}, {"the smallest only", std::size_t(1) << 20},
        {"all but the largest", std::size_t(3) << 20}, {"all", std::size_t(64) << 20}};
    const int counts[] = {kLargeItems / 4, kLargeItems, kLargeItems * 2, kLargeItems / 4, kLargeItems * 2, kLargeItems};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t previous = CPackageBlk::SetKeptBufferCap(c.cap);
        std::size_t largestKept = 0;
        for (int count : counts) {
            SCOPED_TRACE(count);
            std::size_t total = 0;
            {
                CPackageBlk package(1);
                writeLarge(package, u"p.", 0, count);
                EXPECT_EQ(packageBytes(package), largeBytes(u"p.", count));
                total = package.GetPackageSize();
            }
            // Under a bound above every buffer the kept one only grows; a
            // package that takes it and outgrows the bound frees it.
            const std::size_t kept = CPackageBlk::KeptBufferBytes();
            EXPECT_LE(kept, c.cap);
            if (c.cap >= 2 * total) {
                EXPECT_GE(kept, total);
            }
            if (c.cap == cases[std::size(cases) - 1].cap) {
                EXPECT_GE(kept, largestKept);
            }
            largestKept = std::max(largestKept, kept);
        }
        if (c.cap == 0) {
            EXPECT_EQ(largestKept, 0u);
        }
        // Side by side: one takes the kept buffer, the other grows its own.
        CPackageBlk a(1);
        CPackageBlk b(1);
        for (int i = 0; i < kLargeItems * 2; i += 5000) {
            writeLarge(a, u"a.", i, 5000);
            writeLarge(b, u"b.", i, 5000);
        }
        EXPECT_EQ(packageBytes(a), largeBytes(u"a.", kLargeItems * 2));
        EXPECT_EQ(packageBytes(b), largeBytes(u"b.", kLargeItems * 2));
        CPackageBlk::SetKeptBufferCap(previous);
    }
}

TEST(PackageReader, AReaderAfterAnotherFindsOnlyItsOwnPackage)
{
    CPackageBlk first(1);
    writeLarge(first, u"first.", 0, kLargeItems);
    CPackageBlk second(1);
    writeLarge(second, u"second.", 0, kLargeItems / 2);
    auto readAll = [](CUnpackageBlk& reader, const char16_t* prefix, int count) {
        int found = 0;
        for (int i = count - 1; i >= 0; --i) {
            void* data = nullptr;
            DWORD length = 0;
            if (reader.GetData(numberedName(prefix, i).c_str(), data, length)
                && textBytes(numberedName(u"value ", i))
                    == Bytes(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + length))
                ++found;
        }
        return found;
    };
    {
        CUnpackageBlk reader(const_cast<unsigned char*>(first.GetPackagePtr()), first.GetPackageSize());
        EXPECT_EQ(readAll(reader, u"first.", kLargeItems), kLargeItems);
    }
    // The next reader's index must hold nothing of the last one's.
    CUnpackageBlk reader(const_cast<unsigned char*>(second.GetPackagePtr()), second.GetPackageSize());
    EXPECT_EQ(readAll(reader, u"second.", kLargeItems / 2), kLargeItems / 2);
    EXPECT_EQ(readAll(reader, u"first.", kLargeItems), 0);
    // Two indexed readers side by side, and one reused by SetData.
    CUnpackageBlk other(const_cast<unsigned char*>(first.GetPackagePtr()), first.GetPackageSize());
    EXPECT_EQ(readAll(other, u"first.", kLargeItems), kLargeItems);
    EXPECT_EQ(readAll(reader, u"second.", kLargeItems / 2), kLargeItems / 2);
    other.SetData(const_cast<unsigned char*>(second.GetPackagePtr()), second.GetPackageSize());
    EXPECT_EQ(readAll(other, u"first.", 100), 0);
    EXPECT_EQ(readAll(other, u"second.", kLargeItems / 2), kLargeItems / 2);
}

TEST(PackageWriter, PackagesThatOutliveTheirThreadsKeptBuffersFreeTheirOwn)
{
    // Made before the thread first keeps a buffer, so destroyed after what
    // it keeps: they must neither use it nor leak (LeakSanitizer sees that).
    std::thread([] {
        thread_local CPackageBlk held(1);
        thread_local CUnpackageBlk heldReader;
        {
            CPackageBlk passing(1);
            writeLarge(passing, u"passing.", 0, kLargeItems);
            CUnpackageBlk reader(const_cast<unsigned char*>(passing.GetPackagePtr()), passing.GetPackageSize());
            void* data = nullptr;
            DWORD length = 0;
            for (int i = 0; i < 100; ++i)
                reader.GetData(numberedName(u"passing.", i).c_str(), data, length);
        }
        writeLarge(held, u"held.", 0, kLargeItems);
        heldReader.SetData(const_cast<unsigned char*>(held.GetPackagePtr()), held.GetPackageSize());
        void* data = nullptr;
        DWORD length = 0;
        for (int i = 0; i < 100; ++i)
            EXPECT_TRUE(heldReader.GetData(numberedName(u"held.", i).c_str(), data, length));
    }).join();
}
