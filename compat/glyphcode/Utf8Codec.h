// UTF-8 <-> UTF-16 into callers' fixed buffers. A malformed UTF-8 sequence
// or an unpaired surrogate becomes U+FFFD, so the output is always well
// formed. A length of -1 means "up to the NUL". Pure functions; any thread.
#pragma once

#include "glyphcodeu_export.h"

// Bytes (UTF-8) or units (UTF-16) the converted text needs, without the NUL;
// 0 for null text.
GLYPHCODEU_EXPORT int UCS2ToUTF8Length(const char16_t* text, int length = -1);
GLYPHCODEU_EXPORT int UTF8ToUCS2Length(const char* text, int length = -1);

// Converts into out (size units with room for the NUL) and terminates it.
// Returns the units written without the NUL. -1 when out is null, size is
// below 1 or the whole text does not fit: out then holds the empty text, never
// a cut one. Null text converts to the empty text.
GLYPHCODEU_EXPORT int UCS2ToUTF8String(const char16_t* text, char* out, int size);
GLYPHCODEU_EXPORT int UCS2ToUTF8String(const char16_t* text, int length, char* out, int size);
GLYPHCODEU_EXPORT int UTF8ToUCS2String(const char* text, char16_t* out, int size);
GLYPHCODEU_EXPORT int UTF8ToUCS2String(const char* text, int length, char16_t* out, int size);

// Non-zero when the bytes are well-formed UTF-8 (no overlong form, no
// surrogate, nothing past U+10FFFF).
GLYPHCODEU_EXPORT int IsValidUTF8(const char* text, int length = -1);

// 8-bit text of the user's code page to UTF-8. The code page is UTF-8, so this
// is a copy with malformed sequences replaced; same results as
// UCS2ToUTF8String.
GLYPHCODEU_EXPORT int MultiByteToUTF8PlainVersion(const char* text, char* out, int size);
