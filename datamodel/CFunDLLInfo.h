// A function module's descriptor: what the host learns of a module (icon,
// title, document templates, menus, function buttons, two sidebar item
// trees) and how it drives the module. Made by the module's exported
// InitFunDLLModule(HINSTANCE) and kept by the host for the life of the
// process. Host and modules share its layout through this header: data
// members in their documented order, virtual functions in slot order. Host
// UI thread only.
#pragma once

#include "sundrix_export.h"

#include "compat/mfc/DocTemplateLink.h"
#include "compat/win/WinHandles.h"
#include "compat/win/WinMessages.h"
#include "datamodel/CFunItemInfo.h"
#include "sdk/CxPtrList.h"
#include "sdk/CxString.h"
#include "sdk/CxStringList.h"

// The operation the host passes to a module view with message 0x4D9.
enum PLATFORM_OP_TYPE : int {
    PLATFORM_OP_ACTIVE = 0,
    // What the host's sidebar sends when the user activates a node.
    PLATFORM_OP_SELECT = 1,
    PLATFORM_OP_ADD = 2,
    PLATFORM_OP_DELETE = 3,
    PLATFORM_OP_RENAME = 4,
    PLATFORM_OP_LIST_LAYOUT = 5,
    PLATFORM_OP_GRID_LAYOUT = 6,
};

// To a module view: wParam a PLATFORM_OP_TYPE, lParam the CFunItemInfo* or 0.
constexpr UINT WM_FUNITEM_UPDATE_OP = 0x4D9;

class SUNDRIX_EXPORT CFunDLLInfo
{
public:
    CFunDLLInfo(HINSTANCE module, int resourceId, const char16_t* library, const char16_t* funName);
    CFunDLLInfo(const CFunDLLInfo&) = delete;
    CFunDLLInfo& operator=(const CFunDLLInfo&) = delete;

    // Slot order; modules override 3 to 12, never 1 and 2.
    virtual ~CFunDLLInfo();
    virtual long ActiveDocumentView(CFunItemInfo* item, PLATFORM_OP_TYPE op);
    virtual void OpenDocumentFile();
    virtual UINT GetFileMenuID();
    virtual UINT GetEditMenuID();
    virtual UINT GetOptionMenuID();
    virtual UINT GetSideBarMenuID();
    virtual UINT GetFuncBtns();
    virtual int CallExtFunc(CxString name, unsigned long value, void** result);
    virtual CFunItemInfo* NewFunItemInfo(
        CFunItemInfo* parent, int kind, const char16_t* name, const char16_t* dir, void* data, bool flag);
    virtual CxString GetDataFullPath(CFunItemInfo* item);
    virtual void DropFiles(CFunItemInfo* target, const CxStringList& files);
    virtual void DropNode(CFunItemInfo* target, CFunItemInfo* dragged);

    // A CMultiDocTemplate of the window layer, seen through the small
    // interface it implements; owned by the application object.
    void AddDocument(compat::DocTemplateLink* docTemplate);
    // The answer of the module's first view; 0 when there is none.
    long SendMsgToView(UINT message, UINT wParam, long lParam);
    long _SendUpdateOpMsgToView(CFunItemInfo* item, PLATFORM_OP_TYPE op);

    CFunItemInfo* GetPCItemInfo() { return &m_PCRoot; }
    CFunItemInfo* GetHSItemInfo() { return &m_HSRoot; }
    HINSTANCE GetModule() const { return m_hModule; }
    HICON GetIcon() const { return m_hIcon; }
    const CxString& GetLibrary() const { return m_strLibrary; }
    const CxString& GetFunName() const { return m_strFunName; }
    const CxString& GetDocTitle() const { return m_strDocTitle; }
    bool IsShowSearchWnd() const { return m_bShowSearchWnd; }
    void SetConnectedFlag(bool connected) { m_bConnected = connected; }
    bool GetConnectedFlag() const { return m_bConnected; }

    void SetCurItemInfo(CFunItemInfo* item);
    CFunItemInfo* GetCurItemInfo() const;
    void SetPopupItemInfo(CFunItemInfo* item) { m_pPopupItem = item; }
    CFunItemInfo* GetPopupItemInfo() const { return m_pPopupItem; }
    // With null, the current item is tested.
    bool IsPCSideItem(CFunItemInfo* item) const;
    bool IsHSSideItem(CFunItemInfo* item) const;

    // Called by an item that is being deleted: clears the current and popup
    // items that point at it.
    void ForgetItem(const CFunItemInfo* item);

    HINSTANCE m_hModule;
    HICON m_hIcon;
    CxString m_strLibrary;
    CxString m_strFunName;
    CxString m_strDocTitle;
    int m_nResID;
    CxPtrList m_Templates; // of compat::DocTemplateLink*, not owned
    CFunItemInfo m_PCRoot;
    CFunItemInfo m_HSRoot;
    CFunItemInfo* m_pCurPCItem = nullptr;
    CFunItemInfo* m_pCurHSItem = nullptr;
    CFunItemInfo* m_pPopupItem = nullptr;
    bool m_bShowSearchWnd = false;
    DWORD m_dwSpare = 0;
    bool m_bConnected = false;

private:
    // The first view of the first template's first document, opening a
    // document when none is open; null when there is no template or view.
    HWND firstView(compat::DocTemplateLink** docTemplate);
};
