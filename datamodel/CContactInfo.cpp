/*
 * Stores one contact field as a type, two heap texts and two numbers, and converts it to and from
 * a flat image and package items. Set is the common path: the value constructor, copy assignment,
 * ReadFrom and UnpackData go through it, so cutting and phone filtering apply to each of them. Set
 * clears the flags, so callers that carry flags store them afterwards. Moves bypass Set and take
 * over the text pointers.
 */
#include "datamodel/CContactInfo.h"

#include "compat/win/TextCodec.h"
#include "datamodel/Checksums.h"
#include "datamodel/PhoneChars.h"
#include "datamodel/RawImage.h"
#include "datamodel/RecordItems.h"

#include <algorithm>
#include <new>
#include <string_view>

namespace {

constexpr DWORD kFieldVersion = 0x1121;
constexpr DWORD kOldFieldVersion = 0x1120;

// A heap copy of at most n units of text; null when memory runs out.
std::unique_ptr<char16_t[]> copyText(const char16_t* text, std::size_t n)
{
    // The extra unit holds the closing 0. The nothrow form turns exhausted memory into a null the
    // setters can report.
    std::unique_ptr<char16_t[]> copy(new (std::nothrow) char16_t[n + 1]);
    if (!copy)
        return nullptr;
    std::copy(text, text + n, copy.get());
    copy[n] = 0;
    return copy;
}

std::size_t cutLength(const char16_t* text)
{
    // The limit counts UTF-16 units: a text of 1500 units keeps its first 1001.
    return std::min<std::size_t>(compat::utf16Length(text), CContactInfo::kMaxText);
}

} // namespace

// The type has no initializer in the class, so it must get its value here.
CContactInfo::CContactInfo()
    : m_nType(cinfo::kMobile)
{ }

CContactInfo::CContactInfo(const CContactInfo& other)
    : CContactInfo()
{
    *this = other;
}

CContactInfo::CContactInfo(CContactInfo&& other) noexcept
    : m_nType(other.m_nType)
    , m_dwDataId(other.m_dwDataId)
    , m_dwFlags(other.m_dwFlags)
    , m_pszInfo(std::move(other.m_pszInfo))
    , m_pszLabel(std::move(other.m_pszLabel))
{
    // The texts are already gone; this resets type, id and flags, so the source ends as a plain
    // empty field.
    other.Empty();
}

CContactInfo::CContactInfo(CINFO_TYPE type, const char16_t* value, const char16_t* label, DWORD dataId)
    : CContactInfo()
{
    Set(type, value, label, dataId);
}

CContactInfo::~CContactInfo()
{
    Empty();
}

int CContactInfo::Empty()
{
    m_pszInfo.reset();
    m_pszLabel.reset();
    m_nType = cinfo::kMobile;
    m_dwDataId = 0;
    m_dwFlags = 0;
    return 1;
}

// Neither text may point into this field's own storage, since Empty frees that before the new
// texts are copied.
int CContactInfo::Set(CINFO_TYPE type, const char16_t* value, const char16_t* label, DWORD dataId)
{
    Empty();
    m_dwDataId = dataId;
    // The type must be stored before the value, because SetInfoString picks filtering or plain
    // copying by the current type.
    m_nType = type;
    SetInfoString(value);
    SetLabel(label);
    return 1;
}

int CContactInfo::SetInfoString(const char16_t* value)
{
    // A null value becomes an allocated empty text, so GetInfoAddr is non-null after a successful
    // call.
    if (!value)
        value = u"";
    std::unique_ptr<char16_t[]> copy;
    if (IsPhoneType()) {
        // Filtered straight into the field's own text: never longer than the value.
        copy.reset(new (std::nothrow) char16_t[cutLength(value) + 1]);
        // The limit passed is the general one, not the buffer's size: a 5-unit value gets a buffer
        // of 6 units but a limit of 1002. It fits only because filtering never lengthens the text.
        if (copy)
            sundrix::phone::filterInto(value, nullptr, kMaxText + 1, copy.get());
    } else {
        copy = copyText(value, cutLength(value));
    }
    if (!copy)
        return 0;
    // The old text is replaced only once the new one exists, so a failed allocation leaves the
    // field's value as it was.
    m_pszInfo = std::move(copy);
    return 1;
}

int CContactInfo::SetLabel(const char16_t* label)
{
    // Most fields have no label: the empty one takes no memory.
    if (!label || !*label) {
        m_pszLabel.reset();
        return 1;
    }
    auto copy = copyText(label, cutLength(label));
    if (!copy)
        return 0;
    m_pszLabel = std::move(copy);
    return 1;
}

// Hashes type, value and label written twice in a row: type 0x10, value 123 and label Home give
// "10,123,Home,10,123,Home,". Data id and flags stay out, as in operator==, so equal fields have
// equal checksums.
DWORD CContactInfo::GetCheckSum() const
{
    CxString once;
    once.Format(u"%X,%s,%s,", unsigned(m_nType), GetInfoString(), GetLabelName());
    return ComputeTextCRC32(once + once);
}

CContactInfo& CContactInfo::operator=(const CContactInfo& other)
{
    if (this != &other) {
        Set(other.m_nType, other.m_pszInfo.get(), other.m_pszLabel.get(), other.m_dwDataId);
        m_dwFlags = other.m_dwFlags;
    }
    return *this;
}

CContactInfo& CContactInfo::operator=(CContactInfo&& other) noexcept
{
    // Without this test a self-move would end in Empty and wipe the field.
    if (this != &other) {
        m_nType = other.m_nType;
        m_dwDataId = other.m_dwDataId;
        m_dwFlags = other.m_dwFlags;
        m_pszInfo = std::move(other.m_pszInfo);
        m_pszLabel = std::move(other.m_pszLabel);
        other.Empty();
    }
    return *this;
}

bool CContactInfo::operator==(const CContactInfo& other) const
{
    // The getters turn null texts into empty ones, so a field without a value equals one whose
    // value is empty.
    return m_nType == other.m_nType && std::u16string_view(GetInfoString()) == other.GetInfoString()
        && std::u16string_view(GetLabelName()) == other.GetLabelName();
}

int CContactInfo::WriteTo(void* destination) const
{
    sundrix::raw::Writer out(destination);
    out.u32(kFieldVersion);
    out.u32(m_nType);
    out.text(GetLabelName());
    out.text(GetInfoString());
    out.u32(m_dwDataId);
    out.u32(m_dwFlags);
    return int(out.size());
}

// Everything is read into locals first, and the field changes only after the last check has
// passed.
int CContactInfo::ReadFrom(const void* source, DWORD size)
{
    if (!source)
        return -1;
    sundrix::raw::Reader in(source, size);
    DWORD version = 0;
    DWORD type = 0;
    DWORD length = 0;
    DWORD dataId = 0;
    DWORD flags = 0;
    std::u16string label;
    std::u16string value;
    // The stored lengths are skipped: the texts end at their 0 units.
    if (!in.u32(version) || (version != kFieldVersion && version != kOldFieldVersion))
        return -1;
    if (!in.u32(type) || !in.u32(length) || !in.text(label) || !in.u32(length) || !in.text(value))
        return -1;
    // Images of the old version skip this read, so their data id and flags stay 0.
    if (version == kFieldVersion && (!in.u32(dataId) || !in.u32(flags)))
        return -1;
    Set(type, value.c_str(), label.c_str(), dataId);
    m_dwFlags = flags;
    return int(in.offset());
}

// The prefix goes before each item name, so fields packed with different prefixes can share one
// package. UnpackData must be given the same prefix.
void CContactInfo::PackData(const CxString& prefix, CPackageBlk& package) const
{
    using namespace sundrix::items;
    addNumber(package, prefix + u"CINFO_VERSION", kFieldVersion);
    addNumber(package, prefix + u"CINFO_TYPE", m_nType);
    addNumber(package, prefix + u"CINFO_DID", m_dwDataId);
    addNumber(package, prefix + u"CINFO_FLAGS", m_dwFlags);
    addText(package, prefix + u"CINFO_LABEL", GetLabelName());
    addText(package, prefix + u"CINFO_INFO", GetInfoString());
}

void CContactInfo::UnpackData(const CxString& prefix, CUnpackageBlk& package)
{
    using namespace sundrix::items;
    // A field without its type item (writers always write it) becomes a
    // field of the empty field's type rather than keeping a stale one.
    DWORD type = cinfo::kMobile;
    DWORD dataId = 0;
    DWORD flags = 0;
    CxString label;
    CxString value;
    readNumber(package, prefix + u"CINFO_TYPE", type);
    readNumber(package, prefix + u"CINFO_DID", dataId);
    readNumber(package, prefix + u"CINFO_FLAGS", flags);
    readText(package, prefix + u"CINFO_LABEL", label);
    readText(package, prefix + u"CINFO_INFO", value);
    Set(type, value, label, dataId);
    m_dwFlags = flags;
}
