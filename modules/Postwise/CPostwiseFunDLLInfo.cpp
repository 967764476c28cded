#include "modules/Postwise/CPostwiseFunDLLInfo.h"

#include "compat/commonry/Commonry.h"

CPostwiseFunDLLInfo::CPostwiseFunDLLInfo(HINSTANCE module)
    : CFunDLLInfo(module, kResourceId, u"Postwise", u"Message")
{
    m_pCurPCItem = nullptr;
    m_pCurHSItem = nullptr;
    m_bShowSearchWnd = true;
}

UINT CPostwiseFunDLLInfo::GetFileMenuID()
{
    return kFileMenu;
}

UINT CPostwiseFunDLLInfo::GetEditMenuID()
{
    return 0;
}

UINT CPostwiseFunDLLInfo::GetOptionMenuID()
{
    return 0;
}

UINT CPostwiseFunDLLInfo::GetSideBarMenuID()
{
    return 0;
}

UINT CPostwiseFunDLLInfo::GetFuncBtns()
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

void CPostwiseFunDLLInfo::DropFiles(CFunItemInfo*, const CxStringList&) { }
