// The 48 layout integers of the panel skin, read by name from the skin
// library at start and kept for the life of the process. No panel window
// draws with them, but a skin that lacks one is not the panel's skin.
#pragma once

#include "dashletcore_export.h"

#include "compat/win/WinHandles.h"

#include <array>
#include <cstdint>
#include <string>

namespace panel {

inline constexpr std::array<const char*, 48> kPanelSkinNames = {"AppSkinPanel_W", "AppSkinPanel_H", "AppSkinTitleBar_H",
    "AppSkinSysBtn_RX", "AppSkinSysBtn_TY", "AppSkinSysBtn_W", "AppSkinSysBtn_H", "AppSkinHandset_LX",
    "AppSkinHandset_TY", "AppSkinHandset_W", "AppSkinHandset_H", "AppSkinVXLogo_LX", "AppSkinVXLogo_TY",
    "AppSkinVXLogo_W", "AppSkinVXLogo_H", "AppSkinStatus_LX", "AppSkinStatus_TY", "AppSkinStatus_W", "AppSkinStatus_H",
    "AppSkinStatusTip_X", "AppSkinStatusTip_Y", "AppSkinStatusTip_LX", "AppSkinStatusTip_TY", "AppSkinStatusTip_W",
    "AppSkinStatusTip_H", "AppSkinHSInfoBar_LX", "AppSkinHSInfoBar_TY", "AppSkinHSInfoBar_W", "AppSkinHSInfoBar_H",
    "AppSkinSignal_LX", "AppSkinSignal_TY", "AppSkinSignal_W", "AppSkinSignal_H", "AppSkinBattery_LX",
    "AppSkinBattery_TY", "AppSkinBattery_W", "AppSkinBattery_H", "AppSkinFuncBar_LX", "AppSkinFuncBar_TY",
    "AppSkinFuncBar_W", "AppSkinFuncBar_H", "AppSkinFuncBar_SEP", "AppSkinFunc_LX", "AppSkinFunc_TY", "AppSkinFunc_W",
    "AppSkinFunc_H", "AppSkinFunc_SEP", "AppSkinFunc_Arrange_Direction"};

// Reads every constant in order into values; on the first missing one
// returns false with its name in missing.
DASHLETCORE_EXPORT bool ReadPanelSkin(HINSTANCE skin, std::array<std::int32_t, 48>& values, std::string& missing);

} // namespace panel
