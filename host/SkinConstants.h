// The 55 layout integers of the main window's skin, read by name from the
// skin library at start and copied; the frame, the bars and the sidebar
// read them from hostSkin(). Written once on the UI thread before any
// window exists.
#pragma once

#include "keystoneframe_export.h"

#include "compat/win/WinHandles.h"

#include <cstdint>
#include <span>
#include <string>

namespace host {

struct SkinConstants
{
    std::int32_t TitleBar_H = 0;
    std::int32_t ModuleBtn_X = 0, ModuleBtn_Y = 0, ModuleBtn_W = 0, ModuleBtn_H = 0, ModuleBtn_SEP = 0;
    std::int32_t StatusWnd_Y = 0, StatusWnd_H = 0, StatusWnd_L = 0, StatusWnd_R = 0;
    std::int32_t StatusBtn_W = 0, StatusBtn_H = 0, StatusBtn_L = 0, StatusBtn_R = 0;
    std::int32_t SysBtn_X = 0, SysBtn_Y = 0, SysBtn_W = 0, SysBtn_H = 0, SysBtn_SEP = 0;
    std::int32_t MenuBtn_X = 0, MenuBtn_Y = 0, MenuBtn_W = 0, MenuBtn_H = 0, MenuBtn_SEP = 0;
    std::int32_t FuncBtn_X = 0, FuncBtn_Y = 0, FuncBtn_W = 0, FuncBtn_H = 0, FuncBtn_SEP = 0;
    std::int32_t MainTopBg_X = 0, MainTopBg_Y = 0, MainTopBg_W = 0, MainTopBg_H = 0, MainTopBg_RX = 0, MainTopBg_RW = 0;
    std::int32_t MainBtmBg_X = 0, MainBtmBg_Y = 0, MainBtmBg_W = 0, MainBtmBg_H = 0, MainBtmBg_RX = 0, MainBtmBg_RW = 0;
    std::int32_t MainLftBg_X = 0, MainLftBg_Y = 0, MainLftBg_W = 0, MainLftBg_H = 0, MainLftBg_RY = 0, MainLftBg_RH = 0;
    std::int32_t MainRgtBg_X = 0, MainRgtBg_Y = 0, MainRgtBg_W = 0, MainRgtBg_H = 0, MainRgtBg_RY = 0, MainRgtBg_RH = 0;
    std::int32_t Resize_W = 0, Resize_H = 0;
};

struct SkinConstantName
{
    const char* name;
    std::int32_t SkinConstants::*member;
};

// The export names in the order they are read.
KEYSTONEFRAME_EXPORT std::span<const SkinConstantName> skinConstantNames();

// Reads every constant from the skin library; on the first missing name
// returns false with that name in `missing` (the values read so far stay).
KEYSTONEFRAME_EXPORT bool readSkinConstants(HINSTANCE skin, SkinConstants& out, std::string& missing);

// The host's copy.
KEYSTONEFRAME_EXPORT SkinConstants& hostSkin();

} // namespace host
