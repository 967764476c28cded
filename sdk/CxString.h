// The base library's UTF-16 text value. Every non-empty text lives in a heap
// block of its own (no sharing, no reference count); every empty string points
// at one static empty text. 8-bit text is UTF-8. One thread at a time per string.
#pragma once

#include "basaltu_export.h"

#include <cstdarg>
#include <string>
#include <type_traits>

class BASALTU_EXPORT CxString
{
public:
    // A count n of 0 means the whole text up to its 0 unit; a negative count
    // gives an empty string; a null pointer gives an empty string.
    CxString();
    CxString(const CxString& other);
    CxString(const char* text);
    CxString(const char* text, int n);
    CxString(const char16_t* text);
    CxString(const char16_t* text, int n);
    ~CxString();

    int GetLength() const;
    bool IsEmpty() const;
    void Empty();

    char16_t operator[](int index) const;
    char16_t GetAt(int index) const;
    void SetAt(int index, char16_t ch);

    operator const char16_t*() const { return m_pchData; }

    // The text in 8-bit form, valid until the string is next changed or
    // destroyed. Moves the UTF-16 text: earlier pointers into it go stale.
    char* GetMByteData();

    // A writable scratch copy of at most n units (-1: the current length);
    // ReleaseBuffer(n) takes back its first n units (-1: up to its 0 unit).
    char16_t* GetBuffer(int n);
    void ReleaseBuffer(int n = -1);

    CxString& operator=(const CxString& other);
    CxString& operator=(const char16_t* text);
    CxString& operator=(const char* text);
    CxString& Assign(const char16_t* text, int n);
    CxString& Assign(const char* text, int n);
    CxString& Assign(const CxString& other, int start, int count);

    CxString& operator+=(const CxString& text);
    CxString& operator+=(const char16_t* text);
    CxString& operator+=(const char* text);
    CxString& operator+=(char16_t ch);
    CxString& operator+=(char ch);

    // Negative, 0 or positive; a null pointer counts as the empty text.
    int Compare(const char16_t* text) const;
    int CompareNoCase(const char16_t* text) const;

    CxString Mid(int start, int count) const;
    CxString Mid(int start) const;
    CxString Left(int n) const;
    CxString Right(int n) const;
    CxString GetToken(char16_t ch) const;

    int Insert(int index, const char16_t* text);
    int Insert(int index, char16_t ch);
    int Delete(int index, int count = 1);
    int Replace(char16_t oldCh, char16_t newCh);
    int Replace(const char16_t* oldText, const char16_t* newText);
    void MakeUpper();
    void MakeLower();
    void MakeReverse();
    // Spaces (U+0020) only; tabs and line ends stay.
    void Trim();
    void TrimLeft();
    void TrimRight();

    int Find(const char16_t* text, int start = 0) const;
    int Find(char16_t ch, int start = 0) const;
    int ReverseFind(const char16_t* text) const;
    int ReverseFind(char16_t ch) const;

    // printf with the Microsoft wide conventions: s/c take UTF-16, S/C take
    // 8-bit text; h forces 8-bit, l forces UTF-16; l on integers is 32-bit,
    // I64 (or ll) 64-bit. CxString arguments are passed as their text.
    template<typename... Args>
    void Format(const char16_t* format, const Args&... args)
    {
        static_assert((formattable<Args>() && ...), "pass text, characters, numbers or pointers");
        FormatArgs(format, passable(args)...);
    }
    void FormatV(const char16_t* format, va_list args);

    int ToInteger() const;
    double ToFloat() const;

    // The text as UTF-8, without touching the string's block.
    std::string ToUtf8() const;

protected:
    static char16_t* _AllocMem(int n);
    static void _FreeMem(char16_t* text);
    void _COPY_UNICODE_STRING(const char16_t* text, int n);
    void _MBCS_TO_UNICODE(const char* text, int n);

private:
    // Only values that survive "..." unchanged; a class object would not.
    template<typename T>
    static constexpr bool formattable()
    {
        using D = std::decay_t<T>;
        return std::is_same_v<D,
                   CxString> || std::is_arithmetic_v<D> || std::is_enum_v<D> || std::is_pointer_v<D> || std::is_null_pointer_v<D>;
    }
    static const char16_t* passable(const CxString& s) { return s.m_pchData; }
    template<typename T>
    static const T& passable(const T& value)
    {
        return value;
    }
    void FormatArgs(const char16_t* format, ...);

    // Takes a freshly made block (or the static empty text) and releases the old one.
    void adopt(char16_t* text);

    char16_t* m_pchData;
};

BASALTU_EXPORT CxString operator+(const CxString& a, const CxString& b);
BASALTU_EXPORT CxString operator+(const CxString& a, const char16_t* b);
BASALTU_EXPORT CxString operator+(const char16_t* a, const CxString& b);
BASALTU_EXPORT CxString operator+(const CxString& a, const char* b);
BASALTU_EXPORT CxString operator+(const char* a, const CxString& b);
BASALTU_EXPORT CxString operator+(const CxString& a, char16_t b);
BASALTU_EXPORT CxString operator+(char16_t a, const CxString& b);
BASALTU_EXPORT CxString operator+(const CxString& a, char b);
BASALTU_EXPORT CxString operator+(char a, const CxString& b);

BASALTU_EXPORT bool operator==(const CxString& a, const CxString& b);
BASALTU_EXPORT bool operator==(const CxString& a, const char16_t* b);
BASALTU_EXPORT bool operator==(const char16_t* a, const CxString& b);
BASALTU_EXPORT bool operator!=(const CxString& a, const CxString& b);
BASALTU_EXPORT bool operator!=(const CxString& a, const char16_t* b);
BASALTU_EXPORT bool operator!=(const char16_t* a, const CxString& b);
BASALTU_EXPORT bool operator<(const CxString& a, const CxString& b);
BASALTU_EXPORT bool operator<(const CxString& a, const char16_t* b);
BASALTU_EXPORT bool operator<(const char16_t* a, const CxString& b);
BASALTU_EXPORT bool operator>(const CxString& a, const CxString& b);
BASALTU_EXPORT bool operator>(const CxString& a, const char16_t* b);
BASALTU_EXPORT bool operator>(const char16_t* a, const CxString& b);
BASALTU_EXPORT bool operator<=(const CxString& a, const CxString& b);
BASALTU_EXPORT bool operator<=(const CxString& a, const char16_t* b);
BASALTU_EXPORT bool operator<=(const char16_t* a, const CxString& b);
BASALTU_EXPORT bool operator>=(const CxString& a, const CxString& b);
BASALTU_EXPORT bool operator>=(const CxString& a, const char16_t* b);
BASALTU_EXPORT bool operator>=(const char16_t* a, const CxString& b);

// Texts of more than 127 units give 0.0; otherwise read as the C run time's atof
// does, always with '.' as the decimal point.
BASALTU_EXPORT double _ttof(const char16_t* text);

// -1, 0 or 1 by the user's collation; sortId is kept for callers but has no
// Linux counterpart. Falls back to unit order when no collation is available.
BASALTU_EXPORT int StringCompare(const char16_t* a, const char16_t* b, int sortId);
