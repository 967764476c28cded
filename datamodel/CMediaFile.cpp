/*
 * Builds an item's path from its chain of parents, keeps its handle as text and moves its members
 * in and out of packages. Paths are not stored: the item asks its parent, so a renamed folder
 * shows in the next call. The handle text may hold an identifier or a memory address in decimal,
 * and the caller must know which. PackData and UnpackData pair up by key name, and the parent link
 * does not travel.
 */
#include "datamodel/CMediaFile.h"

#include "datamodel/CMediaDir.h"
#include "datamodel/MediaPackage.h"

#include <charconv>
#include <cstdint>
#include <new>
#include <string>

using namespace sundrix::media;

CMediaFile::CMediaFile(DWORD contentType, DWORD permission)
    : m_dwContentType(contentType)
    , m_dwPermission(permission)
{ }

CMediaFile::CMediaFile(const CMediaFile& other) = default;

CMediaFile& CMediaFile::operator=(const CMediaFile& other) = default;

CMediaFile::~CMediaFile() = default;

CxString CMediaFile::GetFullPathNameW(int handset, char16_t separator) const
{
    const CxString& name = handset ? m_szHandsetName : m_szName;
    if (!m_pParent)
        return name;
    CxString path = m_pParent->GetFullPathNameW(handset, u'\\');
    // A parent with an empty path adds no separator. Otherwise parent path "A\B", separator '/'
    // and name "c.jpg" give "A\B/c.jpg".
    if (!path.IsEmpty())
        path += separator;
    path += name;
    return path;
}

CxString CMediaFile::GetPath(int handset) const
{
    const CxString& name = handset ? m_szHandsetName : m_szName;
    const CxString full = GetFullPathNameW(handset, u'\\');
    // Without a folder part there is no separator to cut, and the length below would come out as
    // -1.
    if (full == name)
        return name;
    // For "A\B\c.jpg" this is 9 - 5 - 1 = 3 units, which leaves "A\B".
    return full.Left(full.GetLength() - name.GetLength() - 1);
}

CMediaFile* CMediaFile::Clone() const
{
    try {
        // The copy keeps the same parent pointer, but the parent is not told of it; the caller
        // owns the copy.
        return new CMediaFile(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void CMediaFile::SetHandle(const char16_t* value, int asNumber)
{
    if (!asNumber) {
        m_szID = value;
        return;
    }
    // The whole pointer: a 64-bit address must survive GetMemoryHandle.
    const std::string digits = std::to_string(reinterpret_cast<std::uintptr_t>(value));
    m_szID = digits.c_str();
}

void* CMediaFile::GetMemoryHandle() const
{
    const std::string digits = m_szID.ToUtf8();
    // Stays 0, and the result null, when the text does not start with a digit or the number is too
    // large.
    std::uintptr_t value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return reinterpret_cast<void*>(value);
}

bool CMediaFile::PackData(CxString prefix, CPackageBlk& package, bool) const
{
    bool ok = package.Add(prefix + u"m_dwContentType", m_dwContentType);
    // The Add stands before "&& ok" so that it still runs after an earlier one has failed.
    ok = package.Add(prefix + u"m_szID", static_cast<const char16_t*>(m_szID)) && ok;
    ok = package.Add(prefix + u"m_szName", static_cast<const char16_t*>(m_szName)) && ok;
    ok = package.Add(prefix + u"m_sDescription", static_cast<const char16_t*>(m_sDescription)) && ok;
    ok = package.Add(prefix + u"m_nSize", m_nSize) && ok;
    ok = package.Add(prefix + u"m_dwPermission", m_dwPermission) && ok;
    ok = package.Add(prefix + u"m_szUid", static_cast<const char16_t*>(m_szUid)) && ok;
    ok = package.Add(prefix + u"m_dwHandsetAttr", m_dwHandsetAttr) && ok;
    ok = package.Add(prefix + u"m_szHandsetName", static_cast<const char16_t*>(m_szHandsetName)) && ok;
    ok = package.Add(prefix + u"m_pExtData", m_pExtData) && ok;
    ok = package.Add(prefix + u"m_tCreatedTime", m_tCreatedTime) && ok;
    ok = package.Add(prefix + u"m_tModifyTime", m_tModifyTime) && ok;
    return ok;
}

bool CMediaFile::UnpackData(CxString prefix, CUnpackageBlk& package, bool)
{
    readDword(package, prefix + u"m_dwContentType", m_dwContentType);
    readText(package, prefix + u"m_szID", m_szID);
    readText(package, prefix + u"m_szName", m_szName);
    readText(package, prefix + u"m_sDescription", m_sDescription);
    readInt(package, prefix + u"m_nSize", m_nSize);
    readDword(package, prefix + u"m_dwPermission", m_dwPermission);
    readText(package, prefix + u"m_szUid", m_szUid);
    readDword(package, prefix + u"m_dwHandsetAttr", m_dwHandsetAttr);
    readText(package, prefix + u"m_szHandsetName", m_szHandsetName);
    readDword(package, prefix + u"m_pExtData", m_pExtData);
    readLong(package, prefix + u"m_tCreatedTime", m_tCreatedTime);
    readLong(package, prefix + u"m_tModifyTime", m_tModifyTime);
    return true;
}
