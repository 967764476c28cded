// Digest and cipher of the agent link set-up (pairing digest, discovery reply
// cipher, the stored pairing token), on OpenSSL's libcrypto. The DES key is
// the first 8 bytes of the MD5 digest of a key phrase; CBC with PKCS#5
// padding. Pure functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace engine {

std::optional<std::array<std::uint8_t, 16>> MakeDigest(std::span<const std::uint8_t> data);

// Empty on a library failure or (deciphering) bad padding.
std::optional<std::vector<std::uint8_t>> EncipherBlock(
    std::span<const std::uint8_t> keyPhrase, std::span<const std::uint8_t, 8> iv, std::span<const std::uint8_t> plain);
std::optional<std::vector<std::uint8_t>> DecipherBlock(
    std::span<const std::uint8_t> keyPhrase, std::span<const std::uint8_t, 8> iv, std::span<const std::uint8_t> cipher);

} // namespace engine
