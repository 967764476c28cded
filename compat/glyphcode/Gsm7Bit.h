// The GSM 7-bit default alphabet and its extension table (3GPP TS 23.038):
// alphabet tests, septet counts, character <-> septet mapping, and packing of
// septets into octets behind fill bits. 8-bit text is UTF-8, so counts are
// per character. Pure functions; any thread.
#pragma once

#include "glyphcodeu_export.h"

// Escape septet in front of an extension-table code.
inline constexpr unsigned char kGsm7BitEscape = 0x1B;

// Non-zero when every character of the NUL-terminated text has a code in the
// default alphabet or its extension table. Null and empty text pass;
// malformed UTF-8 or an unpaired surrogate does not.
GLYPHCODEU_EXPORT int IsGsm7BitAlphabet(const char* text);
GLYPHCODEU_EXPORT int IsGsm7BitAlphabet(const char16_t* text);

// Septets the text needs: extension characters count two, every other
// character one (a character outside the alphabet is written as '?').
// 0 for null.
GLYPHCODEU_EXPORT int Gsm7BitAlphabetLength(const char* text);
GLYPHCODEU_EXPORT int Gsm7BitAlphabetLength(const char16_t* text);

// Writes the GSM code of ch to *code (when not null): 0x00-0x7F for the
// default alphabet, 0x1B00 | c for extension code c (so above 0xFF means two
// septets). Returns 1 when ch has a code; otherwise writes '?' and returns 0.
GLYPHCODEU_EXPORT int UCS2ToGsm7Bit(char16_t ch, unsigned short* code);

// The reverse: writes the character of code (0x00-0x7F, or 0x1B00 | c) to
// *ch. Returns 1 for a defined code; for an undefined one writes what a
// receiver shows in its place (the default-alphabet character of c, or a
// space) and returns 0.
GLYPHCODEU_EXPORT int Gsm7BitToUCS2(unsigned short code, char16_t* ch);

// Unpacked septets of the text, one per byte, an extension character as the
// escape and its code. Stops before a character that would not fit whole
// into max bytes. Returns the septets written; -1 for a null out or a
// negative max; 0 for null text.
GLYPHCODEU_EXPORT int EncodeGsm7BitChars(const char* text, unsigned char* out, int max);
GLYPHCODEU_EXPORT int EncodeGsm7BitChars(const char16_t* text, unsigned char* out, int max);

// Characters of count unpacked septets, NUL-terminated into size units
// (bytes of UTF-8 for the char form). Decoding stops before a character that
// would not fit with the NUL. Returns the units written without the NUL; -1
// for null pointers, size below 1, a negative count or a byte above 0x7F.
GLYPHCODEU_EXPORT int DecodeGsm7BitChars(const unsigned char* septets, int count, char16_t* out, int size);
GLYPHCODEU_EXPORT int DecodeGsm7BitChars(const unsigned char* septets, int count, char* out, int size);

// Octets that count septets take behind fillBits (0-6) fill bits; -1 for
// arguments out of range.
GLYPHCODEU_EXPORT int Gsm7BitPackedSize(int septets, int fillBits);

// Packs septets least significant bit first, after fillBits zero bits, into
// out (size octets). Returns the octets written, a last partly filled one
// included; -1 for bad arguments or when out is too small (nothing written).
GLYPHCODEU_EXPORT int PackGsm7BitSeptets(
    const unsigned char* septets, int count, int fillBits, unsigned char* out, int size);

// Unpacks count septets that follow fillBits bits of the length octets at
// data. Returns count; -1 when the data holds fewer bits than asked for, max
// is below count, or an argument is bad (nothing is read past data + length).
GLYPHCODEU_EXPORT int UnpackGsm7BitSeptets(
    const unsigned char* data, int length, int fillBits, int count, unsigned char* out, int max);

// Encodes and packs the text behind fillBits fill bits into at most room
// octets. With wholeCharacters an extension character is never cut from its
// escape at the end of the room. Returns the septets written (octets used:
// Gsm7BitPackedSize); -1 for bad arguments; 0 for null text.
GLYPHCODEU_EXPORT int EncodeGsm7BitCharsTight(
    const char* text, unsigned char* out, int room, int fillBits, bool wholeCharacters);
GLYPHCODEU_EXPORT int EncodeGsm7BitCharsTight(
    const char16_t* text, unsigned char* out, int room, int fillBits, bool wholeCharacters);

// Unpacks septets septets behind fillBits fill bits of the length octets at
// data and decodes them as DecodeGsm7BitChars does. -1 when the data is
// shorter than the septets it claims or an argument is bad.
GLYPHCODEU_EXPORT int DecodeGsm7BitCharsTight(
    const unsigned char* data, int length, int septets, int fillBits, char16_t* out, int size);
GLYPHCODEU_EXPORT int DecodeGsm7BitCharsTight(
    const unsigned char* data, int length, int septets, int fillBits, char* out, int size);
