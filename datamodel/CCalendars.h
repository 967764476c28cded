// The owning list of the phone's calendars. Calendars it creates while
// unpacking are owned and deleted with the list; copies of the list hold
// the same pointers, not owned. One thread at a time.
#pragma once

#include "datamodel/CCalendar.h"

#include "sdk/CxPtrList.h"

namespace Calendar {

class SUNDRIX_EXPORT CCalendars : public CxTypedPtrList<CCalendar*>
{
public:
    CCalendars() = default;
    CCalendars(const CCalendars& other) = default;
    // The old owned calendars are deleted, unless the new contents share them.
    CCalendars& operator=(const CCalendars& other);
    ~CCalendars() override = default;

    virtual void PackData(const char16_t* prefix, CPackageBlk& package) const;
    // Appends the packed calendars to those already in the list.
    virtual void UnpackData(const char16_t* prefix, CUnpackageBlk& package);
};

} // namespace Calendar
