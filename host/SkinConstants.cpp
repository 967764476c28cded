/*
 * Fills a struct of layout integers from a skin library by going through one table that pairs an
 * export name with a struct member. readSkinConstants writes through those member pointers and
 * stops at the first name it cannot read. hostSkin hands out the one shared copy, which holds
 * zeros until it has been filled, so the read has to come before any layout that uses it.
 */
#include "host/SkinConstants.h"

#include "compat/commonry/HostServices.h"

namespace host {

namespace {

// A member that has no row here stays at its default 0 and readSkinConstants does not report it,
// so a new field needs its row as well. Row order decides which name is reported when several are
// missing.
const SkinConstantName kNames[] = {
    {"AppSkinTitleBar_H", &SkinConstants::TitleBar_H},
    {"AppSkinModuleBtn_X", &SkinConstants::ModuleBtn_X},
    {"AppSkinModuleBtn_Y", &SkinConstants::ModuleBtn_Y},
    {"AppSkinModuleBtn_W", &SkinConstants::ModuleBtn_W},
    {"AppSkinModuleBtn_H", &SkinConstants::ModuleBtn_H},
    {"AppSkinModuleBtn_SEP", &SkinConstants::ModuleBtn_SEP},
    {"AppSkinStatusWnd_Y", &SkinConstants::StatusWnd_Y},
    {"AppSkinStatusWnd_H", &SkinConstants::StatusWnd_H},
    {"AppSkinStatusWnd_L", &SkinConstants::StatusWnd_L},
    {"AppSkinStatusWnd_R", &SkinConstants::StatusWnd_R},
    {"AppSkinStatusBtn_W", &SkinConstants::StatusBtn_W},
    {"AppSkinStatusBtn_H", &SkinConstants::StatusBtn_H},
    {"AppSkinStatusBtn_L", &SkinConstants::StatusBtn_L},
    {"AppSkinStatusBtn_R", &SkinConstants::StatusBtn_R},
    {"AppSkinSysBtn_X", &SkinConstants::SysBtn_X},
    {"AppSkinSysBtn_Y", &SkinConstants::SysBtn_Y},
    {"AppSkinSysBtn_W", &SkinConstants::SysBtn_W},
    {"AppSkinSysBtn_H", &SkinConstants::SysBtn_H},
    {"AppSkinSysBtn_SEP", &SkinConstants::SysBtn_SEP},
    {"AppSkinMenuBtn_X", &SkinConstants::MenuBtn_X},
    {"AppSkinMenuBtn_Y", &SkinConstants::MenuBtn_Y},
    {"AppSkinMenuBtn_W", &SkinConstants::MenuBtn_W},
    {"AppSkinMenuBtn_H", &SkinConstants::MenuBtn_H},
    {"AppSkinMenuBtn_SEP", &SkinConstants::MenuBtn_SEP},
    {"AppSkinFuncBtn_X", &SkinConstants::FuncBtn_X},
    {"AppSkinFuncBtn_Y", &SkinConstants::FuncBtn_Y},
    {"AppSkinFuncBtn_W", &SkinConstants::FuncBtn_W},
    {"AppSkinFuncBtn_H", &SkinConstants::FuncBtn_H},
    {"AppSkinFuncBtn_SEP", &SkinConstants::FuncBtn_SEP},
    {"AppSkinMainTopBg_X", &SkinConstants::MainTopBg_X},
    {"AppSkinMainTopBg_Y", &SkinConstants::MainTopBg_Y},
    {"AppSkinMainTopBg_W", &SkinConstants::MainTopBg_W},
    {"AppSkinMainTopBg_H", &SkinConstants::MainTopBg_H},
    {"AppSkinMainTopBg_RX", &SkinConstants::MainTopBg_RX},
    {"AppSkinMainTopBg_RW", &SkinConstants::MainTopBg_RW},
    {"AppSkinMainBtmBg_X", &SkinConstants::MainBtmBg_X},
    {"AppSkinMainBtmBg_Y", &SkinConstants::MainBtmBg_Y},
    {"AppSkinMainBtmBg_W", &SkinConstants::MainBtmBg_W},
    {"AppSkinMainBtmBg_H", &SkinConstants::MainBtmBg_H},
    {"AppSkinMainBtmBg_RX", &SkinConstants::MainBtmBg_RX},
    {"AppSkinMainBtmBg_RW", &SkinConstants::MainBtmBg_RW},
    {"AppSkinMainLftBg_X", &SkinConstants::MainLftBg_X},
    {"AppSkinMainLftBg_Y", &SkinConstants::MainLftBg_Y},
    {"AppSkinMainLftBg_W", &SkinConstants::MainLftBg_W},
    {"AppSkinMainLftBg_H", &SkinConstants::MainLftBg_H},
    {"AppSkinMainLftBg_RY", &SkinConstants::MainLftBg_RY},
    {"AppSkinMainLftBg_RH", &SkinConstants::MainLftBg_RH},
    {"AppSkinMainRgtBg_X", &SkinConstants::MainRgtBg_X},
    {"AppSkinMainRgtBg_Y", &SkinConstants::MainRgtBg_Y},
    {"AppSkinMainRgtBg_W", &SkinConstants::MainRgtBg_W},
    {"AppSkinMainRgtBg_H", &SkinConstants::MainRgtBg_H},
    {"AppSkinMainRgtBg_RY", &SkinConstants::MainRgtBg_RY},
    {"AppSkinMainRgtBg_RH", &SkinConstants::MainRgtBg_RH},
    {"AppSkinResize_W", &SkinConstants::Resize_W},
    {"AppSkinResize_H", &SkinConstants::Resize_H},
};

} // namespace

std::span<const SkinConstantName> skinConstantNames()
{
    // The span views the static table, so it stays valid for the life of the process.
    return kNames;
}

bool readSkinConstants(HINSTANCE skin, SkinConstants& out, std::string& missing)
{
    for (const SkinConstantName& entry : kNames) {
        // Read into a local first, so a failed call cannot touch out.
        std::int32_t value = 0;
        if (!ReadSkinConst(skin, entry.name, value)) {
            // With AppSkinModuleBtn_W missing, TitleBar_H, ModuleBtn_X and ModuleBtn_Y are already
            // replaced while the later members keep their old values, so after false the struct
            // may be a mix of two states.
            missing = entry.name;
            return false;
        }
        out.*entry.member = value;
    }
    missing.clear();
    return true;
}

SkinConstants& hostSkin()
{
    // Made on the first call and returned by reference, so what one caller writes is what later
    // callers read.
    static SkinConstants skin;
    return skin;
}

} // namespace host
