/*
 * Fills the array by position from the name table, stopping at the first failed read.
 */
#include "panel/PanelSkin.h"

#include "compat/commonry/ResourceLoader.h"

namespace panel {

bool ReadPanelSkin(HINSTANCE skin, std::array<std::int32_t, 48>& values, std::string& missing)
{
    for (std::size_t i = 0; i < kPanelSkinNames.size(); ++i) {
        if (!ReadSkinConst(skin, kPanelSkinNames[i], values[i])) {
            // Values before index i have already been overwritten.
            missing = kPanelSkinNames[i];
            return false;
        }
    }
    return true;
}

} // namespace panel
