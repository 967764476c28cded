// The values the registry peer writes, shared by the peer and the test that
// checks them: the i-th value of a writer cycles through the four value types.
#pragma once

#include "compat/win/Registry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace verdigo::test {

inline constexpr char16_t kStressKey[] = u"Software\\Veltrax\\Verdigo\\Stress";

struct PeerValue
{
    std::u16string name;
    DWORD type;
    std::vector<std::uint8_t> data;
};

inline PeerValue peerValue(const std::string& writer, int index)
{
    PeerValue value;
    std::string name = writer + "_" + std::to_string(index);
    value.name.assign(name.begin(), name.end());
    const DWORD types[] = {REG_DWORD, REG_SZ, REG_BINARY, REG_MULTI_SZ};
    value.type = types[index % 4];
    auto text = [&](const std::u16string& units) {
        for (char16_t unit : units) {
            value.data.push_back(std::uint8_t(unit & 0xFF));
            value.data.push_back(std::uint8_t(unit >> 8));
        }
    };
    switch (value.type) {
    case REG_DWORD:
        for (int shift = 0; shift < 32; shift += 8)
            value.data.push_back(std::uint8_t((std::uint32_t(index) * 2654435761u) >> shift));
        break;
    case REG_SZ:
        text(value.name + u" text");
        text(std::u16string(1, u'\0'));
        break;
    case REG_BINARY:
        for (int i = 0; i < index % 37; ++i)
            value.data.push_back(std::uint8_t(index + i * writer.size()));
        break;
    default:
        text(value.name + std::u16string(1, u'\0') + u"second" + std::u16string(2, u'\0'));
        break;
    }
    return value;
}

} // namespace verdigo::test
