#include "datamodel/CHandleable.h"

#include "datamodel/CalendarPackageItems.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

using namespace sundrix::calendar;

namespace Pim {

CHandleable::CHandleable()
    : m_bSelfHandle(0)
{ }

CHandleable::CHandleable(const CHandleable& other)
    : m_sHandle(other.m_sHandle)
    , m_bSelfHandle(0)
{ }

CHandleable& CHandleable::operator=(const CHandleable& other)
{
    m_sHandle = other.m_sHandle;
    m_bSelfHandle = other.m_bSelfHandle;
    return *this;
}

void CHandleable::SetHandle(const char16_t* handle)
{
    SetHandle(handle, 0);
}

void CHandleable::SetHandle(const void* pointer, int self)
{
    if (self) {
        // The whole address: a 64-bit one cut to 32 bits could not be read back.
        char text[32];
        std::snprintf(text, sizeof text, "0x%" PRIXPTR, reinterpret_cast<std::uintptr_t>(pointer));
        m_sHandle = text;
        m_bSelfHandle = 1;
    } else {
        m_sHandle = static_cast<const char16_t*>(pointer);
        m_bSelfHandle = 0;
    }
}

void CHandleable::SetSelfHandle()
{
    SetHandle(this, 1);
}

void* CHandleable::GetSelfHandle() const
{
    if (!m_bSelfHandle)
        return nullptr;
    CxString copy(m_sHandle);
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(std::strtoull(copy.GetMByteData(), nullptr, 0)));
}

bool CHandleable::PackData(const char16_t* prefix, CPackageBlk& package) const
{
    return addText(package, itemKey(prefix, u".m_sHandle"), m_sHandle);
}

void CHandleable::UnpackData(const char16_t* prefix, CUnpackageBlk& package)
{
    readText(package, itemKey(prefix, u".m_sHandle"), m_sHandle);
}

} // namespace Pim
