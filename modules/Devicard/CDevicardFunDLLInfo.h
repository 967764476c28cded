// The handset information module's descriptor: its sidebar item on each
// side, its File menu, the sidebar menu with Refresh on the handset side and
// its function buttons. Adds no data members. Made by InitFunDLLModule.
// Host UI thread.
#pragma once

#include "devicard_export.h"

#include "datamodel/CFunDLLInfo.h"

class DEVICARD_EXPORT CDevicardFunDLLInfo : public CFunDLLInfo
{
public:
    static constexpr UINT kFuncButtons = 0x40000;
    static constexpr DWORD kPcRootFlags = 25;
    static constexpr int kImage = 38;
    static constexpr int kSelectedImage = 39;

    explicit CDevicardFunDLLInfo(HINSTANCE module);

    UINT GetFileMenuID() override;
    UINT GetSideBarMenuID() override;
    UINT GetFuncBtns() override;
};
