/*
 * Keeps one malloc block with its size. AllocMem frees the old block first, so its contents are
 * lost even when allocation fails.
 */
#include "sdk/CxMemory.h"

#include <cstdlib>

CxMemory::CxMemory(DWORD size)
{
    AllocMem(size);
}

CxMemory::~CxMemory()
{
    Release();
}

void* CxMemory::AllocMem(DWORD size)
{
    Release();
    if (size == 0)
        return nullptr;
    m_pMem = std::malloc(size);
    m_nSize = m_pMem ? size : 0;
    return m_pMem;
}

void CxMemory::Release()
{
    std::free(m_pMem);
    m_pMem = nullptr;
    m_nSize = 0;
}
