/*
 * Stores message text as NUL-terminated UTF-16 and turns it into packed GSM 7-bit or big-endian
 * UCS-2 user data. Changes of text go through SetData, which also sets the used positions to the
 * text length, except Remove, which edits the block in place. ChooseEncoding picks the encoding,
 * EstimateEncodeSize measures the text under it, and Separate cuts a piece of limited size off the
 * front. Encoder writes as much as fits and does not alter the text.
 */
#include "datamodel/CSmText.h"

#include "compat/glyphcode/Gsm7Bit.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr int kMaxRoom = 140;
constexpr int kMaxSeptets = 2048;

bool isHighSurrogate(char16_t u)
{
    // A character outside the basic plane takes two units, high then low: U+1F600 is D83D DE00.
    // Encoder and Separate use these tests when choosing where to cut.
    return u >= 0xD800 && u <= 0xDBFF;
}

bool isLowSurrogate(char16_t u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Units of text up to its NUL within at most max units.
int boundedLength(const char16_t* text, int max)
{
    int n = 0;
    while (n < max && text[n])
        ++n;
    return n;
}

} // namespace

CSmText::CSmText(const char16_t* text)
    : CSmMedia(SMOBJ_TEXT)
{
    // Null is stored as empty text, so the block then holds just the NUL.
    SetData(text);
}

CSmText::CSmText(const CSmText& other) = default;

CSmText& CSmText::operator=(const CSmText& other)
{
    // Takes over the text only. Position and anchor of this object stay, whereas the copy
    // constructor copies them too.
    if (this != &other)
        SetData(other.GetText());
    return *this;
}

CSmText& CSmText::operator=(const char16_t* text)
{
    SetData(text);
    return *this;
}

CSmMedia* CSmText::Clone() const
{
    return new (std::nothrow) CSmText(*this);
}

const char16_t* CSmText::GetText() const
{
    return m_pvRawData ? static_cast<const char16_t*>(m_pvRawData) : u"";
}

void* CSmText::GetData() const
{
    return const_cast<char16_t*>(GetText());
}

int CSmText::GetLength() const
{
    return m_pvRawData ? boundedLength(GetText(), m_nRawLength / 2) : 0;
}

bool CSmText::SetData(const void* bytes, int length)
{
    if (length < 0 || (!bytes && length > 0))
        return false;
    std::u16string text(static_cast<std::size_t>(length / 2), u'\0');
    if (length >= 2)
        std::memcpy(text.data(), bytes, text.size() * 2);
    text.resize(static_cast<std::size_t>(boundedLength(text.c_str(), static_cast<int>(text.size()))));
    return SetData(text.c_str());
}

bool CSmText::SetData(const char16_t* text)
{
    if (!text)
        text = u"";
    int n = 0;
    while (text[n])
        ++n;
    // Copy first: text may point into the current block.
    const std::u16string copy(text, static_cast<std::size_t>(n));
    // The stored size includes the NUL: "abc" takes 8 bytes and sets the used positions to 3. On
    // failure the old text and its count remain together.
    if (!CSmMedia::SetData(copy.c_str(), 2 * n + 2))
        return false;
    m_nUsePos = n;
    return true;
}

ME_SMS_ENCODE CSmText::ChooseEncoding(const char16_t* text)
{
    return IsGsm7BitAlphabet(text) ? SMS_ENCODE_7BIT : SMS_ENCODE_UCS2;
}

int CSmText::EstimateEncodeSize(bool inBytes, ME_SMS_ENCODE encoding) const
{
    if (encoding == SMS_ENCODE_AUTO)
        encoding = ChooseEncoding(GetText());
    if (encoding == SMS_ENCODE_7BIT) {
        const int septets = Gsm7BitAlphabetLength(GetText());
        // Rounds up to whole bytes: 10 septets are 70 bits, and (70 + 7) / 8 gives 9. Septets are
        // counted rather than characters, because an extension character needs two.
        return inBytes ? (7 * septets + 7) / 8 : 7 * septets;
    }
    return inBytes ? 2 * GetLength() : 16 * GetLength();
}

int CSmText::Encoder(ME_SMS_ENCODE encoding, unsigned char*& out, int& room) const
{
    if (room <= 0)
        return 0;
    // This lowers the caller's room as well, so a value above 140 does not come back even when
    // nothing is written.
    room = std::min(room, kMaxRoom);
    const char16_t* text = GetText();
    if (encoding == SMS_ENCODE_7BIT) {
        const int capacity = room * 8 / 7;
        // The fill bits put the first septet on a septet boundary behind a
        // header of 140 - room octets.
        const int fill = (room * 8) % 7;
        unsigned char septets[kMaxSeptets];
        // Never more than fits, and an extension character is never cut
        // from its escape at the end of the room.
        const int n = EncodeGsm7BitChars(text, septets, std::min(capacity, kMaxSeptets));
        if (n <= 0)
            return 0;
        const int bytes = PackGsm7BitSeptets(septets, n, fill, out, room);
        if (bytes < 0)
            return 0;
        out += bytes;
        room -= bytes;
        // The result is in septets here but in bytes for UCS-2, while out and room move by bytes
        // in both cases.
        return n;
    }
    if (encoding == SMS_ENCODE_UCS2) {
        // Measured in UTF-16 units, not in bytes of the 8-bit form, so a
        // segment carries as many characters as its room holds.
        int units = std::min(GetLength(), room / 2);
        if (units > 0 && units < GetLength() && isHighSurrogate(text[units - 1]) && isLowSurrogate(text[units]))
            --units; // keep a surrogate pair together
        for (int i = 0; i < units; ++i) {
            *out++ = static_cast<unsigned char>(text[i] >> 8);
            *out++ = static_cast<unsigned char>(text[i] & 0xFF);
        }
        room -= 2 * units;
        return 2 * units;
    }
    // Other encodings, SMS_ENCODE_AUTO included, are not resolved here, so the caller must pick
    // one first, for example with ChooseEncoding.
    return -1;
}

CSmText CSmText::operator+(const CSmText& other) const
{
    std::u16string joined(GetText());
    joined += other.GetText();
    return CSmText(joined.c_str());
}

CSmText& CSmText::operator+=(const CSmText& other)
{
    // Joined in a separate string, so adding an object to itself works.
    std::u16string joined(GetText());
    joined += other.GetText();
    SetData(joined.c_str());
    return *this;
}

int CSmText::Remove(char16_t ch)
{
    // NUL is refused because it ends the text and is not part of it.
    if (!m_pvRawData || ch == 0)
        return 0;
    auto* text = static_cast<char16_t*>(m_pvRawData);
    const int length = GetLength();
    int kept = 0;
    for (int i = 0; i < length; ++i) {
        if (text[i] != ch)
            text[kept++] = text[i];
    }
    // The block keeps its size, and GetLength finds the new end through this NUL. Removing '-'
    // from "a-b-c" keeps 3 units and returns 2.
    text[kept] = 0;
    return length - kept;
}

CSmText* CSmText::Separate(int bits, ME_SMS_ENCODE encoding)
{
    // The caller owns the returned front part, and this object keeps the rest. A limit too small
    // for one septet or unit returns an empty text and cuts nothing, so a loop of calls would not
    // advance.
    if (!m_pvRawData)
        return nullptr;
    const std::u16string text(GetText());
    const int length = static_cast<int>(text.size());
    int head = 0;
    if (encoding == SMS_ENCODE_7BIT) {
        const int capacity = bits / 7;
        if (capacity <= 0)
            return new (std::nothrow) CSmText();
        if (Gsm7BitAlphabetLength(text.c_str()) <= capacity) {
            head = length;
        } else {
            head = length;
            int budget = capacity;
            for (int i = 0; i < length; ++i) {
                unsigned short code = 0;
                UCS2ToGsm7Bit(text[static_cast<std::size_t>(i)], &code);
                const int cost = code > 0xFF ? 2 : 1;
                if (budget - cost < 0) {
                    // The character that does not fit starts the rest: with 21 bits the budget is
                    // 3, and costs of 1, 1 and 2 give a head of 2. At least one character is
                    // taken, even over budget, so that the remaining text gets shorter.
                    head = std::max(i, 1);
                    break;
                }
                budget -= cost;
                if (budget == 0) {
                    head = i + 1;
                    break;
                }
            }
        }
    } else {
        const int capacity = bits / 16;
        if (capacity <= 0)
            return new (std::nothrow) CSmText();
        // 1120 bits hold 70 units, or 69 when the 70th is a high surrogate.
        head = std::min(length, capacity);
        if (head > 1 && head < length && isHighSurrogate(text[static_cast<std::size_t>(head) - 1]))
            --head; // keep a surrogate pair together
    }
    auto* first = new (std::nothrow) CSmText(text.substr(0, static_cast<std::size_t>(head)).c_str());
    if (!first)
        return nullptr;
    // If the rest cannot be stored, this object still has the whole text, so dropping the front
    // part loses nothing.
    if (!SetData(text.substr(static_cast<std::size_t>(head)).c_str())) {
        delete first;
        return nullptr;
    }
    return first;
}
