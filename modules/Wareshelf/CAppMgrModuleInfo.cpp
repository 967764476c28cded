/*
 * Supplies the host with the module's menus, buttons and sidebar nodes, and passes dropped
 * packages on to the view. SetUpNodes gives each node a kind, and DropFiles later accepts a drop
 * only on the node whose kind is kKindAll. The dropped paths are filtered by extension and sent to
 * the view as a message, so the import itself is the view's work. Nothing is sent until the host
 * has opened the page.
 */
#include "modules/Wareshelf/CAppMgrModuleInfo.h"

#include "compat/commonry/Commonry.h"
#include "compat/mfc/DocTemplateLink.h"
#include "compat/ui/UiStrings.h"
#include "modules/Wareshelf/view/CAppMgrViewBase.h"
#include "sdk/CxLogMsg.h"
#include "wareshelf_ids.h"

namespace {

constexpr UINT kBaseButtons = 0x100;

// The dot must come after the last slash, so that a folder's extension doesn't count: in
// "/a.apk/readme" the dot is at 2 and the slash at 6, and the path is refused. "Foo.APK" passes,
// as the extension is lowered first.
bool isApkPath(const std::u16string& path)
{
    const std::size_t dot = path.rfind(u'.');
    const std::size_t slash = path.find_last_of(u"/\\");
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash))
        return false;
    return wareshelf::AsciiLower(path.substr(dot + 1)) == u"apk";
}

} // namespace

CAppMgrModuleInfo::CAppMgrModuleInfo(HINSTANCE module)
    : CFunDLLInfo(module, kResourceId, u"Wareshelf", u"AppMgr")
{
    m_pCurPCItem = nullptr;
    m_pCurHSItem = nullptr;
    m_bShowSearchWnd = true;
}

// To be called once, as InitFunDLLModule does: each call appends another two children to the root.
void CAppMgrModuleInfo::SetUpNodes()
{
    m_PCRoot.m_strName = compat::ui::loadString(wareshelf::ids::kRootName).c_str();
    m_PCRoot.m_dwFlags = FUNITEM_SYSTEM | FUNITEM_ACCEPT_FILES;
    m_PCRoot.m_nKind = kKindAll;
    m_PCRoot.m_nImage = 26;
    m_PCRoot.m_nSelImage = 27;
    m_PCRoot.m_strModuleText = u"*.apk";
    const struct
    {
        UINT name;
        int kind;
        int image;
    } children[] = {{wareshelf::ids::kInstalledName, kKindInstalled, 26},
        {wareshelf::ids::kNotInstalledName, kKindNotInstalled, 30}};
    for (const auto& child : children) {
        auto* node = new CFunItemInfo(this, &m_PCRoot);
        node->m_strName = compat::ui::loadString(child.name).c_str();
        // Unlike the root, the children lack FUNITEM_ACCEPT_FILES, in line with DropFiles, which
        // refuses their kinds.
        node->m_dwFlags = FUNITEM_SYSTEM;
        node->m_nKind = child.kind;
        node->m_nImage = child.image;
        // The selected image follows the plain one in the image list: 26 gives 27, 30 gives 31.
        node->m_nSelImage = child.image + 1;
        m_PCRoot.m_Children.AddTail(node, 0, true);
    }
}

UINT CAppMgrModuleInfo::GetFileMenuID()
{
    return wareshelf::ids::kFileMenu;
}

UINT CAppMgrModuleInfo::GetEditMenuID()
{
    return wareshelf::ids::kEditMenu;
}

UINT CAppMgrModuleInfo::GetOptionMenuID()
{
    return wareshelf::ids::kOptionMenu;
}

UINT CAppMgrModuleInfo::GetSideBarMenuID()
{
    return wareshelf::ids::kSideBarMenu;
}

UINT CAppMgrModuleInfo::GetFuncBtns()
{
    return kBaseButtons | g_cap.GetImgCapButtons();
}

CFunItemInfo* CAppMgrModuleInfo::NewFunItemInfo(CFunItemInfo*, int, const char16_t*, const char16_t*, void*, bool)
{
    // No nodes are made on request; the tree consists of what SetUpNodes builds.
    return nullptr;
}

std::vector<std::u16string> CAppMgrModuleInfo::ApkPathsOf(const CxStringList& files)
{
    std::vector<std::u16string> packages;
    // GetNext returns the current path and moves pos on; pos turns null after the last one, which
    // ends the loop.
    for (POSITION pos = files.GetHeadPosition(); pos;) {
        const CxString path = files.GetNext(pos);
        const std::u16string text(static_cast<const char16_t*>(path));
        if (isApkPath(text))
            packages.push_back(text);
    }
    return packages;
}

bool CAppMgrModuleInfo::PageIsOpen() const
{
    if (m_Templates.IsEmpty())
        return false;
    // The cast relies on the head of m_Templates being a DocTemplateLink, as the template added by
    // InitFunDLLModule is. A document alone is not enough: the message needs a view to go to.
    const auto* first = static_cast<const compat::DocTemplateLink*>(m_Templates.GetHead());
    return first && first->HasOpenDocument() && first->FirstView();
}

void CAppMgrModuleInfo::DropFiles(CFunItemInfo* target, const CxStringList& files)
{
    // A drop before the page exists has nowhere to go; it must not open one.
    if (!target || target->m_nKind != kKindAll || !PageIsOpen())
        return;
    // The view receives this local vector's address, so it must use or copy the paths before
    // SendMsgToView returns.
    std::vector<std::u16string> packages = ApkPathsOf(files);
    if (packages.empty())
        return;
    // The view refuses the list while its own rows are being dragged.
    SendMsgToView(wareshelf::kWmImportFiles, 0, reinterpret_cast<long>(&packages));
}

// Dragging one node onto another moves nothing; it is only logged, when a log is present.
void CAppMgrModuleInfo::DropNode(CFunItemInfo* target, CFunItemInfo* dragged)
{
    if (g_pDbgUI && target && dragged)
        g_pDbgUI->LogMsg(u"Drag [%s] to [%s]\n", static_cast<const char16_t*>(dragged->m_strName),
            static_cast<const char16_t*>(target->m_strName));
}
