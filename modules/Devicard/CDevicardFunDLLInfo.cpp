/*
 * Fills in the module's two sidebar roots and answers the host's questions about menus and
 * buttons.
 */
#include "modules/Devicard/CDevicardFunDLLInfo.h"

#include "compat/ui/UiStrings.h"
#include "devicard_ids.h"

CDevicardFunDLLInfo::CDevicardFunDLLInfo(HINSTANCE module)
    : CFunDLLInfo(module, devicard::ids::kTemplate, u"Devicard", u"HandsetInfo")
{
    m_pCurPCItem = nullptr;
    m_pCurHSItem = nullptr;
    m_bShowSearchWnd = true;

    m_PCRoot.m_strName = compat::ui::loadString(devicard::ids::kPcRootName).c_str();
    m_PCRoot.m_dwFlags = kPcRootFlags;
    m_PCRoot.m_nKind = 0;
    m_PCRoot.m_nImage = kImage;
    m_PCRoot.m_nSelImage = kSelectedImage;
    // File patterns, separated by semicolons, are set for the PC root alone.
    m_PCRoot.m_strModuleText = u"*.mp4;*.3gp;*.avi;*.mpg";

    // This root gets no flags, kind or patterns here and keeps what it was constructed with.
    m_HSRoot.m_strName = compat::ui::loadString(devicard::ids::kHsRootName).c_str();
    m_HSRoot.m_nImage = kImage;
    m_HSRoot.m_nSelImage = kSelectedImage;
}

UINT CDevicardFunDLLInfo::GetFileMenuID()
{
    return devicard::ids::kFileMenu;
}

UINT CDevicardFunDLLInfo::GetSideBarMenuID()
{
    // On the PC side the answer is 0, no menu.
    return IsHSSideItem(nullptr) ? devicard::ids::kSideBarMenu : 0;
}

UINT CDevicardFunDLLInfo::GetFuncBtns()
{
    return kFuncButtons;
}
