// Lacquer's attach step and its exported layout constants: data symbols that
// readers find by name (GetProcAddress) once the library is loaded. They are
// 0 in the image and set here, before LoadLibraryW returns.
#include "compat/mfc/LibraryAttach.h"
#include "lacquer_export.h"

#include "compat/mfc/ResourceSet.h"

#include <cstdint>

extern "C" {
// C linkage keeps the names undecorated, so a lookup by the plain name finds them. The lookup
// gives the address of the variable, which a reader must dereference as a 32-bit integer. They are
// not const because they are written when the library attaches.
LACQUER_EXPORT std::int32_t AppSkinTitleBar_H = 0;
LACQUER_EXPORT std::int32_t AppSkinModuleBtn_X = 0;
LACQUER_EXPORT std::int32_t AppSkinModuleBtn_Y = 0;
LACQUER_EXPORT std::int32_t AppSkinModuleBtn_W = 0;
LACQUER_EXPORT std::int32_t AppSkinModuleBtn_H = 0;
LACQUER_EXPORT std::int32_t AppSkinModuleBtn_SEP = 0;
LACQUER_EXPORT std::int32_t AppSkinStatusWnd_Y = 0;
LACQUER_EXPORT std::int32_t AppSkinStatusWnd_H = 0;
LACQUER_EXPORT std::int32_t AppSkinStatusWnd_L = 0;
LACQUER_EXPORT std::int32_t AppSkinStatusWnd_R = 0;
LACQUER_EXPORT std::int32_t AppSkinStatusBtn_W = 0;
LACQUER_EXPORT std::int32_t AppSkinStatusBtn_H = 0;
LACQUER_EXPORT std::int32_t AppSkinStatusBtn_L = 0;
LACQUER_EXPORT std::int32_t AppSkinStatusBtn_R = 0;
LACQUER_EXPORT std::int32_t AppSkinSysBtn_X = 0;
LACQUER_EXPORT std::int32_t AppSkinSysBtn_Y = 0;
LACQUER_EXPORT std::int32_t AppSkinSysBtn_W = 0;
LACQUER_EXPORT std::int32_t AppSkinSysBtn_H = 0;
// This one stays 0 after the attach step as well, so a reader cannot take 0 as a sign that a
// constant was not set.
LACQUER_EXPORT std::int32_t AppSkinSysBtn_SEP = 0;
LACQUER_EXPORT std::int32_t AppSkinMenuBtn_X = 0;
LACQUER_EXPORT std::int32_t AppSkinMenuBtn_Y = 0;
LACQUER_EXPORT std::int32_t AppSkinMenuBtn_W = 0;
LACQUER_EXPORT std::int32_t AppSkinMenuBtn_H = 0;
LACQUER_EXPORT std::int32_t AppSkinMenuBtn_SEP = 0;
LACQUER_EXPORT std::int32_t AppSkinFuncBtn_X = 0;
LACQUER_EXPORT std::int32_t AppSkinFuncBtn_Y = 0;
// Written twice during attach: first from the table, then with the width of bitmap 912, which is
// the value that stays.
LACQUER_EXPORT std::int32_t AppSkinFuncBtn_W = 0;
LACQUER_EXPORT std::int32_t AppSkinFuncBtn_H = 0;
LACQUER_EXPORT std::int32_t AppSkinFuncBtn_SEP = 0;
LACQUER_EXPORT std::int32_t AppSkinMainTopBg_X = 0;
LACQUER_EXPORT std::int32_t AppSkinMainTopBg_Y = 0;
LACQUER_EXPORT std::int32_t AppSkinMainTopBg_W = 0;
LACQUER_EXPORT std::int32_t AppSkinMainTopBg_H = 0;
LACQUER_EXPORT std::int32_t AppSkinMainTopBg_RX = 0;
LACQUER_EXPORT std::int32_t AppSkinMainTopBg_RW = 0;
LACQUER_EXPORT std::int32_t AppSkinMainBtmBg_X = 0;
LACQUER_EXPORT std::int32_t AppSkinMainBtmBg_Y = 0;
LACQUER_EXPORT std::int32_t AppSkinMainBtmBg_W = 0;
LACQUER_EXPORT std::int32_t AppSkinMainBtmBg_H = 0;
LACQUER_EXPORT std::int32_t AppSkinMainBtmBg_RX = 0;
LACQUER_EXPORT std::int32_t AppSkinMainBtmBg_RW = 0;
LACQUER_EXPORT std::int32_t AppSkinMainLftBg_X = 0;
LACQUER_EXPORT std::int32_t AppSkinMainLftBg_Y = 0;
LACQUER_EXPORT std::int32_t AppSkinMainLftBg_W = 0;
LACQUER_EXPORT std::int32_t AppSkinMainLftBg_H = 0;
LACQUER_EXPORT std::int32_t AppSkinMainLftBg_RY = 0;
LACQUER_EXPORT std::int32_t AppSkinMainLftBg_RH = 0;
// The table's numbers fit together: this X of 753 plus the width of 1 gives 754, the width of both
// the top and bottom pieces. Changing one of them calls for a look at the others.
LACQUER_EXPORT std::int32_t AppSkinMainRgtBg_X = 0;
LACQUER_EXPORT std::int32_t AppSkinMainRgtBg_Y = 0;
LACQUER_EXPORT std::int32_t AppSkinMainRgtBg_W = 0;
LACQUER_EXPORT std::int32_t AppSkinMainRgtBg_H = 0;
LACQUER_EXPORT std::int32_t AppSkinMainRgtBg_RY = 0;
LACQUER_EXPORT std::int32_t AppSkinMainRgtBg_RH = 0;
LACQUER_EXPORT std::int32_t AppSkinResize_W = 0;
LACQUER_EXPORT std::int32_t AppSkinResize_H = 0;
}

namespace {

// Ties an exported variable to its value by address, so a misspelt name fails to compile.
struct Constant
{
    std::int32_t* target;
    std::int32_t value;
};

// Needs one entry for each variable exported above; one left out gives no error and simply stays
// 0. The order does not matter. The same values are listed by name in tests/LacquerConstants.h, so
// a change here has to be made there too.
const Constant kConstants[] = {
    {&AppSkinTitleBar_H, 28},
    {&AppSkinModuleBtn_X, 80},
    {&AppSkinModuleBtn_Y, 45},
    {&AppSkinModuleBtn_W, 83},
    {&AppSkinModuleBtn_H, 59},
    {&AppSkinModuleBtn_SEP, 7},
    {&AppSkinStatusWnd_Y, 5},
    {&AppSkinStatusWnd_H, 14},
    {&AppSkinStatusWnd_L, 30},
    {&AppSkinStatusWnd_R, 30},
    {&AppSkinStatusBtn_W, 27},
    {&AppSkinStatusBtn_H, 20},
    {&AppSkinStatusBtn_L, 12},
    {&AppSkinStatusBtn_R, 250},
    {&AppSkinSysBtn_X, 25},
    {&AppSkinSysBtn_Y, 3},
    {&AppSkinSysBtn_W, 19},
    {&AppSkinSysBtn_H, 19},
    {&AppSkinSysBtn_SEP, 0},
    {&AppSkinMenuBtn_X, 15},
    {&AppSkinMenuBtn_Y, 3},
    {&AppSkinMenuBtn_W, 50},
    {&AppSkinMenuBtn_H, 22},
    {&AppSkinMenuBtn_SEP, 10},
    {&AppSkinFuncBtn_X, 12},
    {&AppSkinFuncBtn_Y, 6},
    {&AppSkinFuncBtn_W, 46},
    {&AppSkinFuncBtn_H, 44},
    {&AppSkinFuncBtn_SEP, 10},
    {&AppSkinMainTopBg_X, 0},
    {&AppSkinMainTopBg_Y, 0},
    {&AppSkinMainTopBg_W, 754},
    {&AppSkinMainTopBg_H, 28},
    {&AppSkinMainTopBg_RX, 630},
    {&AppSkinMainTopBg_RW, 20},
    {&AppSkinMainBtmBg_X, 0},
    {&AppSkinMainBtmBg_Y, 527},
    {&AppSkinMainBtmBg_W, 754},
    {&AppSkinMainBtmBg_H, 29},
    {&AppSkinMainBtmBg_RX, 360},
    {&AppSkinMainBtmBg_RW, 20},
    {&AppSkinMainLftBg_X, 0},
    {&AppSkinMainLftBg_Y, 28},
    {&AppSkinMainLftBg_W, 192},
    {&AppSkinMainLftBg_H, 500},
    {&AppSkinMainLftBg_RY, 260},
    {&AppSkinMainLftBg_RH, 20},
    {&AppSkinMainRgtBg_X, 753},
    {&AppSkinMainRgtBg_Y, 28},
    {&AppSkinMainRgtBg_W, 1},
    {&AppSkinMainRgtBg_H, 500},
    {&AppSkinMainRgtBg_RY, 260},
    {&AppSkinMainRgtBg_RH, 20},
    {&AppSkinResize_W, 20},
    {&AppSkinResize_H, 15},
};

} // namespace

// Declared outside the unnamed namespace on purpose: inside it, the name would mean a separate
// function private to this source file.
bool vxRegisterResources_Lacquer(compat::ResourceSet& set);

namespace {

// The function buttons are as wide as bitmap 912; its width is the one the
// resource compiler read from the picture and checked against images.txt.
bool setConstants(const compat::ResourceSet& own)
{
    // The table goes first because it also holds a value for AppSkinFuncBtn_W; run after the
    // lookup, it would put 46 back over the picture's width.
    for (const Constant& constant : kConstants)
        *constant.target = constant.value;
    // The set must already hold the library's own pictures at this point, or the lookup finds
    // nothing.
    const compat::ImageEntry* width = own.findImage(912);
    // A missing entry or a width of zero or less makes the step report failure. The table's values
    // are already in place by then, so the button width stays at 46.
    if (width == nullptr || width->width <= 0)
        return false;
    AppSkinFuncBtn_W = width->width;
    return true;
}

} // namespace

// Hands setConstants to the attach code of this library; its bool result is the only way it
// reports a failure.
VX_ATTACH_LIBRARY_READING(Lacquer, setConstants)
