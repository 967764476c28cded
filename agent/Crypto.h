// Digest and cipher helpers for pairing and discovery, on OpenSSL's
// libcrypto. Pure functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace agent {

std::array<std::uint8_t, 16> md5(std::span<const std::uint8_t> data);

// DES in CBC mode with PKCS#5 padding, keyed by the first 8 bytes of the
// MD5 digest of a key phrase: how the engine's cipher derives its key.
// Empty on a library failure.
std::optional<std::vector<std::uint8_t>> desEncipher(
    std::span<const std::uint8_t> keyPhrase, std::span<const std::uint8_t, 8> iv, std::span<const std::uint8_t> plain);
std::optional<std::vector<std::uint8_t>> desDecipher(
    std::span<const std::uint8_t> keyPhrase, std::span<const std::uint8_t, 8> iv, std::span<const std::uint8_t> cipher);

} // namespace agent
