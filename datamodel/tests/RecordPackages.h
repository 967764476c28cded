// Reading packed records back item by item, without the package reader, so
// the record tests pin the keys and values the records write. Also builds
// packages by hand for the damaged and partial cases.
#pragma once

#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/tests/support/PackageBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace verdigo::test {

struct PackedItem
{
    std::u16string name;
    Bytes data;
};

// Every item of a well-formed package, in order, without the mode item.
inline std::vector<PackedItem> packedItems(const CPackageBlk& writer)
{
    const Bytes bytes = packageBytes(writer);
    std::vector<PackedItem> items;
    std::size_t at = 0;
    auto u32 = [&](std::size_t p) {
        return std::uint32_t(bytes[p]) | std::uint32_t(bytes[p + 1]) << 8 | std::uint32_t(bytes[p + 2]) << 16
            | std::uint32_t(bytes[p + 3]) << 24;
    };
    while (at + 4 <= bytes.size()) {
        const std::uint32_t length = u32(at);
        std::size_t p = at + 4;
        std::u16string name;
        for (; char16_t unit = char16_t(bytes[p] | bytes[p + 1] << 8); p += 2)
            name.push_back(unit);
        p += 2;
        const std::uint32_t dataLength = u32(p);
        p += 4;
        if (name != kModeItemName)
            items.push_back(
                {name, Bytes(bytes.begin() + std::ptrdiff_t(p), bytes.begin() + std::ptrdiff_t(p + dataLength))});
        at += length;
    }
    return items;
}

// The package holds exactly these items, in this order, with these bytes.
inline void expectPackedItems(const CPackageBlk& writer, const std::vector<PackedItem>& expected)
{
    const std::vector<PackedItem> items = packedItems(writer);
    ASSERT_EQ(items.size(), expected.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].name, expected[i].name);
        EXPECT_EQ(items[i].data, expected[i].data);
    }
}

inline std::vector<std::u16string> packedNames(const CPackageBlk& writer)
{
    std::vector<std::u16string> names;
    for (const PackedItem& item : packedItems(writer))
        names.push_back(item.name);
    return names;
}

// A package of the given items behind the mode item (temp-file mode 1).
inline Bytes handPackage(const std::vector<std::pair<std::u16string, Bytes>>& items)
{
    Bytes out = item(kModeItemName, u32Bytes(1));
    for (const auto& [name, data] : items)
        out = out + item(name, data);
    return out;
}

// Holds package bytes and a reader over them.
struct Unpacker
{
    explicit Unpacker(Bytes bytes)
        : data(std::move(bytes))
        , reader(data.empty() ? nullptr : data.data(), static_cast<DWORD>(data.size()))
    { }
    explicit Unpacker(const CPackageBlk& writer)
        : Unpacker(packageBytes(writer))
    { }

    Bytes data;
    CUnpackageBlk reader;
};

} // namespace verdigo::test
