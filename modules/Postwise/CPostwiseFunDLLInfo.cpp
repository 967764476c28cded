/*
 * Tells the host what the messages module offers: a File menu, no menu id (0) for the others, its
 * function buttons, and no handling of dropped files.
 */
#include "modules/Postwise/CPostwiseFunDLLInfo.h"

#include "compat/commonry/Commonry.h"
#include "postwise_ids.h"

CPostwiseFunDLLInfo::CPostwiseFunDLLInfo(HINSTANCE module)
    : CFunDLLInfo(module, kResourceId, u"Postwise", u"Message")
{
    m_pCurPCItem = nullptr;
    m_pCurHSItem = nullptr;
    m_bShowSearchWnd = true;
}

UINT CPostwiseFunDLLInfo::GetFileMenuID()
{
    return postwise::ids::kFileMenu;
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
    // Worked out at each call, so the buttons follow what g_cap holds at that moment.
    return kBaseButtons | g_cap.GetImgCapButtons();
}

void CPostwiseFunDLLInfo::DropFiles(CFunItemInfo*, const CxStringList&) { }
