// The video view's skinned buttons take the media views' shared look.
#pragma once

#include "modules/MediaShelf/skin/SkinButtonLook.h"

namespace reelhouse {

using mediashelf::ButtonSkin;
using mediashelf::kButtonSkinKey;
using mediashelf::skinButton;

} // namespace reelhouse
