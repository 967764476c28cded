// Small text helpers: splitting a text in place into a fixed number of parts,
// removing one pair of enclosing quotes, finding 8-bit text in a byte
// buffer, replacing every occurrence of a text. Pure functions; any thread.
#pragma once

#include "basaltu_export.h"

#include <string>
#include <string_view>

// Splits text in place at separator into at most count parts (the last one
// takes the rest). A part that begins with U+0022 runs to a separator right
// after its closing quote. Spaces after a separator are skipped; unused
// entries point at an empty text. Returns the number of parts, negated when
// the last part has exactly one U+0022 (an unclosed quote); 0 for bad arguments.
BASALTU_EXPORT int BreakString(char16_t separator, char16_t* text, char16_t** parts, int count);
// The same over the first length units of text (-1: up to its 0 unit).
BASALTU_EXPORT int BreakString(char16_t separator, char16_t* text, char16_t** parts, int count, int length);

// Removes enclosing double quotes in place, when both are there. Returns 1.
BASALTU_EXPORT int RemoveQuote(char16_t* text);
BASALTU_EXPORT int RemoveQuote(char* text);

// The first place in the length bytes of buffer where needle (without its 0)
// lies wholly; null when there is none.
BASALTU_EXPORT const char* memstr(const char* buffer, const char* needle, unsigned int length);

// text with every occurrence of from replaced by to, left to right; what a
// replacement put in is not searched again.
BASALTU_EXPORT std::u16string replaceAll(std::u16string text, std::u16string_view from, std::u16string_view to);
