// Hand-built package bytes for the package tests, written independently of
// CPackageBlk so the tests pin the layout rather than restate the writer.
#pragma once

#include "sdk/CPackageBlk.h"

#include <cstdint>
#include <string>
#include <vector>

namespace verdigo::test {

using Bytes = std::vector<unsigned char>;

inline void putU32(Bytes& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// UTF-16LE units followed by one 0 unit.
inline Bytes textBytes(std::u16string_view text)
{
    Bytes out;
    for (char16_t u : text) {
        out.push_back(static_cast<unsigned char>(u & 0xFF));
        out.push_back(static_cast<unsigned char>(u >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

// One item: L, name with its 0 unit, D, data.
inline Bytes item(std::u16string_view name, const Bytes& data)
{
    Bytes out;
    const Bytes n = textBytes(name);
    putU32(out, static_cast<std::uint32_t>(4 + n.size() + 4 + data.size()));
    out.insert(out.end(), n.begin(), n.end());
    putU32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

inline Bytes u32Bytes(std::uint32_t v)
{
    Bytes out;
    putU32(out, v);
    return out;
}

inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes packageBytes(const CPackageBlk& writer)
{
    return Bytes(writer.GetPackagePtr(), writer.GetPackagePtr() + writer.GetPackageSize());
}

inline const std::u16string kModeItemName = u"@pKgbLK@EnableTemplate@";

} // namespace verdigo::test
