/*
 * Keeps a record's handle as text, with a flag that tells whether the text is an object address
 * written in hexadecimal. SetHandle sets text and flag together, GetSelfHandle turns the text back
 * into a pointer, and packing carries the text alone.
 */
#include "datamodel/CHandleable.h"

#include "datamodel/RecordItems.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace Pim {

CHandleable::CHandleable() = default;

CHandleable::~CHandleable() = default;

CHandleable::CHandleable(const CHandleable& other)
    : m_sHandle(other.m_sHandle)
{ }

CHandleable& CHandleable::operator=(const CHandleable& other)
{
    if (this != &other) {
        m_sHandle = other.m_sHandle;
        m_bSelfHandle = other.m_bSelfHandle;
    }
    return *this;
}

void CHandleable::SetHandle(const char16_t* handle)
{
    m_bSelfHandle = 0;
    m_sHandle = handle ? handle : u"";
}

void CHandleable::SetHandle(const void* p, int self)
{
    if (self) {
        m_bSelfHandle = 1;
        // The whole address: pointers are 64-bit here.
        m_sHandle.Format(u"0x%llX", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
    } else {
        m_bSelfHandle = 0;
        m_sHandle = p ? static_cast<const char16_t*>(p) : u"";
    }
}

void* CHandleable::GetSelfHandle() const
{
    // Without this check a plain handle such as "12" would be read as address 12.
    if (!m_bSelfHandle)
        return nullptr;
    // wcstoul with base 0: a leading 0x means hexadecimal, a leading 0 octal.
    const std::string text = m_sHandle.ToUtf8();
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 0);
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(value));
}

void CHandleable::assignHandleFrom(const CHandleable& other)
{
    // The target's own flag decides, not the source's. Copying the text into a self handle would
    // make it name the source object, so it is rebuilt from this address.
    if (m_bSelfHandle) {
        SetSelfHandle();
    } else {
        m_sHandle = other.m_sHandle;
        m_bSelfHandle = 0;
    }
}

void CHandleable::PackData(const char16_t* prefix, CPackageBlk& package) const
{
    const CxString base(prefix ? prefix : u"");
    sundrix::items::addText(package, base + u".m_sHandle", m_sHandle);
}

void CHandleable::UnpackData(const char16_t* prefix, CUnpackageBlk& package)
{
    const CxString base(prefix ? prefix : u"");
    CxString handle;
    // Going through a local keeps the old handle when the item is absent.
    if (sundrix::items::readText(package, base + u".m_sHandle", handle))
        m_sHandle = handle;
}

} // namespace Pim
