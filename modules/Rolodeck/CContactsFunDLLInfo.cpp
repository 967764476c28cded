#include "modules/Rolodeck/CContactsFunDLLInfo.h"

#include "compat/commonry/Commonry.h"

CContactsFunDLLInfo::CContactsFunDLLInfo(HINSTANCE module)
    : CFunDLLInfo(module, kResourceId, u"Rolodeck", u"Contact")
{
    m_pCurPCItem = nullptr;
    m_pCurHSItem = nullptr;
    m_bShowSearchWnd = true;
}

UINT CContactsFunDLLInfo::GetFileMenuID()
{
    return kFileMenu;
}

UINT CContactsFunDLLInfo::GetEditMenuID()
{
    return kEditMenu;
}

UINT CContactsFunDLLInfo::GetOptionMenuID()
{
    return kOptionMenu;
}

UINT CContactsFunDLLInfo::GetFuncBtns()
{
    return kBaseButtons | g_cap.GetImgCapButtons();
}
