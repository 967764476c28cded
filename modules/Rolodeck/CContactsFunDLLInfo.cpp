/*
 * Gives the host the module's menu ids and function buttons by overriding the base descriptor's
 * getters.
 */
#include "modules/Rolodeck/CContactsFunDLLInfo.h"

#include "compat/commonry/Commonry.h"
#include "rolodeck_ids.h"

CContactsFunDLLInfo::CContactsFunDLLInfo(HINSTANCE module)
    : CFunDLLInfo(module, kResourceId, u"Rolodeck", u"Contact")
{
    m_pCurPCItem = nullptr;
    m_pCurHSItem = nullptr;
    m_bShowSearchWnd = true;
}

UINT CContactsFunDLLInfo::GetFileMenuID()
{
    return rolodeck::ids::kFileMenu;
}

UINT CContactsFunDLLInfo::GetEditMenuID()
{
    return rolodeck::ids::kEditMenu;
}

UINT CContactsFunDLLInfo::GetOptionMenuID()
{
    return rolodeck::ids::kOptionMenu;
}

UINT CContactsFunDLLInfo::GetFuncBtns()
{
    // Asked of g_cap on each call, so the answer follows the capability record.
    return kBaseButtons | g_cap.GetImgCapButtons();
}
