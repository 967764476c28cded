// The engine's record of one media page of the phone: the page id, the tree
// of the page (owned by the record that created it, never by a copy), the
// folder being worked in and the state of a walk over the tree. One thread
// at a time.
#pragma once

#include "datamodel/CMediaDir.h"

struct SUNDRIX_EXPORT _MediaPageInfo
{
    explicit _MediaPageInfo(int pageId);
    _MediaPageInfo(const _MediaPageInfo& other);
    _MediaPageInfo& operator=(const _MediaPageInfo& other);
    virtual ~_MediaPageInfo();

    // Hands the page a new tree, which it then owns; the old one it owned
    // is deleted.
    void SetRoot(CMediaDir* root);
    bool OwnsRoot() const { return m_bOwnsRoot; }

    int m_nPageId;
    CMediaDir* m_pRoot = nullptr;
    CMediaDir* m_pCurDir = nullptr;
    // The tree's folders in walking order (GetLinearSubDirList); not owning.
    CxPtrList m_dirList;
    int m_nWalkIndex = 0;

private:
    bool m_bOwnsRoot = true;
};
