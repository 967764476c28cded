// The base library's text value, written once for both character widths:
// CxStringT<char16_t> is BasaltU's UTF-16 string, CxStringT<char> the 8-bit
// (UTF-8) string of Basalt. `CxString` names the width of the library a source
// builds against (BASALT_8BIT selects the 8-bit one). Every non-empty text
// lives in a heap block of its own (no sharing, no reference count); every
// empty string points at one static empty text. Lengths and indexes count
// units of the string's own width. One thread at a time per string.
#pragma once

#include "basaltu_export.h"
#include "sdk/CxStringFwd.h"

#include <cstdarg>
#include <string>
#include <type_traits>

template<typename Ch>
class BASALTU_EXPORT CxStringT
{
    static_assert(std::is_same_v<Ch, char16_t> || std::is_same_v<Ch, char>, "UTF-16 or 8-bit units");

public:
    // The unit type of the other width, converted on the way in.
    using Unit = Ch;
    using Other = std::conditional_t<std::is_same_v<Ch, char16_t>, char, char16_t>;

    // A count n of 0 means the whole text up to its 0 unit; a negative count
    // gives an empty string; a null pointer gives an empty string.
    CxStringT();
    CxStringT(const CxStringT& other);
    CxStringT(const Other* text);
    CxStringT(const Other* text, int n);
    CxStringT(const Ch* text);
    CxStringT(const Ch* text, int n);
    ~CxStringT();

    int GetLength() const;
    bool IsEmpty() const;
    void Empty();

    Ch operator[](int index) const;
    Ch GetAt(int index) const;
    void SetAt(int index, Ch ch);

    operator const Ch*() const { return m_pchData; }

    // The text in 8-bit form, valid until the string is next changed or
    // destroyed. In the UTF-16 form this moves the text: earlier pointers into
    // it go stale; the 8-bit form hands out its own text.
    char* GetMByteData();

    // A writable scratch copy of at most n units (-1: the current length);
    // ReleaseBuffer(n) takes back its first n units (-1: up to its 0 unit).
    Ch* GetBuffer(int n);
    void ReleaseBuffer(int n = -1);

    CxStringT& operator=(const CxStringT& other);
    CxStringT& operator=(const Ch* text);
    CxStringT& operator=(const Other* text);
    CxStringT& Assign(const Ch* text, int n);
    CxStringT& Assign(const Other* text, int n);
    CxStringT& Assign(const CxStringT& other, int start, int count);

    CxStringT& operator+=(const CxStringT& text);
    CxStringT& operator+=(const Ch* text);
    CxStringT& operator+=(const Other* text);
    CxStringT& operator+=(Ch ch);
    CxStringT& operator+=(Other ch);

    // Negative, 0 or positive; a null pointer counts as the empty text.
    int Compare(const Ch* text) const;
    int CompareNoCase(const Ch* text) const;

    CxStringT Mid(int start, int count) const;
    CxStringT Mid(int start) const;
    CxStringT Left(int n) const;
    CxStringT Right(int n) const;
    CxStringT GetToken(Ch ch) const;

    int Insert(int index, const Ch* text);
    int Insert(int index, Ch ch);
    int Delete(int index, int count = 1);
    int Replace(Ch oldCh, Ch newCh);
    int Replace(const Ch* oldText, const Ch* newText);
    void MakeUpper();
    void MakeLower();
    void MakeReverse();
    // Spaces (U+0020) only; tabs and line ends stay.
    void Trim();
    void TrimLeft();
    void TrimRight();

    int Find(const Ch* text, int start = 0) const;
    int Find(Ch ch, int start = 0) const;
    int ReverseFind(const Ch* text) const;
    int ReverseFind(Ch ch) const;

    // printf with the Microsoft conventions of the string's width: s/c take
    // text of the string's own width, S/C the other width; h forces 8-bit,
    // l forces UTF-16; l on integers is 32-bit, I64 (or ll) 64-bit. CxString
    // arguments are passed as their text.
    template<typename... Args>
    void Format(const Ch* format, const Args&... args)
    {
        static_assert((formattable<Args>() && ...), "pass text, characters, numbers or pointers");
        FormatArgs(format, passable(args)...);
    }
    void FormatV(const Ch* format, va_list args);

    int ToInteger() const;
    double ToFloat() const;

    // The text as UTF-8, without touching the string's block.
    std::string ToUtf8() const;

    friend CxStringT operator+(const CxStringT& a, const CxStringT& b) { return joined(a, b); }
    friend CxStringT operator+(const CxStringT& a, const Ch* b) { return joined(a, b); }
    friend CxStringT operator+(const Ch* a, const CxStringT& b) { return joined(CxStringT(a), b); }
    friend CxStringT operator+(const CxStringT& a, const Other* b) { return joined(a, b); }
    friend CxStringT operator+(const Other* a, const CxStringT& b) { return joined(CxStringT(a), b); }
    friend CxStringT operator+(const CxStringT& a, Ch b) { return joined(a, b); }
    friend CxStringT operator+(Ch a, const CxStringT& b) { return joined(CxStringT() += a, b); }
    friend CxStringT operator+(const CxStringT& a, Other b) { return joined(a, b); }
    friend CxStringT operator+(Other a, const CxStringT& b) { return joined(CxStringT() += a, b); }

    friend bool operator==(const CxStringT& a, const CxStringT& b) { return a.Compare(b) == 0; }
    friend bool operator==(const CxStringT& a, const Ch* b) { return a.Compare(b) == 0; }
    friend bool operator==(const Ch* a, const CxStringT& b) { return b.Compare(a) == 0; }
    friend bool operator!=(const CxStringT& a, const CxStringT& b) { return a.Compare(b) != 0; }
    friend bool operator!=(const CxStringT& a, const Ch* b) { return a.Compare(b) != 0; }
    friend bool operator!=(const Ch* a, const CxStringT& b) { return b.Compare(a) != 0; }
    friend bool operator<(const CxStringT& a, const CxStringT& b) { return a.Compare(b) < 0; }
    friend bool operator<(const CxStringT& a, const Ch* b) { return a.Compare(b) < 0; }
    friend bool operator<(const Ch* a, const CxStringT& b) { return b.Compare(a) > 0; }
    friend bool operator>(const CxStringT& a, const CxStringT& b) { return a.Compare(b) > 0; }
    friend bool operator>(const CxStringT& a, const Ch* b) { return a.Compare(b) > 0; }
    friend bool operator>(const Ch* a, const CxStringT& b) { return b.Compare(a) < 0; }
    friend bool operator<=(const CxStringT& a, const CxStringT& b) { return a.Compare(b) <= 0; }
    friend bool operator<=(const CxStringT& a, const Ch* b) { return a.Compare(b) <= 0; }
    friend bool operator<=(const Ch* a, const CxStringT& b) { return b.Compare(a) >= 0; }
    friend bool operator>=(const CxStringT& a, const CxStringT& b) { return a.Compare(b) >= 0; }
    friend bool operator>=(const CxStringT& a, const Ch* b) { return a.Compare(b) >= 0; }
    friend bool operator>=(const Ch* a, const CxStringT& b) { return b.Compare(a) <= 0; }

protected:
    static Ch* _AllocMem(int n);
    static void _FreeMem(Ch* text);
    void _COPY_UNICODE_STRING(const Ch* text, int n);
    void _MBCS_TO_UNICODE(const Other* text, int n);

private:
    // r with b appended by the member +=.
    template<typename T>
    static CxStringT joined(CxStringT r, const T& b)
    {
        r += b;
        return r;
    }

    // Only values that survive "..." unchanged; a class object would not.
    template<typename T>
    static constexpr bool formattable()
    {
        using D = std::decay_t<T>;
        return std::is_same_v<D,
                   CxStringT<
                       char16_t>> || std::is_same_v<D, CxStringT<char>> || std::is_arithmetic_v<D> || std::is_enum_v<D> || std::is_pointer_v<D> || std::is_null_pointer_v<D>;
    }
    template<typename U>
    static const U* passable(const CxStringT<U>& s)
    {
        return s;
    }
    template<typename T>
    static const T& passable(const T& value)
    {
        return value;
    }
    void FormatArgs(const Ch* format, ...);

    // Takes a freshly made block (or the static empty text) and releases the old one.
    void adopt(Ch* text);

    Ch* m_pchData;
};

// Texts of more than 127 units give 0.0; otherwise read as the C run time's atof
// does, always with '.' as the decimal point.
BASALTU_EXPORT double _ttof(const char16_t* text);
#ifdef BASALT_8BIT
BASALTU_EXPORT double _ttof(const char* text);
#endif

// -1, 0 or 1 by the user's collation; sortId is kept for callers but has no
// Linux counterpart. Falls back to unit order when no collation is available.
BASALTU_EXPORT int StringCompare(const char16_t* a, const char16_t* b, int sortId);
