// The contacts module's descriptor: what the host learns of the module (its
// menus, its function buttons, its sidebar item) through the shared
// descriptor layout. Adds no data members. One per process, made by
// InitFunDLLModule and deleted when the library detaches. Host UI thread.
#pragma once

#include "rolodeck_export.h"

#include "datamodel/CFunDLLInfo.h"

class ROLODECK_EXPORT CContactsFunDLLInfo : public CFunDLLInfo
{
public:
    static constexpr int kResourceId = 4000;
    static constexpr UINT kBaseButtons = 0x120401B6;

    explicit CContactsFunDLLInfo(HINSTANCE module);

    UINT GetFileMenuID() override;
    UINT GetEditMenuID() override;
    UINT GetOptionMenuID() override;
    UINT GetFuncBtns() override;
};
