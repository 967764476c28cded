/*
 * Concatenation makes a new CxString from the left operand and appends the right one to it, so
 * neither operand is written to. Comparison reduces to the sign of Compare: zero means equal,
 * negative means the object it is called on comes first. Compare is a member, so when raw text
 * stands on the left it is called on the right operand and the test is mirrored.
 */
#include "sdk/CxString.h"

// The free concatenation and comparison functions: each builds or compares
// through the members, so the block rules stay in one place.

namespace {

// r with b appended by the member +=.
template<typename T>
CxString joined(CxString r, const T& b)
{
    // T picks the overload of +=, so one template serves string, wide, narrow and single-character
    // operands.
    r += b;
    return r;
}

} // namespace

CxString operator+(const CxString& a, const CxString& b)
{
    return joined(CxString(a), b);
}

CxString operator+(const CxString& a, const char16_t* b)
{
    return joined(CxString(a), b);
}

CxString operator+(const char16_t* a, const CxString& b)
{
    return joined(CxString(a), b);
}

CxString operator+(const CxString& a, const char* b)
{
    return joined(CxString(a), b);
}

CxString operator+(const char* a, const CxString& b)
{
    return joined(CxString(a), b);
}

CxString operator+(const CxString& a, char16_t b)
{
    return joined(CxString(a), b);
}

CxString operator+(char16_t a, const CxString& b)
{
    // Starting from an empty string and appending a before b keeps the operands in reading order.
    CxString r;
    r += a;
    r += b;
    return r;
}

CxString operator+(const CxString& a, char b)
{
    return joined(CxString(a), b);
}

CxString operator+(char a, const CxString& b)
{
    CxString r;
    r += a;
    r += b;
    return r;
}

bool operator==(const CxString& a, const CxString& b)
{
    return a.Compare(b) == 0;
}

bool operator==(const CxString& a, const char16_t* b)
{
    return a.Compare(b) == 0;
}

bool operator==(const char16_t* a, const CxString& b)
{
    // Equality is symmetric, so swapping the operands needs no change of test here, unlike in the
    // ordering operators below.
    return b.Compare(a) == 0;
}

bool operator!=(const CxString& a, const CxString& b)
{
    return a.Compare(b) != 0;
}

bool operator!=(const CxString& a, const char16_t* b)
{
    return a.Compare(b) != 0;
}

bool operator!=(const char16_t* a, const CxString& b)
{
    return b.Compare(a) != 0;
}

bool operator<(const CxString& a, const CxString& b)
{
    return a.Compare(b) < 0;
}

bool operator<(const CxString& a, const char16_t* b)
{
    return a.Compare(b) < 0;
}

bool operator<(const char16_t* a, const CxString& b)
{
    // The operands are swapped, so the test is too: for u"a" < b with b holding "b",
    // b.Compare(u"a") is positive and the answer is true.
    return b.Compare(a) > 0;
}

bool operator>(const CxString& a, const CxString& b)
{
    return a.Compare(b) > 0;
}

bool operator>(const CxString& a, const char16_t* b)
{
    return a.Compare(b) > 0;
}

bool operator>(const char16_t* a, const CxString& b)
{
    return b.Compare(a) < 0;
}

bool operator<=(const CxString& a, const CxString& b)
{
    return a.Compare(b) <= 0;
}

bool operator<=(const CxString& a, const char16_t* b)
{
    return a.Compare(b) <= 0;
}

bool operator<=(const char16_t* a, const CxString& b)
{
    // Mirrored like <, but equality must stay included: a <= b becomes b >= a, not b > a.
    return b.Compare(a) >= 0;
}

bool operator>=(const CxString& a, const CxString& b)
{
    return a.Compare(b) >= 0;
}

bool operator>=(const CxString& a, const char16_t* b)
{
    return a.Compare(b) >= 0;
}

bool operator>=(const char16_t* a, const CxString& b)
{
    return b.Compare(a) <= 0;
}
