/*
 * Keeps a sound either as a number or as an iMelody text, and moves it to and from EMS elements,
 * packages and archives. m_nSoundIdx tells the two apart: -1 means the melody is in the raw data,
 * and another value is the number of a predefined sound. The typed SetData overloads switch
 * between the forms, setting kind, number and data together. _IeDecoder and Encoder both run a
 * melody through IsValidIMelodyFormat, so only text with the expected frame is taken from or put
 * into an element.
 */
#include "datamodel/CSmSound.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr int kMaxDecodedMelody = 128;

int lengthUpToNul(const char16_t* text, int max)
{
    int n = 0;
    while (n < max && text[n])
        ++n;
    return n;
}

} // namespace

CSmSound::CSmSound(int index)
    : CSmMedia(index == -1 ? SMOBJ_USER_SOUND : SMOBJ_PREDEF_SOUND)
    , m_nSoundIdx(index)
{
    m_nUsePos = 1;
}

CSmMedia* CSmSound::Clone() const
{
    return new (std::nothrow) CSmSound(*this);
}

const char16_t* CSmSound::GetMelody() const
{
    // Without data this is a string literal, so callers get a terminated text and never null. The
    // pointer from GetData must therefore not be written through.
    return m_pvRawData ? static_cast<const char16_t*>(m_pvRawData) : u"";
}

void* CSmSound::GetData() const
{
    return const_cast<char16_t*>(GetMelody());
}

bool CSmSound::GetData(int* index) const
{
    if (!IsPredefSound())
        return false;
    if (index)
        *index = m_nSoundIdx;
    return true;
}

int CSmSound::GetLength() const
{
    if (IsPredefSound() || !m_pvRawData)
        return 0;
    // Counts UTF-16 units without the NUL, unlike the base class, which reports bytes. The raw
    // length bounds the scan.
    return lengthUpToNul(GetMelody(), m_nRawLength / 2);
}

bool CSmSound::SetData(const void* bytes, int length)
{
    if (length < 0 || (!bytes && length > 0))
        return false;
    // An odd last byte is dropped: 5 bytes give 2 units. Working on a copy also lets bytes be
    // unaligned. Kind and number stay as they are here, and UnpackData restores them separately.
    std::u16string text(static_cast<std::size_t>(length / 2), u'\0');
    if (length >= 2)
        std::memcpy(text.data(), bytes, text.size() * 2);
    text.resize(static_cast<std::size_t>(lengthUpToNul(text.c_str(), static_cast<int>(text.size()))));
    return CSmMedia::SetData(text.c_str(), static_cast<int>(text.size()) * 2 + 2);
}

bool CSmSound::SetData(const char16_t* melody)
{
    if (!melody)
        melody = u"";
    // Copied first because melody may point into the block that SetData is about to resize. Kind
    // and number change only once the text is stored.
    const std::u16string copy(melody);
    if (!CSmMedia::SetData(copy.c_str(), static_cast<int>(copy.size()) * 2 + 2))
        return false;
    m_eType = SMOBJ_USER_SOUND;
    m_nSoundIdx = -1;
    return true;
}

bool CSmSound::SetData(int index)
{
    CSmMedia::SetData(nullptr, 0);
    m_eType = SMOBJ_PREDEF_SOUND;
    m_nSoundIdx = index;
    return true;
}

bool CSmSound::IsValidIMelodyFormat(const char16_t* text)
{
    if (!text || !*text)
        return false;
    // Upper-cased so that the match ignores ASCII case. The text must start with the BEGIN line
    // including its CR LF, and MELODY: and END:IMELODY must follow in that order. The header
    // fields and notes between them are not checked.
    std::u16string upper(text);
    for (auto& ch : upper) {
        if (ch >= u'a' && ch <= u'z')
            ch = static_cast<char16_t>(ch - u'a' + u'A');
    }
    const std::u16string begin = u"BEGIN:IMELODY\r\n";
    if (upper.compare(0, begin.size(), begin) != 0)
        return false;
    const auto melody = upper.find(u"MELODY:", begin.size());
    if (melody == std::u16string::npos)
        return false;
    return upper.find(u"END:IMELODY", melody + 7) != std::u16string::npos;
}

int CSmSound::EstimateEncodeSize(bool inBytes, ME_SMS_ENCODE) const
{
    // The three extra bytes are identifier, length and position, so a melody of 40 characters
    // takes 43 bytes or 344 bits.
    const int bytes = IsPredefSound() ? 4 : GetLength() + 3;
    return inBytes ? bytes : 8 * bytes;
}

int CSmSound::Encoder(ME_SMS_ENCODE, unsigned char*& out, int& room) const
{
    if (IsPredefSound()) {
        if (room < 4)
            return 0;
        *out++ = 0x0B;
        *out++ = 0x02;
        *out++ = static_cast<unsigned char>(m_nBeginPos);
        *out++ = static_cast<unsigned char>(m_nSoundIdx % 10);
        room -= 4;
        return 4;
    }
    const char16_t* melody = GetMelody();
    const int length = GetLength();
    // The element's length byte must hold length + 1.
    if (!IsValidIMelodyFormat(melody) || room < length + 3 || length + 1 > 0xFF)
        return 0;
    *out++ = 0x0C;
    *out++ = static_cast<unsigned char>(length + 1);
    *out++ = static_cast<unsigned char>(m_nBeginPos);
    for (int i = 0; i < length; ++i)
        *out++ = static_cast<unsigned char>(melody[i]); // iMelody is ASCII text
    room -= length + 3;
    return length + 3;
}

bool CSmSound::PackData(CxString prefix, CPackageBlk& package) const
{
    bool ok = CSmMedia::PackData(prefix, package);
    return package.Add(sundrix::packageKey(prefix, u".m_nSoundIdx"), m_nSoundIdx) && ok;
}

bool CSmSound::UnpackData(CxString prefix, CUnpackageBlk& package)
{
    CSmMedia::UnpackData(prefix, package);
    sundrix::readPackageInt(package, sundrix::packageKey(prefix, u".m_nSoundIdx"), m_nSoundIdx);
    // Kind and number must agree, whatever the package says.
    m_eType = m_nSoundIdx == -1 ? SMOBJ_USER_SOUND : SMOBJ_PREDEF_SOUND;
    return true;
}

CSmSound* CSmSound::_IeDecoder(const unsigned char*& cursor)
{
    if (cursor[0] == 0x0B) {
        // The bytes 0B 02 05 03 give predefined sound 3 at position 5 and move cursor by 4.
        if (cursor[1] != 2)
            return nullptr;
        auto* sound = new (std::nothrow) CSmSound(cursor[3]);
        if (!sound)
            return nullptr;
        sound->m_nBeginPos = cursor[2];
        cursor += 4;
        return sound;
    }
    if (cursor[0] != 0x0C || cursor[1] < 1)
        return nullptr; // a length byte of 0 leaves no room even for the position
    const int length = cursor[1];
    // At most 128 characters are kept. A longer melody whose END:IMELODY lies past that point
    // fails the format check and gives null.
    const int chars = std::min(length - 1, kMaxDecodedMelody);
    std::u16string melody;
    for (int i = 0; i < chars; ++i)
        melody += static_cast<char16_t>(cursor[3 + i]);
    if (!IsValidIMelodyFormat(melody.c_str()))
        return nullptr;
    auto* sound = new (std::nothrow) CSmSound(-1);
    if (!sound || !sound->SetData(melody.c_str())) {
        delete sound;
        return nullptr;
    }
    sound->m_nBeginPos = cursor[2];
    // Advances by the stated length and not by the characters kept, so cursor lands on the next
    // element. On the null returns it has not moved.
    cursor += length + 2;
    return sound;
}

bool CSmSound::Load(CArchive& ar)
{
    int index = 0;
    if (!loadPositionAnd(ar, index))
        return false;
    // The number doubles as the marker for what follows: Save writes a text only after -1. If
    // reading that text fails, the object has already been reset and given the new position.
    if (index != -1)
        return SetData(index);
    std::u16string melody;
    return sundrix::loadArchiveText(ar, melody) && SetData(melody.c_str());
}

bool CSmSound::Save(CArchive& ar) const
{
    saveHead(ar);
    ar << m_nSoundIdx;
    if (m_nSoundIdx == -1)
        sundrix::saveArchiveText(ar, GetMelody());
    return true;
}
