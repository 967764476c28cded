// Every layout constant Varnish exports, with the value readers get.
#pragma once

#include "resources/tests/ExpectedConstant.h"

namespace skintest {

// The values are written out a second time instead of being shared with kConstants in
// VarnishSkin.cpp, so a slip in either table shows up as a test failure. A deliberate change has
// to be made in both. The names are plain strings that the compiler cannot check against the
// exports; a misspelt one shows only when the test runs. The array takes its length from its rows,
// and VarnishTest.cpp compares that length with 48, so adding a constant means raising that number
// too.
inline constexpr ExpectedConstant kVarnishConstants[] = {
    {"AppSkinTitleBar_H", 35},
    {"AppSkinPanel_W", 286},
    {"AppSkinPanel_H", 570},
    {"AppSkinSysBtn_RX", 15},
    {"AppSkinSysBtn_TY", 8},
    {"AppSkinSysBtn_W", 22},
    {"AppSkinSysBtn_H", 22},
    {"AppSkinHandset_LX", 0},
    {"AppSkinHandset_TY", 38},
    {"AppSkinHandset_W", 224},
    {"AppSkinHandset_H", 532},
    {"AppSkinVXLogo_LX", 74},
    {"AppSkinVXLogo_TY", 104},
    {"AppSkinVXLogo_W", 77},
    {"AppSkinVXLogo_H", 58},
    {"AppSkinStatus_LX", 97},
    {"AppSkinStatus_TY", 182},
    {"AppSkinStatus_W", 32},
    {"AppSkinStatus_H", 12},
    {"AppSkinStatusTip_LX", 63},
    {"AppSkinStatusTip_TY", 111},
    {"AppSkinStatusTip_X", 111},
    {"AppSkinStatusTip_Y", 252},
    {"AppSkinStatusTip_W", 96},
    {"AppSkinStatusTip_H", 133},
    {"AppSkinHSInfoBar_LX", 66},
    {"AppSkinHSInfoBar_TY", 76},
    {"AppSkinHSInfoBar_W", 90},
    {"AppSkinHSInfoBar_H", 19},
    {"AppSkinSignal_LX", 2},
    {"AppSkinSignal_TY", 2},
    {"AppSkinSignal_W", 22},
    {"AppSkinSignal_H", 15},
    {"AppSkinBattery_LX", 65},
    {"AppSkinBattery_TY", 2},
    {"AppSkinBattery_W", 22},
    {"AppSkinBattery_H", 15},
    {"AppSkinFuncBar_LX", 165},
    {"AppSkinFuncBar_TY", 87},
    {"AppSkinFuncBar_W", 115},
    {"AppSkinFuncBar_H", 46},
    {"AppSkinFuncBar_SEP", 10},
    {"AppSkinFunc_LX", 216},
    {"AppSkinFunc_TY", 58},
    {"AppSkinFunc_W", 51},
    {"AppSkinFunc_H", 51},
    {"AppSkinFunc_SEP", 3},
    {"AppSkinFunc_Arrange_Direction", 0},
};

} // namespace skintest
