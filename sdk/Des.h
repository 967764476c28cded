// Single DES block operations with the published tables (bits numbered from
// the most significant bit of the first byte). Used by the queue-name codec;
// exported for its tests only. Pure functions; any thread.
// Hand-written on purpose: OpenSSL 3 has DES only in its legacy provider, which a process may lack.
#pragma once

#include "basaltu_export.h"

#include <cstdint>

namespace basalt {

// True when every byte of the key has an odd number of 1 bits.
BASALTU_EXPORT bool desKeyHasOddParity(const std::uint8_t key[8]);

// Each does nothing and returns false (out keeps what it held) when the key
// fails the parity check. in and out may be the same block.
BASALTU_EXPORT bool desEncryptBlock(const std::uint8_t key[8], const std::uint8_t in[8], std::uint8_t out[8]);
BASALTU_EXPORT bool desDecryptBlock(const std::uint8_t key[8], const std::uint8_t in[8], std::uint8_t out[8]);

} // namespace basalt
