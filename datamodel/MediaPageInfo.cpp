#include "datamodel/MediaPageInfo.h"

_MediaPageInfo::_MediaPageInfo(int pageId)
    : m_nPageId(pageId)
{ }

_MediaPageInfo::_MediaPageInfo(const _MediaPageInfo& other)
    : m_nPageId(other.m_nPageId)
    , m_pRoot(other.m_pRoot)
    , m_pCurDir(other.m_pCurDir)
    , m_dirList(other.m_dirList)
    , m_nWalkIndex(other.m_nWalkIndex)
    , m_bOwnsRoot(false)
{ }

_MediaPageInfo& _MediaPageInfo::operator=(const _MediaPageInfo& other)
{
    if (this == &other)
        return *this;
    // A tree this record owns would otherwise be lost; a copy of this record
    // handing back the same tree leaves it with its owner.
    const bool keepsOwnership = m_bOwnsRoot && m_pRoot && m_pRoot == other.m_pRoot;
    if (m_bOwnsRoot && m_pRoot != other.m_pRoot)
        delete m_pRoot;
    m_nPageId = other.m_nPageId;
    m_pRoot = other.m_pRoot;
    m_pCurDir = other.m_pCurDir;
    m_dirList = other.m_dirList;
    m_nWalkIndex = other.m_nWalkIndex;
    m_bOwnsRoot = keepsOwnership;
    return *this;
}

_MediaPageInfo::~_MediaPageInfo()
{
    if (m_bOwnsRoot)
        delete m_pRoot;
    m_dirList.RemoveAll();
}

void _MediaPageInfo::SetRoot(CMediaDir* root)
{
    if (m_bOwnsRoot && m_pRoot != root)
        delete m_pRoot;
    m_pRoot = root;
    m_bOwnsRoot = true;
}
