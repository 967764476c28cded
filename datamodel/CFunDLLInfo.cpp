/*
 * Gives a function module its default behaviour: it loads the icon and title, keeps the list of
 * document templates and passes messages to the module's first view. Each message goes through
 * firstView, which may open a document to get a view. The current item is held in one of two
 * pointers, one per tree, and SetCurItemInfo keeps at most one of them set. The virtual functions
 * without real work here return neutral values for modules to override.
 */
#include "datamodel/CFunDLLInfo.h"

#include "compat/mfc/ResourceChain.h"
#include "compat/mfc/ResourceHandles.h"
#include "compat/win/Messages.h"

CFunDLLInfo::CFunDLLInfo(HINSTANCE module, int resourceId, const char16_t* library, const char16_t* funName)
    : m_hModule(module)
    , m_hIcon(compat::loadChainIcon(static_cast<compat::ResourceId>(resourceId & 0xFFFF)))
    , m_strLibrary(library)
    , m_strFunName(funName)
    , m_nResID(resourceId)
    , m_PCRoot(this, nullptr)
    , m_HSRoot(this, nullptr)
{
    // Icon and string share the id's low 16 bits, as resource ids are 16-bit.
    // The title is the string's first part; a string without "\n" gives none.
    const std::u16string text
        = compat::ResourceChain::process().loadString(static_cast<compat::ResourceId>(resourceId & 0xFFFF));
    // The string "Calls\nCall log" gives the title "Calls".
    const std::size_t end = text.find(u'\n');
    if (end != std::u16string::npos)
        m_strDocTitle = CxString(text.c_str(), static_cast<int>(end));
    // Both trees start from a root that bears the module's title, so this must follow the title's
    // extraction.
    for (CFunItemInfo* root : {&m_PCRoot, &m_HSRoot}) {
        root->m_dwFlags = FUNITEM_SYSTEM;
        root->m_strName = m_strDocTitle;
    }
}

CFunDLLInfo::~CFunDLLInfo()
{
    // Trees go first, while the pointers they clear are still members.
    m_PCRoot.RemoveAllItem();
    m_HSRoot.RemoveAllItem();
}

// Asking for the view can have the side effect of opening a document. The template is handed out
// before the view is known, so callers must test the returned view and not the template.
HWND CFunDLLInfo::firstView(compat::DocTemplateLink** docTemplate)
{
    if (m_Templates.IsEmpty())
        return nullptr;
    auto* first = static_cast<compat::DocTemplateLink*>(m_Templates.GetHead());
    if (!first)
        return nullptr;
    if (!first->HasOpenDocument() && !first->OpenNewDocument())
        return nullptr;
    if (docTemplate)
        *docTemplate = first;
    return first->FirstView();
}

long CFunDLLInfo::ActiveDocumentView(CFunItemInfo* item, PLATFORM_OP_TYPE op)
{
    compat::DocTemplateLink* docTemplate = nullptr;
    HWND view = firstView(&docTemplate);
    if (!view)
        return 0;
    // A non-null view means firstView has also set the template, so it needs no test of its own.
    docTemplate->ActivateFrameOf(view);
    // Without an item the call only brings the frame forward and reports 1; no message is sent.
    if (!item)
        return 1;
    return static_cast<long>(
        ::SendMessage(view, WM_FUNITEM_UPDATE_OP, static_cast<WPARAM>(op), reinterpret_cast<LPARAM>(item)));
}

// Opens a new document in each template of the list, even where one is already open, whereas
// firstView looks at the first template only.
void CFunDLLInfo::OpenDocumentFile()
{
    POSITION pos = m_Templates.GetHeadPosition();
    while (pos) {
        if (auto* docTemplate = static_cast<compat::DocTemplateLink*>(m_Templates.GetNext(pos)))
            docTemplate->OpenNewDocument();
    }
}

UINT CFunDLLInfo::GetFileMenuID()
{
    return 0;
}

UINT CFunDLLInfo::GetEditMenuID()
{
    return 0;
}

UINT CFunDLLInfo::GetOptionMenuID()
{
    return 0;
}

UINT CFunDLLInfo::GetSideBarMenuID()
{
    return 0;
}

UINT CFunDLLInfo::GetFuncBtns()
{
    return 0xFFFFFFFFu;
}

int CFunDLLInfo::CallExtFunc(CxString, unsigned long, void**)
{
    return 0;
}

CFunItemInfo* CFunDLLInfo::NewFunItemInfo(CFunItemInfo*, int, const char16_t*, const char16_t*, void*, bool)
{
    return nullptr;
}

CxString CFunDLLInfo::GetDataFullPath(CFunItemInfo*)
{
    return CxString();
}

void CFunDLLInfo::DropFiles(CFunItemInfo*, const CxStringList&) { }

void CFunDLLInfo::DropNode(CFunItemInfo*, CFunItemInfo*) { }

void CFunDLLInfo::AddDocument(compat::DocTemplateLink* docTemplate)
{
    // Templates are appended, so the one added first is the one firstView uses.
    if (docTemplate)
        m_Templates.AddTail(docTemplate);
}

long CFunDLLInfo::SendMsgToView(UINT message, UINT wParam, long lParam)
{
    HWND view = firstView(nullptr);
    if (!view)
        return 0;
    return static_cast<long>(::SendMessage(view, message, wParam, static_cast<LPARAM>(lParam)));
}

// Sends the same message as ActiveDocumentView but does not activate the frame, and it sends it
// for a null item too.
long CFunDLLInfo::_SendUpdateOpMsgToView(CFunItemInfo* item, PLATFORM_OP_TYPE op)
{
    return SendMsgToView(WM_FUNITEM_UPDATE_OP, static_cast<UINT>(op), reinterpret_cast<long>(item));
}

// Setting one side clears the other. An item not found under the PC root is stored as an HS item
// without a search of that tree.
void CFunDLLInfo::SetCurItemInfo(CFunItemInfo* item)
{
    if (!item) {
        m_pCurPCItem = nullptr;
        m_pCurHSItem = nullptr;
    } else if (IsPCSideItem(item)) {
        m_pCurPCItem = item;
        m_pCurHSItem = nullptr;
    } else {
        m_pCurHSItem = item;
        m_pCurPCItem = nullptr;
    }
}

CFunItemInfo* CFunDLLInfo::GetCurItemInfo() const
{
    return m_pCurPCItem ? m_pCurPCItem : m_pCurHSItem;
}

bool CFunDLLInfo::IsPCSideItem(CFunItemInfo* item) const
{
    if (!item)
        item = GetCurItemInfo();
    if (!item)
        return false;
    // The root is compared directly, other items are looked up by id. Comparing the pointer found
    // rejects an item that merely has the same id as one in this tree.
    return item == &m_PCRoot || m_PCRoot.FindItemByID(item->m_dwUniqueID) == item;
}

bool CFunDLLInfo::IsHSSideItem(CFunItemInfo* item) const
{
    if (!item)
        item = GetCurItemInfo();
    if (!item)
        return false;
    return item == &m_HSRoot || m_HSRoot.FindItemByID(item->m_dwUniqueID) == item;
}

// Only addresses are compared and the item is not read, so the call works while the item is being
// destroyed.
void CFunDLLInfo::ForgetItem(const CFunItemInfo* item)
{
    if (m_pCurPCItem == item)
        m_pCurPCItem = nullptr;
    if (m_pCurHSItem == item)
        m_pCurHSItem = nullptr;
    if (m_pPopupItem == item)
        m_pPopupItem = nullptr;
}
