// The library's small value types and text helpers: a growable byte buffer,
// the normalised phone number, the field splitter for AT answers, and the
// hexadecimal and base64 conversions. Plain values; one thread per object.
#pragma once

#include "briefpost_export.h"

#include <cstdint>

namespace Briefpost {

class BRIEFPOST_EXPORT CBuffer
{
public:
    explicit CBuffer(int capacity = 512);
    CBuffer(const CBuffer& other);
    ~CBuffer();

    bool Append(const unsigned char* data, unsigned length);
    bool Append(const CBuffer& other);
    bool EnsureCapacity(unsigned n);
    bool Copy(const unsigned char* data, unsigned length);
    bool Copy(const CBuffer& other);
    // Stores the text with its NUL; the size counts the characters only.
    bool Copy(const char* text);
    CBuffer& operator=(const char* text);
    CBuffer& operator=(const CBuffer& other);

    void SetSize(unsigned n);
    void Clear() { m_size = 0; }
    unsigned GetSize() const { return m_size; }
    unsigned GetCapacity() const { return m_capacity; }
    unsigned char* GetData() { return m_data; }
    const unsigned char* GetData() const { return m_data; }
    operator unsigned char*() { return m_data; }
    operator const unsigned char*() const { return m_data; }
    // Never null: an empty text while nothing is allocated.
    operator const char*() const { return m_data ? reinterpret_cast<const char*>(m_data) : ""; }
    operator char*() { return m_data ? reinterpret_cast<char*>(m_data) : m_empty; }
    unsigned char& operator[](int i) { return m_data[i]; }
    unsigned char operator[](int i) const { return m_data[i]; }

    // Keeps a NUL behind the bytes (not counted), growing when needed.
    bool Terminate();

    friend BRIEFPOST_EXPORT bool operator==(const CBuffer& a, const CBuffer& b);

private:
    bool grow(unsigned needed);

    unsigned char* m_data = nullptr;
    unsigned m_size = 0;
    unsigned m_capacity = 0;
    char m_empty[1] = {0};
};

class BRIEFPOST_EXPORT CPhoneNumber
{
public:
    CPhoneNumber() = default;
    CPhoneNumber(const char* text);
    CPhoneNumber& operator=(const char* text);
    CPhoneNumber(const CPhoneNumber& other) = default;
    CPhoneNumber& operator=(const CPhoneNumber& other) = default;

    bool operator==(const CPhoneNumber& other) const;
    operator const char*() const { return m_text; }
    bool IsEmpty() const { return m_text[0] == 0; }
    void Empty() { m_text[0] = 0; }

    // The digits and '+' of the text, at most 64, in one static buffer of the
    // library valid until the next call.
    static const char* Normalize(const char* text);

private:
    char m_text[65] = {};
};

// Splits text in place at separators into at most count fields; a field that
// begins with open runs to a separator behind close. Returns the fields
// found, 0 for none, or a negative value (~separators) when the last field
// opened a group it never closed. Unset fields point at an empty text.
BRIEFPOST_EXPORT int BreakStrToken(
    char separator, char open, char close, char* text, char** fields, int count, int length);
BRIEFPOST_EXPORT int BreakStrQuotes(char* text, char** fields, int count, int length);
BRIEFPOST_EXPORT int BreakStrParenthesis(char* text, char** fields, int count, int length);

// Upper-case "%02X" per byte; returns the text length (0 when out of memory).
BRIEFPOST_EXPORT int ConvertBin2HexAsc(const CBuffer& in, CBuffer* out);
// Pairs of hexadecimal digits to bytes; returns half the input's size.
BRIEFPOST_EXPORT int ConvertHexAsc2Bin(const CBuffer& in, CBuffer* out);
// RFC 4648 base64 with a NUL behind (not counted); -1 on failure.
BRIEFPOST_EXPORT int EncodeBase64(const unsigned char* data, int length, CBuffer* out);
// Decodes up to the first character outside the alphabet; -1 when nothing decodes.
BRIEFPOST_EXPORT int DecodeBase64(const unsigned char* text, int length, CBuffer* out);

} // namespace Briefpost
