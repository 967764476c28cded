// Varnish's attach step and its exported layout constants: data symbols that
// readers find by name (GetProcAddress) once the library is loaded. They are
// 0 in the image and set here, before LoadLibraryW returns.
#include "compat/mfc/LibraryAttach.h"
#include "varnish_export.h"

#include <cstdint>

extern "C" {
// The C linkage keeps each name unmangled, so its spelling here is what a lookup by name must use;
// renaming a variable breaks its readers. They are not const because setConstants writes them at
// run time.
VARNISH_EXPORT std::int32_t AppSkinTitleBar_H = 0;
VARNISH_EXPORT std::int32_t AppSkinPanel_W = 0;
// Panel_W and Panel_H are set to 286 and 570, the size of picture 20521, so artwork and numbers
// have to change together.
VARNISH_EXPORT std::int32_t AppSkinPanel_H = 0;
VARNISH_EXPORT std::int32_t AppSkinSysBtn_RX = 0;
VARNISH_EXPORT std::int32_t AppSkinSysBtn_TY = 0;
VARNISH_EXPORT std::int32_t AppSkinSysBtn_W = 0;
VARNISH_EXPORT std::int32_t AppSkinSysBtn_H = 0;
VARNISH_EXPORT std::int32_t AppSkinHandset_LX = 0;
VARNISH_EXPORT std::int32_t AppSkinHandset_TY = 0;
VARNISH_EXPORT std::int32_t AppSkinHandset_W = 0;
VARNISH_EXPORT std::int32_t AppSkinHandset_H = 0;
VARNISH_EXPORT std::int32_t AppSkinVXLogo_LX = 0;
VARNISH_EXPORT std::int32_t AppSkinVXLogo_TY = 0;
VARNISH_EXPORT std::int32_t AppSkinVXLogo_W = 0;
VARNISH_EXPORT std::int32_t AppSkinVXLogo_H = 0;
VARNISH_EXPORT std::int32_t AppSkinStatus_LX = 0;
VARNISH_EXPORT std::int32_t AppSkinStatus_TY = 0;
VARNISH_EXPORT std::int32_t AppSkinStatus_W = 0;
VARNISH_EXPORT std::int32_t AppSkinStatus_H = 0;
VARNISH_EXPORT std::int32_t AppSkinStatusTip_LX = 0;
VARNISH_EXPORT std::int32_t AppSkinStatusTip_TY = 0;
// Set to 111, which equals StatusTip_LX plus half of StatusTip_W: 63 + 96 / 2.
VARNISH_EXPORT std::int32_t AppSkinStatusTip_X = 0;
VARNISH_EXPORT std::int32_t AppSkinStatusTip_Y = 0;
VARNISH_EXPORT std::int32_t AppSkinStatusTip_W = 0;
VARNISH_EXPORT std::int32_t AppSkinStatusTip_H = 0;
VARNISH_EXPORT std::int32_t AppSkinHSInfoBar_LX = 0;
VARNISH_EXPORT std::int32_t AppSkinHSInfoBar_TY = 0;
VARNISH_EXPORT std::int32_t AppSkinHSInfoBar_W = 0;
VARNISH_EXPORT std::int32_t AppSkinHSInfoBar_H = 0;
// The Signal span, 2 to 24, and the Battery span, 65 to 87, both fit in HSInfoBar_W, which is 90.
VARNISH_EXPORT std::int32_t AppSkinSignal_LX = 0;
VARNISH_EXPORT std::int32_t AppSkinSignal_TY = 0;
VARNISH_EXPORT std::int32_t AppSkinSignal_W = 0;
VARNISH_EXPORT std::int32_t AppSkinSignal_H = 0;
VARNISH_EXPORT std::int32_t AppSkinBattery_LX = 0;
VARNISH_EXPORT std::int32_t AppSkinBattery_TY = 0;
VARNISH_EXPORT std::int32_t AppSkinBattery_W = 0;
VARNISH_EXPORT std::int32_t AppSkinBattery_H = 0;
VARNISH_EXPORT std::int32_t AppSkinFuncBar_LX = 0;
VARNISH_EXPORT std::int32_t AppSkinFuncBar_TY = 0;
VARNISH_EXPORT std::int32_t AppSkinFuncBar_W = 0;
VARNISH_EXPORT std::int32_t AppSkinFuncBar_H = 0;
VARNISH_EXPORT std::int32_t AppSkinFuncBar_SEP = 0;
VARNISH_EXPORT std::int32_t AppSkinFunc_LX = 0;
VARNISH_EXPORT std::int32_t AppSkinFunc_TY = 0;
VARNISH_EXPORT std::int32_t AppSkinFunc_W = 0;
VARNISH_EXPORT std::int32_t AppSkinFunc_H = 0;
VARNISH_EXPORT std::int32_t AppSkinFunc_SEP = 0;
// Its final value is also 0, as is that of AppSkinHandset_LX, so neither can show whether the
// values have been set yet.
VARNISH_EXPORT std::int32_t AppSkinFunc_Arrange_Direction = 0;
}

namespace {

// Ties an exported variable to its value. The table's rows are const, but the variable behind
// target stays writable.
struct Constant
{
    std::int32_t* target;
    std::int32_t value;
};

// One row for each exported variable, in the order of the declarations. A variable without a row
// would stay 0 with no error, so a new export needs its row here and one in kVarnishConstants. The
// rows hold only addresses and literals, so the table is ready before any code of the library
// runs.
const Constant kConstants[] = {
    {&AppSkinTitleBar_H, 35},
    {&AppSkinPanel_W, 286},
    {&AppSkinPanel_H, 570},
    {&AppSkinSysBtn_RX, 15},
    {&AppSkinSysBtn_TY, 8},
    {&AppSkinSysBtn_W, 22},
    {&AppSkinSysBtn_H, 22},
    {&AppSkinHandset_LX, 0},
    {&AppSkinHandset_TY, 38},
    {&AppSkinHandset_W, 224},
    {&AppSkinHandset_H, 532},
    {&AppSkinVXLogo_LX, 74},
    {&AppSkinVXLogo_TY, 104},
    {&AppSkinVXLogo_W, 77},
    {&AppSkinVXLogo_H, 58},
    {&AppSkinStatus_LX, 97},
    {&AppSkinStatus_TY, 182},
    {&AppSkinStatus_W, 32},
    {&AppSkinStatus_H, 12},
    {&AppSkinStatusTip_LX, 63},
    {&AppSkinStatusTip_TY, 111},
    {&AppSkinStatusTip_X, 111},
    {&AppSkinStatusTip_Y, 252},
    {&AppSkinStatusTip_W, 96},
    {&AppSkinStatusTip_H, 133},
    {&AppSkinHSInfoBar_LX, 66},
    {&AppSkinHSInfoBar_TY, 76},
    {&AppSkinHSInfoBar_W, 90},
    {&AppSkinHSInfoBar_H, 19},
    {&AppSkinSignal_LX, 2},
    {&AppSkinSignal_TY, 2},
    {&AppSkinSignal_W, 22},
    {&AppSkinSignal_H, 15},
    {&AppSkinBattery_LX, 65},
    {&AppSkinBattery_TY, 2},
    {&AppSkinBattery_W, 22},
    {&AppSkinBattery_H, 15},
    {&AppSkinFuncBar_LX, 165},
    {&AppSkinFuncBar_TY, 87},
    {&AppSkinFuncBar_W, 115},
    {&AppSkinFuncBar_H, 46},
    {&AppSkinFuncBar_SEP, 10},
    {&AppSkinFunc_LX, 216},
    {&AppSkinFunc_TY, 58},
    {&AppSkinFunc_W, 51},
    {&AppSkinFunc_H, 51},
    {&AppSkinFunc_SEP, 3},
    {&AppSkinFunc_Arrange_Direction, 0},
};

// Copies each value through its pointer. No step can fail, so the result is true, and a second run
// would write the same values again.
bool setConstants()
{
    for (const Constant& constant : kConstants)
        *constant.target = constant.value;
    return true;
}

} // namespace

// setConstants is local to this file, so the attach macro has to stand here, below its definition.
VX_ATTACH_LIBRARY_WITH(Varnish, setConstants)
