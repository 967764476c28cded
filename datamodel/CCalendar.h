// One of the phone's calendars: its account, name, flags, access level,
// location and time zone, on the handle base. Packs under a caller's prefix
// with keys that begin with ".". One thread at a time per calendar.
#pragma once

#include "datamodel/CHandleable.h"

#include "compat/win/WinTypes.h"

namespace Calendar {

class SUNDRIX_EXPORT CCalendar : public Pim::CHandleable
{
public:
    // The phone's access level, carried as it reports it.
    enum EAccess : std::int32_t {
        ACCESS_DEFAULT = 0,
    };

    CCalendar();
    // A null name or location is the empty text.
    CCalendar(
        const char16_t* name, const char16_t* location, const char16_t* timeZone, EAccess access, unsigned short flags);
    CCalendar(const CCalendar& other);
    // A self handle stays one; otherwise the source's handle text is taken.
    CCalendar& operator=(const CCalendar& other);
    // Handles are not compared; time zone and location ignore letter case.
    bool operator==(const CCalendar& other) const;

    const CxString& GetAccountHandle() const { return m_hAccount; }
    void SetAccountHandle(const CxString& handle) { m_hAccount = handle; }
    const char16_t* GetName() const { return m_sName; }
    void SetName(const char16_t* name) { m_sName = name; }
    const char16_t* GetLocation() const { return m_sLocation; }
    void SetLocation(const char16_t* location) { m_sLocation = location; }
    const char16_t* GetTimeZone() const { return m_sTimeZone; }
    void SetTimeZone(const char16_t* timeZone) { m_sTimeZone = timeZone; }
    EAccess GetAccessLevel() const { return m_eAccessLevel; }
    void SetAccessLevel(EAccess access) { m_eAccessLevel = access; }
    DWORD GetFlags() const { return m_dwFlags; }
    int HasFlags(DWORD mask) const { return (m_dwFlags & mask) == mask ? 1 : 0; }
    void AddFlags(DWORD mask) { m_dwFlags |= mask; }
    void ClearFlags(DWORD mask) { m_dwFlags &= ~mask; }

    void PackData(const char16_t* prefix, CPackageBlk& package) const override;
    void UnpackData(const char16_t* prefix, CUnpackageBlk& package) override;
    virtual void Dump() const { }

protected:
    CxString m_hAccount;
    CxString m_sName;
    DWORD m_dwFlags;
    EAccess m_eAccessLevel;
    CxString m_sLocation;
    CxString m_sTimeZone;
};

} // namespace Calendar
