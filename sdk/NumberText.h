// Checks and conversions of short UTF-16 texts: numeric and hex texts,
// position patterns, identity and card numbers, bit counts. Plain functions
// with no state; any thread. Null texts count as invalid.
#pragma once

#include "basaltu_export.h"
#include "compat/win/WinTypes.h"

// Optional sign, digits, optionally "." and digits; spaces around ignored.
// A lone sign or a lone "." passes.
BASALTU_EXPORT int IsDecimalValue(const char16_t* text);
// "0x" or "0X" and at least one hex digit; spaces around ignored.
BASALTU_EXPORT int IsHexadecimalValue(const char16_t* text);
BASALTU_EXPORT int IsDigitalValue(const char16_t* text);

// A decimal or "0x" text's value; 0.0 for anything else.
BASALTU_EXPORT double StringToDouble(const char16_t* text);
// StringToDouble cut toward zero and clamped to the 32-bit range.
BASALTU_EXPORT LONG StringToLONG(const char16_t* text);
// Hex digits without prefix, read as an unsigned number whatever their count.
BASALTU_EXPORT double HexadecimalStringToDouble(const char16_t* text);

// In place; U+0020 only.
BASALTU_EXPORT void TrimLeft(char16_t* text);
BASALTU_EXPORT void TrimRight(char16_t* text);

// A malloc'd copy with every LF written as CR LF (release with free); null for
// a null or empty text.
BASALTU_EXPORT char16_t* DuplicateString0Ato0D0A(const char16_t* text);

// Pattern positions: A upper-case letter, a lower-case letter, L letter,
// N digit, n digit 1-9, D digit or "#" or "*", V letter or "_", v letter,
// digit or "_", x any unit, \set\ one of the units between two backslashes.
// A negative bound means no bound.
BASALTU_EXPORT int IsValidateString(const char16_t* text, const char16_t* pattern, int minLength, int maxLength);
// Well formed, with at most maxPositions positions (-1: any number).
BASALTU_EXPORT int IsValidateFormat(const char16_t* pattern, int maxPositions);

// Two upper-case hex digits per byte; with dashes a "-" after every second
// byte except at the end. out needs 2n + n/2 + 1 units.
BASALTU_EXPORT int HexadecimalToString(const BYTE* bytes, int count, char16_t* out, bool dashes);
// Hex digits (either case) into bytes, high nibble first, "-" skipped; the
// number of bytes begun, or 0 at the first other character. With outSize
// >= 0 a text that needs more bytes also gives 0 (nothing written past it).
BASALTU_EXPORT int StringToHexadecimal(const char16_t* text, BYTE* out, int outSize = -1);

// Set bits among the first bitCount bits; of a last partial byte only its
// most significant bits count.
BASALTU_EXPORT int GetBitCount(const BYTE* buffer, int bitCount);

// 0 invalid, else the number's first digit (1 or 2).
BASALTU_EXPORT int IsPersonalIDNumber(const char16_t* text);
// 0 invalid, else the card kind 1 to 4.
BASALTU_EXPORT int IsCreditCardNumber(const char16_t* text);
