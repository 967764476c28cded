// An owned heap block. Not copyable: a copy would release the block twice.
// One thread at a time.
#pragma once

#include "basaltu_export.h"
#include "compat/win/WinTypes.h"

class BASALTU_EXPORT CxMemory
{
public:
    explicit CxMemory(DWORD size = 0);
    virtual ~CxMemory();
    CxMemory(const CxMemory&) = delete;
    CxMemory& operator=(const CxMemory&) = delete;

    // Releases the old block, then takes size bytes (none for 0); the new
    // address, null for 0 or when the allocation fails (size then 0).
    void* AllocMem(DWORD size);
    void* GetMemPtr() const { return m_pMem; }
    DWORD GetMemSize() const { return m_nSize; }

private:
    void Release();

    DWORD m_nSize = 0;
    void* m_pMem = nullptr;
};
