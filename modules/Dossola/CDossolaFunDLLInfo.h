// The file manager's descriptor: what the host learns of the module (a File
// menu with Close, no Edit or Option menu, its function buttons, its sidebar
// item). Adds no data members. One per process, made by InitFunDLLModule.
// Host UI thread.
#pragma once

#include "dossola_export.h"

#include "datamodel/CFunDLLInfo.h"
#include "modules/Dossola/sync/FolderSyncMessage.h"

class DOSSOLA_EXPORT CDossolaFunDLLInfo : public CFunDLLInfo
{
public:
    static constexpr int kResourceId = dossola::kFileManagerTemplate;
    static constexpr UINT kButtons = 0x40000;

    explicit CDossolaFunDLLInfo(HINSTANCE module);

    UINT GetFileMenuID() override;
    UINT GetOptionMenuID() override;
    UINT GetFuncBtns() override;
};
