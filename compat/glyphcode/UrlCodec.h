// Percent-encoding of bytes (RFC 3986). Pure functions; any thread.
#pragma once

#include "glyphcodeu_export.h"

// Encodes length bytes of in (-1: up to the NUL): the unreserved characters
// A-Z a-z 0-9 - . _ ~ stay, every other byte becomes %XX (upper-case hex).
// out gets the text and a NUL. Returns the characters written without the
// NUL; -1 when out is null, size below 1 or the text does not fit (out then
// holds the empty text). A caller may also read a result >= size as failure.
GLYPHCODEU_EXPORT int url_encode(const char* in, int length, char* out, int size);

// Undoes percent escapes of the NUL-terminated in (other characters, '+'
// included, are kept). Returns the bytes written without the NUL; -1 when an
// escape is not '%' and two hex digits, when it decodes to a NUL byte (which
// would cut the text short), or when the result does not fit; out then holds
// the empty text.
GLYPHCODEU_EXPORT int url_decode(const char* in, char* out, int size);
