/*
 * Gives the host the module's menu ids and button mask; an Option menu id of 0 stands for none.
 */
#include "modules/Dossola/CDossolaFunDLLInfo.h"

#include "dossola_ids.h"

CDossolaFunDLLInfo::CDossolaFunDLLInfo(HINSTANCE module)
    : CFunDLLInfo(module, kResourceId, u"Dossola", u"FileMgr")
{ }

UINT CDossolaFunDLLInfo::GetFileMenuID()
{
    return dossola::ids::kFileMenu;
}

UINT CDossolaFunDLLInfo::GetOptionMenuID()
{
    return 0;
}

UINT CDossolaFunDLLInfo::GetFuncBtns()
{
    return kButtons;
}
