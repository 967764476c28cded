// Profile text files: sections of key=value lines, read whole into memory
// (RD_) or collected in memory and written whole (WR_). Files are written as
// UTF-16LE with a byte-order mark, into a temporary file that replaces the
// old one only once it is complete. Handles name in-memory profiles; the
// table of handles is locked, a single profile is used by one thread at a time.
#pragma once

#include "basaltu_export.h"
#include "compat/win/WinTypes.h"
#include "sdk/CxString.h"

#include <cstdint>
#include <string>
#include <vector>

// Reading handle of the file (the one already open for that path, if any);
// 0 when the file cannot be opened. With findOrAdd a key repeated in a
// section keeps only its last value.
BASALTU_EXPORT DWORD RD_BEGIN(const char16_t* path, bool findOrAdd);
BASALTU_EXPORT BOOL RD_END(DWORD handle);
BASALTU_EXPORT unsigned int RD_INT(const char16_t* section, const char16_t* key, int defaultValue, DWORD handle);
BASALTU_EXPORT double RD_FLOAT(const char16_t* section, const char16_t* key, double defaultValue, DWORD handle);
BASALTU_EXPORT CxString RD_STRING(
    const char16_t* section, const char16_t* key, const char16_t* defaultValue, DWORD handle, bool trim);
// The sections the profile holds, and the keys of one (empty when it has
// none), in file order: readers walk what a file holds, not the counts it
// states. Reads never add a section or a key.
BASALTU_EXPORT std::vector<std::u16string> RD_SECTIONS(DWORD handle);
BASALTU_EXPORT std::vector<std::u16string> RD_KEYS(const char16_t* section, DWORD handle);
// One line of a section as the file holds it: the name before the first '='
// without its blanks and the text after it as it stands; a line without '='
// is its whole text as name, with hasValue false.
struct ProfileLine
{
    std::u16string name;
    std::u16string text;
    bool hasValue = true;
};
// Every line of a section in file order, those without '=' too (which no
// other read sees); empty when the section is missing.
BASALTU_EXPORT std::vector<ProfileLine> RD_LINES(const char16_t* section, DWORD handle);
// Entries the reads of a handle have looked at: one per key found, none for
// a missing one. Tests and benchmarks bound a reader's work with it.
BASALTU_EXPORT std::uint64_t RD_EXAMINED(DWORD handle);

// Writing handle for the path (the one already open, if any); the file is not
// read. With findOrAdd, writing a key the section holds replaces its value.
BASALTU_EXPORT DWORD WR_BEGIN(const char16_t* path, bool findOrAdd);
// The reading handle when the file can be read, else a writing handle. The
// WR_ calls refuse a reading handle, so they never cut such a file short.
BASALTU_EXPORT DWORD WR_BEGIN_RDIFEXIST(const char16_t* path, bool findOrAdd);
BASALTU_EXPORT BOOL WR_INT(const char16_t* section, const char16_t* key, int value, DWORD handle);
BASALTU_EXPORT BOOL WR_FLOAT(const char16_t* section, const char16_t* key, double value, DWORD handle);
BASALTU_EXPORT BOOL WR_STRING(const char16_t* section, const char16_t* key, const char16_t* text, DWORD handle);
// Writes the whole profile and frees the handle (in every case). 1 when the
// new file is in place; on failure the old file is left as it was.
BASALTU_EXPORT BOOL WR_END(DWORD handle);
