// A phone number of a short message: at most 64 UTF-16 units in a fixed
// array of 65, always terminated. A plain value; Normalize's result buffer
// is shared, so normalising runs on one thread at a time.
#pragma once

#include "sundrix_export.h"

class SUNDRIX_EXPORT CGsmPhoneNo
{
public:
    static constexpr int kMaxLength = 64;

    // With normalize set, the text first goes through Normalize.
    CGsmPhoneNo(const char16_t* number = u"", int normalize = 0);
    CGsmPhoneNo(const CGsmPhoneNo& other);
    CGsmPhoneNo& operator=(const CGsmPhoneNo& other);
    // Copies up to 64 units, without normalising; null empties.
    CGsmPhoneNo& operator=(const char16_t* number);

    bool operator==(const CGsmPhoneNo& other) const;
    operator const char16_t*() const { return m_szNumber; }
    operator char16_t*() { return m_szNumber; }
    bool IsEmpty() const { return m_szNumber[0] == 0; }
    void Empty() { m_szNumber[0] = 0; }

    // Keeps '0'-'9' and '+' in order, at most 64 of them. The result lives
    // in one buffer for all callers, valid until the next call.
    static const char16_t* Normalize(const char16_t* text);

private:
    void assign(const char16_t* number);

    char16_t m_szNumber[kMaxLength + 1];
};
