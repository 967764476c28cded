#include "modules/Dossola/CDossolaFunDLLInfo.h"

CDossolaFunDLLInfo::CDossolaFunDLLInfo(HINSTANCE module)
    : CFunDLLInfo(module, kResourceId, u"Dossola", u"FileMgr")
{ }

UINT CDossolaFunDLLInfo::GetFileMenuID()
{
    return kFileMenu;
}

UINT CDossolaFunDLLInfo::GetOptionMenuID()
{
    return 0;
}

UINT CDossolaFunDLLInfo::GetFuncBtns()
{
    return kButtons;
}
