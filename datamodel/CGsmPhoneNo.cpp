/*
 * Stores a number in a fixed, terminated array, cutting longer text at 64 units; normalising is a
 * separate step that the constructor runs on request before it copies the text.
 */
#include "datamodel/CGsmPhoneNo.h"

#include <algorithm>
#include <string_view>

CGsmPhoneNo::CGsmPhoneNo(const char16_t* number, int normalize)
{
    std::fill(std::begin(m_szNumber), std::end(m_szNumber), u'\0');
    if (number && *number)
        assign(normalize ? Normalize(number) : number);
}

CGsmPhoneNo::CGsmPhoneNo(const CGsmPhoneNo& other) = default;

CGsmPhoneNo& CGsmPhoneNo::operator=(const CGsmPhoneNo& other) = default;

CGsmPhoneNo& CGsmPhoneNo::operator=(const char16_t* number)
{
    assign(number);
    return *this;
}

void CGsmPhoneNo::assign(const char16_t* number)
{
    if (!number) {
        Empty();
        return;
    }
    // number may be this object's own array.
    int n = 0;
    // Copying forward lets number point into this array: a unit is read before its slot is
    // overwritten.
    while (n < kMaxLength && number[n]) {
        m_szNumber[n] = number[n];
        ++n;
    }
    m_szNumber[n] = 0;
    m_szNumber[kMaxLength] = 0;
}

bool CGsmPhoneNo::operator==(const CGsmPhoneNo& other) const
{
    return std::u16string_view(m_szNumber) == std::u16string_view(other.m_szNumber);
}

const char16_t* CGsmPhoneNo::Normalize(const char16_t* text)
{
    static char16_t s_buffer[kMaxLength + 1];
    int n = 0;
    // The limit counts kept characters, not those read: "+49 (30) 12-34" becomes "+49301234". Null
    // text gives an empty result.
    for (; text && *text && n < kMaxLength; ++text) {
        if ((*text >= u'0' && *text <= u'9') || *text == u'+')
            s_buffer[n++] = *text;
    }
    s_buffer[n] = 0;
    return s_buffer;
}
