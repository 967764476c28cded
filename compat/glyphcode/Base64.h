// Base64 of RFC 4648 (standard alphabet, '=' padding, no line breaks).
// Pure functions; any thread.
// Hand-written on purpose: library decoders pass what this one must refuse (set bits after the data).
#pragma once

#include "glyphcodeu_export.h"

#include <string>
#include <string_view>
#include <vector>

// Characters the encoded form of length bytes takes, without the NUL; -1 for
// a negative or too large length.
GLYPHCODEU_EXPORT int Base64EncodedLength(int length);

// Encodes length bytes into out with a NUL. Returns the characters written
// without the NUL; -1 for null pointers, a negative length or when out is too
// small (out then holds the empty text when size >= 1).
GLYPHCODEU_EXPORT int Base64Encode(const unsigned char* data, int length, char* out, int size);

// Decodes length characters of text (-1: up to the NUL). The padding may be
// left off; anything else outside the alphabet, a misplaced '=', a lone last
// character or set bits after the data are refused with -1, as are null
// pointers and a too small out. Returns the bytes written.
GLYPHCODEU_EXPORT int Base64Decode(const char* text, int length, unsigned char* out, int size);

// Convenience forms for callers that hold their data in containers.
class GLYPHCODEU_EXPORT CBase64
{
public:
    static std::string Encode(const unsigned char* data, int length);
    // False (and out emptied) for text that Base64Decode refuses.
    static bool Decode(std::string_view text, std::vector<unsigned char>& out);
};
