// The video module's descriptor: its menus, function buttons and the two
// sidebar roots. One per process, made by InitFunDLLModule. Host UI thread
// only.
#pragma once

#include "reelhouse_export.h"

#include "datamodel/CFunDLLInfo.h"

class REELHOUSE_EXPORT CVideoFunDLLInfo : public CFunDLLInfo
{
public:
    static constexpr int kResourceId = 13;
    static constexpr UINT kFileMenu = 9014, kEditMenu = 9015, kOptionMenu = 9016, kPcSideMenu = 9020,
                          kHandsetSideMenu = 9021;
    // The buttons do not depend on what the phone reports.
    static constexpr UINT kFuncButtons = 0x200401B7;
    static constexpr int kRootImage = 6, kRootSelImage = 7;
    static constexpr DWORD kPcRootFlags = 0x19, kHandsetRootFlags = 0x01;

    explicit CVideoFunDLLInfo(HINSTANCE module);

    UINT GetFileMenuID() override { return kFileMenu; }
    UINT GetEditMenuID() override { return kEditMenu; }
    UINT GetOptionMenuID() override { return kOptionMenu; }
    UINT GetSideBarMenuID() override;
    UINT GetFuncBtns() override { return kFuncButtons; }

    // Names both roots and gives the PC root the video filter.
    void BuildRoots();
};
