/*
 * Holds the storage, packing and archiving that message objects inherit, plus the key, integer and
 * text helpers those steps use. The data sits in one malloc-family block that SetData resizes and
 * the destructor frees. PackData and UnpackData go through named keys, with absent keys leaving
 * the current values in place. Archive records go through saveHead and loadPositionAnd, which
 * frame what a derived Save and Load add. Calls to Reset and SetData from UnpackData are virtual,
 * so a derived kind's own rules apply while it is being restored.
 */
#include "datamodel/CSmMedia.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>

CSmMedia::CSmMedia(ESmObjType type)
    : m_eType(type)
{ }

CSmMedia::CSmMedia(const CSmMedia& other)
    : m_eType(other.m_eType)
    , m_nBeginPos(other.m_nBeginPos)
    , m_nUsePos(other.m_nUsePos)
    , m_nUserAnchor(other.m_nUserAnchor)
{
    // The members start as null and zero, so this allocates a separate block and the two objects
    // never share one. If the allocation fails, the copy has its kind and positions but no data.
    CSmMedia::SetData(other.m_pvRawData, other.m_nRawLength);
}

CSmMedia& CSmMedia::operator=(const CSmMedia& other)
{
    if (this != &other) {
        m_eType = other.m_eType;
        m_nBeginPos = other.m_nBeginPos;
        m_nUsePos = other.m_nUsePos;
        m_nUserAnchor = other.m_nUserAnchor;
        // SetData keeps the old block when it fails, which would leave the former bytes under the
        // newly assigned kind. Reset drops them, and sets the position back to 0 as well.
        if (!CSmMedia::SetData(other.m_pvRawData, other.m_nRawLength))
            CSmMedia::Reset();
    }
    return *this;
}

CSmMedia::~CSmMedia()
{
    std::free(m_pvRawData);
}

void CSmMedia::Reset()
{
    std::free(m_pvRawData);
    m_pvRawData = nullptr;
    m_nRawLength = 0;
    m_nBeginPos = 0;
}

bool CSmMedia::SetData(const void* bytes, int length)
{
    if (length < 0 || (!bytes && length > 0))
        return false;
    if (length == 0) {
        std::free(m_pvRawData);
        m_pvRawData = nullptr;
        m_nRawLength = 0;
        return true;
    }
    // The result goes into a local first: when realloc fails the old block is still valid and
    // owned, so m_pvRawData and m_nRawLength must stay as they are.
    void* block = std::realloc(m_pvRawData, static_cast<std::size_t>(length));
    if (!block)
        return false;
    // bytes may point into the old block, which realloc may have moved.
    if (bytes == m_pvRawData)
        bytes = block;
    std::memmove(block, bytes, static_cast<std::size_t>(length));
    m_pvRawData = block;
    m_nRawLength = length;
    return true;
}

bool CSmMedia::PackData(CxString prefix, CPackageBlk& package) const
{
    using sundrix::packageKey;
    bool ok = package.Add(packageKey(prefix, u".m_eType"), static_cast<int>(m_eType));
    // Add stands to the left of && so that it runs even after an earlier failure. One failed field
    // makes the result false but does not stop the later ones from being stored.
    ok = package.Add(packageKey(prefix, u".m_nBeginPos"), m_nBeginPos) && ok;
    ok = package.Add(packageKey(prefix, u".m_nUsePos"), m_nUsePos) && ok;
    if (packsRawData() && m_pvRawData && m_nRawLength > 0)
        ok = package.Add(packageKey(prefix, u".m_pvRawData"), m_pvRawData, static_cast<DWORD>(m_nRawLength)) && ok;
    ok = package.Add(packageKey(prefix, u".m_nUserAnchor"), m_nUserAnchor) && ok;
    return ok;
}

bool CSmMedia::UnpackData(CxString prefix, CUnpackageBlk& package)
{
    using sundrix::packageKey;
    using sundrix::readPackageInt;
    // Clears the data and position so that a package lacking those keys cannot leave the previous
    // ones behind. The used positions and anchor survive unless their keys are present.
    Reset();
    int value = 0;
    // A kind this object cannot be is ignored, so a lying package cannot
    // make a text pass for a picture.
    if (readPackageInt(package, packageKey(prefix, u".m_eType"), value) && acceptsType(static_cast<ESmObjType>(value)))
        m_eType = static_cast<ESmObjType>(value);
    // Raw data first: a kind's SetData may derive members that the keys
    // below then set as stored.
    if (packsRawData()) {
        void* data = nullptr;
        DWORD length = 0;
        if (package.GetData(packageKey(prefix, u".m_pvRawData"), data, length) && length > 0 && length <= 0x7FFFFFFF)
            SetData(data, static_cast<int>(length));
    }
    readPackageInt(package, packageKey(prefix, u".m_nBeginPos"), m_nBeginPos);
    readPackageInt(package, packageKey(prefix, u".m_nUsePos"), m_nUsePos);
    readPackageInt(package, packageKey(prefix, u".m_nUserAnchor"), m_nUserAnchor);
    return true;
}

void CSmMedia::saveHead(CArchive& ar) const
{
    ar << static_cast<BYTE>(m_eType) << m_nBeginPos;
}

bool CSmMedia::loadPositionAnd(CArchive& ar, int& value)
{
    // Both values are read before anything changes, so an archive that ends here leaves the object
    // as it was.
    int position = 0;
    ar >> position >> value;
    if (ar.Failed())
        return false;
    Reset();
    SetPosition(position);
    return true;
}

namespace sundrix {

CxString packageKey(const CxString& prefix, const char16_t* suffix)
{
    return prefix + suffix;
}

CxString packageIndexKey(const CxString& prefix, int index)
{
    const std::string digits = std::to_string(index);
    std::u16string key = u"[";
    key.append(digits.begin(), digits.end());
    key += u']';
    return prefix + key.c_str();
}

bool readPackageInt(CUnpackageBlk& package, const CxString& key, int& value)
{
    void* data = nullptr;
    DWORD length = 0;
    // On failure value is not written, which lets UnpackData pass a member directly and keep its
    // current content. Bytes 01 02 00 00 give 1 + 2 * 256 = 513, and bytes after the fourth are
    // ignored.
    if (!package.GetData(key, data, length) || length < 4)
        return false;
    const auto* b = static_cast<const unsigned char*>(data);
    value = static_cast<int>(static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8)
        | (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
    return true;
}

bool readPackageByte(CUnpackageBlk& package, const CxString& key, unsigned char& value)
{
    void* data = nullptr;
    DWORD length = 0;
    if (!package.GetData(key, data, length) || length < 1)
        return false;
    value = *static_cast<const unsigned char*>(data);
    return true;
}

void saveArchiveText(CArchive& ar, const char16_t* text)
{
    const std::u16string_view units = text ? std::u16string_view(text) : std::u16string_view();
    // The count includes the closing NUL: "ab" writes 3, then three units. Null text is written
    // like empty text, as count 1 and a lone NUL.
    ar << static_cast<int>(units.size() + 1);
    if (std::endian::native == std::endian::little && units.size() <= 0x7FFFFFFFu) {
        ar.Write(units.data(), static_cast<UINT>(units.size() * 2));
        ar << char16_t(0);
        return;
    }
    // Little-endian units, a slice at a time rather than a call per unit.
    BYTE slice[512];
    std::size_t i = 0;
    while (i < units.size()) {
        std::size_t k = 0;
        for (; k + 2 <= sizeof slice && i < units.size(); ++i, k += 2) {
            slice[k] = static_cast<BYTE>(units[i]);
            slice[k + 1] = static_cast<BYTE>(units[i] >> 8);
        }
        ar.Write(slice, static_cast<UINT>(k));
    }
    ar << char16_t(0);
}

bool loadArchiveText(CArchive& ar, std::u16string& text)
{
    text.clear();
    int count = 0;
    ar >> count;
    if (ar.Failed() || count < 0)
        return false;
    // Slices, so a lying count costs no more than the data really there.
    constexpr int kSlice = 4096;
    unsigned char slice[2 * kSlice];
    bool ended = false;
    while (count > 0) {
        // A count of 5000 is read as 4096 and then 904 units.
        const int n = count < kSlice ? count : kSlice;
        if (!ar.ReadExact(slice, static_cast<UINT>(2 * n))) {
            text.clear();
            return false;
        }
        // After the NUL the remaining units are still read, just not kept, so the archive ends up
        // at the start of the next record.
        for (int i = 0; i < n && !ended; ++i) {
            const auto u = static_cast<char16_t>(slice[2 * i] | (slice[2 * i + 1] << 8));
            if (u == 0)
                ended = true;
            else
                text.push_back(u);
        }
        count -= n;
    }
    return true;
}

} // namespace sundrix
