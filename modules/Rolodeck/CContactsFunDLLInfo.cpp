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
    UINT buttons = kBaseButtons;
    const int count = g_cap.GetImgCapCount();
    for (int i = 0; i < count; ++i) {
        IMG_CAP_INFO entry{};
        if (!g_cap.GetImgCapByIndex(i, &entry))
            continue;
        if (entry.dwFormats & 0x10000000)
            buttons |= 0x00800000;
        if (entry.dwOptions & 0x04000000)
            buttons |= 0x00001000;
    }
    return buttons;
}
