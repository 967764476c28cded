/*
 * Empties, copies and packs the fixed-layout part of a calendar event as one block of bytes.
 * Compile-time checks pin the size and field offsets. Reading goes from UnpackData through
 * ReadFrom, and both empty the record first, so a refused image leaves an empty record and not a
 * mixture of old and new fields.
 */
#include "datamodel/CCalendarInfoRaw.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>

// The record is packed as its memory image, which must be the little-endian
// layout other processes expect.
static_assert(std::endian::native == std::endian::little, "the event record is packed as its memory image");
// Trivial copying is what allows memset and memcpy on the object; standard layout is what makes
// the offsetof checks below well defined. A virtual method or a CxString member would break this.
static_assert(std::is_trivially_copyable_v<CCalendarInfoRaw> && std::is_standard_layout_v<CCalendarInfoRaw>);
static_assert(sizeof(CCalendarInfoRaw) == CCalendarInfoRaw::kRecordSize);
static_assert(offsetof(CCalendarInfoRaw, m_Start) == 12);
static_assert(offsetof(CCalendarInfoRaw, m_Alarm) == 36);
static_assert(offsetof(CCalendarInfoRaw, m_End) == 60);
static_assert(offsetof(CCalendarInfoRaw, m_Spare) == 84);
static_assert(offsetof(CCalendarInfoRaw, m_dwRepeat) == 116);
static_assert(offsetof(CCalendarInfoRaw, m_RepeatUntil) == 120);
static_assert(offsetof(CCalendarInfoRaw, m_dwHandle) == 148);
static_assert(offsetof(CCalendarInfoRaw, m_dwIndex) == 164);
static_assert(offsetof(CCalendarInfoRaw, m_szSubject) == 168);
// Each offset follows from the field before it: the subject starts at 168 and takes 6001 units of
// 2 bytes, 12002 in all, so the description starts at 12170.
static_assert(offsetof(CCalendarInfoRaw, m_szDescription) == 12170);
static_assert(offsetof(CCalendarInfoRaw, m_szText3) == 24172);
static_assert(offsetof(CCalendarInfoRaw, m_szText4) == 36174);
static_assert(offsetof(CCalendarInfoRaw, m_szLocation) == 48176);
static_assert(offsetof(CCalendarInfoRaw, m_szText6) == 49202);
static_assert(offsetof(CCalendarInfoRaw, m_szText7) == 50228);
static_assert(offsetof(CCalendarInfoRaw, m_szCategories) == 51254);
static_assert(offsetof(CCalendarInfoRaw, m_szText9) == 51384);
static_assert(offsetof(CCalendarInfoRaw, m_dwAllDay) == 51900);
static_assert(offsetof(CCalendarInfoRaw, m_dwWeekDays) == 51908);
static_assert(offsetof(CCalendarInfoRaw, m_dwWord51912) == 51912);

CCalendarInfoRaw::CCalendarInfoRaw()
{
    Empty();
}

void CCalendarInfoRaw::Empty()
{
    // Zero the whole image first, so packed records never carry stale bytes.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    // These fields have empty values other than zero, so they must be set after the memset.
    m_dwSyncValue = 1;
    m_dwRepeat = kRepeatNone;
    m_dwHandle = 0xFFFFFFFF;
    m_dwIndex = 0xFFFFFFFF;
}

int CCalendarInfoRaw::IsEmpty() const
{
    // Only the state decides. A record whose handle or texts are filled in still counts as empty
    // while m_dwState is 0.
    return m_dwState == 0 ? 1 : 0;
}

int CCalendarInfoRaw::SetHandle(DWORD handle)
{
    m_dwHandle = handle;
    return 1;
}

DWORD CCalendarInfoRaw::GetHandle() const
{
    return m_dwHandle;
}

int CCalendarInfoRaw::SetIndex(DWORD index)
{
    m_dwIndex = index;
    return 1;
}

DWORD CCalendarInfoRaw::GetIndex() const
{
    return m_dwIndex;
}

int CCalendarInfoRaw::ReadFrom(const void* data, DWORD length)
{
    // Runs before the arguments are checked, so every refusal ends with an empty record. The
    // source must therefore not lie inside this record, as it would be wiped before the copy.
    Empty();
    if (!data || length != kRecordSize)
        return 0;
    std::memcpy(static_cast<void*>(this), data, kRecordSize);
    return 1;
}

// Called from CCalendarInfo, the image still covers only this raw base, since the size is
// kRecordSize; the derived class packs its texts itself.
void CCalendarInfoRaw::PackData(CxString prefix, CPackageBlk& package) const
{
    package.Add(prefix + u".CALINFO_VERSION", static_cast<unsigned short>(kVersion));
    package.Add(prefix + u".this", static_cast<const void*>(this), kRecordSize);
}

void CCalendarInfoRaw::UnpackData(CxString prefix, CUnpackageBlk& package)
{
    // When the record item cannot be fetched, ReadFrom is not called and this leaves the record
    // empty.
    Empty();
    // The version item names a layout that has never changed; only the
    // record's exact size decides whether it is taken.
    void* data = nullptr;
    DWORD length = 0;
    if (package.GetData(prefix + u".this", data, length))
        ReadFrom(data, length);
}
