// A named block of memory that every process of the user maps by the same
// name ("CX_MEM_" + name), or an unnamed block of this process. The block is
// not locked: Lock() only maps it. One thread at a time per object.
#pragma once

#include "basaltu_export.h"
#include "compat/win/NamedObjects.h"
#include "compat/win/WinTypes.h"
#include "sdk/CxString.h"

class BASALTU_EXPORT CxShareMemory
{
public:
    // size 0 makes nothing. A null or empty name gives an unnamed block.
    // pageFile 0 keeps the bytes in "<temp folder>CX_MEM_<name>.TMP". A block
    // this object creates is filled with the fill byte.
    CxShareMemory(const char16_t* name, DWORD size, int fill, int pageFile);
    virtual ~CxShareMemory();
    CxShareMemory(const CxShareMemory&) = delete;
    CxShareMemory& operator=(const CxShareMemory&) = delete;

    void* Lock();
    void Unlock();
    // Non-zero when the range went through to the backing file; 0 without one.
    int Flush(DWORD offset, DWORD bytes);

    const CxString& GetName() const { return m_name; }
    DWORD GetSize() const { return m_size; }
    int IsAlreadyExist() const { return m_alreadyExist; }
    // The bytes really mapped: an existing block keeps the size its creator gave it.
    DWORD GetMappedSize() const;

private:
    CxString m_path;
    CxString m_name;
    int m_alreadyExist = 0;
    compat::SharedMemory m_mapping;
    void* m_view = nullptr;
    DWORD m_size = 0;
};
