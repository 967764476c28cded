// Walks a package item by item, so tests can check names, order and bytes
// exactly as another process would find them.
#pragma once

#include "sdk/CPackageBlk.h"
#include "sdk/tests/support/PackageBytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace caltest {

using Bytes = std::vector<unsigned char>;

struct PackageItem
{
    std::u16string name;
    Bytes data;
};

inline std::uint32_t le32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
        | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::vector<PackageItem> itemsOf(const unsigned char* p, std::size_t size)
{
    std::vector<PackageItem> items;
    std::size_t at = 0;
    while (at + 4 <= size) {
        const std::uint32_t length = le32(p + at);
        if (length < 10 || length > size - at)
            break;
        PackageItem item;
        std::size_t i = at + 4;
        while (i + 1 < at + length && (p[i] | p[i + 1]) != 0) {
            item.name += static_cast<char16_t>(p[i] | (p[i + 1] << 8));
            i += 2;
        }
        i += 2;
        const std::uint32_t dataLength = le32(p + i);
        item.data.assign(p + i + 4, p + i + 4 + dataLength);
        items.push_back(std::move(item));
        at += length;
    }
    return items;
}

inline std::vector<PackageItem> itemsOf(const CPackageBlk& package)
{
    return itemsOf(package.GetPackagePtr(), package.GetPackageSize());
}

// A text value as packed: UTF-16LE units and the 0 unit. The package tests'
// own, so that a file that sees both namespaces finds one function.
using verdigo::test::textBytes;

inline Bytes dwordBytes(std::uint32_t value)
{
    return {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
}

// The names of a package's items after the writer's own first item.
inline std::vector<std::u16string> namesOf(const CPackageBlk& package)
{
    std::vector<std::u16string> names;
    for (const PackageItem& item : itemsOf(package))
        names.push_back(item.name);
    if (!names.empty())
        names.erase(names.begin());
    return names;
}

} // namespace caltest
