// Helpers shared by the media and audio record tests: a package walker that
// reads items in order independently of CUnpackageBlk, hand-built items for
// damaged packages, and small tree builders.
#pragma once

#include "datamodel/CMediaDir.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mediatest {

using Bytes = std::vector<unsigned char>;

struct Item
{
    std::u16string name;
    Bytes data;
};

inline std::uint32_t u32At(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Every item of a well-formed package, in order, without the writer's own
// leading mode item.
inline std::vector<Item> items(const CPackageBlk& package)
{
    std::vector<Item> out;
    const unsigned char* p = package.GetPackagePtr();
    const std::size_t size = package.GetPackageSize();
    std::size_t at = 0;
    while (at + 4 <= size) {
        const std::uint32_t length = u32At(p + at);
        if (length < 10 || at + length > size)
            break;
        Item item;
        std::size_t i = at + 4;
        for (; p[i] | p[i + 1]; i += 2)
            item.name.push_back(static_cast<char16_t>(p[i] | p[i + 1] << 8));
        i += 2;
        const std::uint32_t dataLength = u32At(p + i);
        item.data.assign(p + i + 4, p + i + 4 + dataLength);
        if (item.name.rfind(u"@pKgbLK@", 0) != 0)
            out.push_back(std::move(item));
        at += length;
    }
    return out;
}

inline Bytes u32(std::uint32_t v)
{
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v >> 16),
        static_cast<unsigned char>(v >> 24)};
}

// UTF-16LE units with their 0 unit.
inline Bytes text(std::u16string_view value)
{
    Bytes out;
    for (char16_t u : value) {
        out.push_back(static_cast<unsigned char>(u & 0xFF));
        out.push_back(static_cast<unsigned char>(u >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

// One item appended by hand: L, name, D, data (any bytes, any length).
inline void putItem(Bytes& package, std::u16string_view name, const Bytes& data)
{
    const Bytes n = text(name);
    const Bytes length = u32(static_cast<std::uint32_t>(8 + n.size() + data.size()));
    const Bytes dataLength = u32(static_cast<std::uint32_t>(data.size()));
    for (const Bytes* part : {&length, &n, &dataLength, &data})
        package.insert(package.end(), part->begin(), part->end());
}

inline std::u16string str(const CxString& s)
{
    return static_cast<const char16_t*>(s);
}

// A new entry made with args, named (PC and phone) and handled by name,
// added to dir; returns it.
template<typename Entry, typename... Args>
Entry* add(CMediaDir& dir, const char16_t* name, Args... args)
{
    auto* entry = new Entry(args...);
    entry->m_szName = name;
    entry->m_szHandsetName = name;
    entry->SetHandle(name, 0);
    dir.AddEntry(entry);
    return entry;
}

} // namespace mediatest
