// One item of a module's sidebar trees (PC side or handset side): texts,
// images, flags and the module's data pointer, with its children. An item
// owns its children and deletes them through their virtual destructor.
// Host UI thread only. The member order is shared by the host and every
// module through this header; keep it.
#pragma once

#include "sundrix_export.h"

#include "compat/win/WinTypes.h"
#include "sdk/CxPtrList.h"
#include "sdk/CxString.h"

class CFunDLLInfo;

// Flag bits of CFunItemInfo::m_dwFlags.
constexpr DWORD FUNITEM_SYSTEM = 0x01;
constexpr DWORD FUNITEM_TREE_A = 0x02; // read by the host's sidebar tree
constexpr DWORD FUNITEM_ACCEPT_NODE = 0x08;
constexpr DWORD FUNITEM_ACCEPT_FILES = 0x10;
constexpr DWORD FUNITEM_TREE_B = 0x40; // read by the host's sidebar tree

class SUNDRIX_EXPORT CFunItemInfo
{
public:
    CFunItemInfo(CFunDLLInfo* owner, CFunItemInfo* parent);
    CFunItemInfo(const CFunItemInfo&) = delete;
    CFunItemInfo& operator=(const CFunItemInfo&) = delete;
    virtual ~CFunItemInfo();

    bool IsSystem() const { return (m_dwFlags & FUNITEM_SYSTEM) != 0; }

    // Subtree searches; the item itself is not tested. Direct children first,
    // then each child's subtree in order.
    CFunItemInfo* FindItemByID(DWORD id) const;
    CFunItemInfo* FindItemByHSUniqueID(const char16_t* id) const;
    CFunItemInfo* FindItemByData(void* data) const;
    // Children, and with levels > 1 each child's subtree with levels - 1.
    CFunItemInfo* FindItemByName(const char16_t* name, int levels) const;
    CFunItemInfo* FindItemByDir(const char16_t* dir, int levels) const;

    // Removes and deletes the item of that id anywhere below; false when
    // there is none.
    bool DeleteItem(DWORD id);
    void RemoveAllItem();

    DWORD m_dwFlags = 0;
    CxString m_strName;
    CxString m_strDir;
    CxString m_strText;
    int m_nKind = 0;
    DWORD m_dwUniqueID = 0;
    CxString m_strHSUniqueID;
    int m_nImage = 0;
    int m_nSelImage = 1;
    CxString m_strImageFile;
    CxString m_strSelImageFile;
    CxString m_strModuleText;
    CxString m_strInvalidChars;
    int m_nNameLimit = -1;
    CFunDLLInfo* m_pOwner = nullptr;
    CFunItemInfo* m_pParent = nullptr;
    CxPtrList m_Children; // of CFunItemInfo*, owned: add with m_Children.AddTail
    void* m_pData = nullptr;
    DWORD m_dwSpare = 0;
    CxPtrList m_List2; // module-defined, not owned
    CxString m_strLast;
};

namespace sundrix {

// The next item id for a tick count: the tick, or the last id + 1 when the
// last id is not below it; never 0. Ids rise strictly within a process.
SUNDRIX_EXPORT DWORD nextFunItemId(DWORD tick);

} // namespace sundrix
