// Every layout constant Lacquer exports, with the value readers get.
#pragma once

#include <cstdint>

namespace skintest {

// Holds a name where the library's own table holds an address, so an entry can be checked the way
// an outside reader finds it.
struct ExpectedConstant
{
    // Must match the exported symbol letter for letter; the compiler cannot notice a misspelling
    // in a string.
    const char* name;
    std::int32_t value;
};

// Kept by hand beside the table in LacquerSkin.cpp, so a new or changed constant has to be entered
// in both. AppSkinFuncBtn_W is the exception in origin: its final value is the width of bitmap
// 912, so the 46 here must follow the picture and not the table.
inline constexpr ExpectedConstant kLacquerConstants[] = {
    {"AppSkinTitleBar_H", 28},
    {"AppSkinModuleBtn_X", 80},
    {"AppSkinModuleBtn_Y", 45},
    {"AppSkinModuleBtn_W", 83},
    {"AppSkinModuleBtn_H", 59},
    {"AppSkinModuleBtn_SEP", 7},
    {"AppSkinStatusWnd_Y", 5},
    {"AppSkinStatusWnd_H", 14},
    {"AppSkinStatusWnd_L", 30},
    {"AppSkinStatusWnd_R", 30},
    {"AppSkinStatusBtn_W", 27},
    {"AppSkinStatusBtn_H", 20},
    {"AppSkinStatusBtn_L", 12},
    {"AppSkinStatusBtn_R", 250},
    {"AppSkinSysBtn_X", 25},
    {"AppSkinSysBtn_Y", 3},
    {"AppSkinSysBtn_W", 19},
    {"AppSkinSysBtn_H", 19},
    {"AppSkinSysBtn_SEP", 0},
    {"AppSkinMenuBtn_X", 15},
    {"AppSkinMenuBtn_Y", 3},
    {"AppSkinMenuBtn_W", 50},
    {"AppSkinMenuBtn_H", 22},
    {"AppSkinMenuBtn_SEP", 10},
    {"AppSkinFuncBtn_X", 12},
    {"AppSkinFuncBtn_Y", 6},
    {"AppSkinFuncBtn_W", 46},
    {"AppSkinFuncBtn_H", 44},
    {"AppSkinFuncBtn_SEP", 10},
    {"AppSkinMainTopBg_X", 0},
    {"AppSkinMainTopBg_Y", 0},
    {"AppSkinMainTopBg_W", 754},
    {"AppSkinMainTopBg_H", 28},
    {"AppSkinMainTopBg_RX", 630},
    {"AppSkinMainTopBg_RW", 20},
    {"AppSkinMainBtmBg_X", 0},
    {"AppSkinMainBtmBg_Y", 527},
    {"AppSkinMainBtmBg_W", 754},
    {"AppSkinMainBtmBg_H", 29},
    {"AppSkinMainBtmBg_RX", 360},
    {"AppSkinMainBtmBg_RW", 20},
    {"AppSkinMainLftBg_X", 0},
    {"AppSkinMainLftBg_Y", 28},
    {"AppSkinMainLftBg_W", 192},
    {"AppSkinMainLftBg_H", 500},
    {"AppSkinMainLftBg_RY", 260},
    {"AppSkinMainLftBg_RH", 20},
    {"AppSkinMainRgtBg_X", 753},
    {"AppSkinMainRgtBg_Y", 28},
    {"AppSkinMainRgtBg_W", 1},
    {"AppSkinMainRgtBg_H", 500},
    {"AppSkinMainRgtBg_RY", 260},
    {"AppSkinMainRgtBg_RH", 20},
    {"AppSkinResize_W", 20},
    {"AppSkinResize_H", 15},
};

} // namespace skintest
