// The messages the inter-process queue tests pass: message i goes to one of
// four ids and has a length and bytes of its own, so a lost, reordered or
// mixed-up message cannot pass for another.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace verdigo::test {

inline std::u16string queuePayloadId(int i)
{
    return u"client-" + std::u16string(1, static_cast<char16_t>(u'0' + i % 4));
}

inline std::vector<unsigned char> queuePayload(int i)
{
    const std::size_t length = 4 + static_cast<std::size_t>(i) * 7919 % 700;
    std::vector<unsigned char> bytes(length);
    for (std::size_t k = 0; k < length; ++k)
        bytes[k] = static_cast<unsigned char>(i * 31 + k * 17);
    for (int k = 0; k < 4; ++k)
        bytes[static_cast<std::size_t>(k)] = static_cast<unsigned char>(i >> (8 * k));
    return bytes;
}

// A message of length bytes whose bytes depend on the length, so that a
// reader that shows an earlier, shorter message's bytes is caught.
inline std::vector<unsigned char> sizedPayload(std::size_t length)
{
    std::vector<unsigned char> bytes(length);
    for (std::size_t k = 0; k < length; ++k)
        bytes[k] = static_cast<unsigned char>(length * 13 + k * 7 + k / 4096);
    return bytes;
}

} // namespace verdigo::test
