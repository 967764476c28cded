// MD5 behind an opaque handle. A digest is used by one thread at a time.
#pragma once

#include "verdigowin_export.h"

#include <cstddef>
#include <cstdint>

namespace compat {

// Null when no memory is left for a digest.
VERDIGOWIN_EXPORT void* md5Begin();
VERDIGOWIN_EXPORT void md5Add(void* digest, const void* data, std::size_t length);
// Writes the 16 digest bytes (zeros on failure) and releases the handle.
VERDIGOWIN_EXPORT void md5End(void* digest, std::uint8_t out[16]);

} // namespace compat
