// The messages module's descriptor: what the host learns of the module (its
// File menu, its function buttons, its sidebar item). Adds no data members.
// One per process, made by InitFunDLLModule. Host UI thread.
#pragma once

#include "postwise_export.h"

#include "datamodel/CFunDLLInfo.h"

class POSTWISE_EXPORT CPostwiseFunDLLInfo : public CFunDLLInfo
{
public:
    static constexpr int kResourceId = 14000;
    static constexpr UINT kBaseButtons = 0x120401B6;

    explicit CPostwiseFunDLLInfo(HINSTANCE module);

    UINT GetFileMenuID() override;
    UINT GetEditMenuID() override;
    UINT GetOptionMenuID() override;
    UINT GetSideBarMenuID() override;
    UINT GetFuncBtns() override;
    // Files dropped on the module's sidebar item are not taken.
    void DropFiles(CFunItemInfo* target, const CxStringList& files) override;
};
