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
    const int count = GetImgCapCount();
    for (int i = 0; i < count; ++i) {
        const std::uint32_t* entry = GetImgCapByIndex(i);
        if (!entry)
            continue;
        if (entry[3] & 0x10000000)
            buttons |= 0x00800000;
        if (entry[1] & 0x04000000)
            buttons |= 0x00001000;
    }
    return buttons;
}
