// The media views' skinned buttons: their pictures in the skin library and
// how a button takes them, shared by the album and video views.
#pragma once

#include "mediashelf_export.h"

#include "compat/trellis/CxSkinButton.h"

#include <array>

namespace mediashelf {

// The colour the skin's pictures show the background through.
inline constexpr COLORREF kButtonSkinKey = 0xFF00FF;

// A skinned button's pictures in the skin library, in the order the button
// takes them: the four states (normal, down, over, greyed), a focus picture
// and the four caption pictures.
struct ButtonSkin
{
    UINT tip;
    std::array<UINT, 4> states;
    UINT focus;
    std::array<UINT, 4> captions;
    // Over the toolbar band at the function buttons' place, or at the
    // button's own picture size.
    bool funcButton;
};

// The button loses its caption (the tool tip names it) and takes the
// skin's pictures over its piece of the toolbar band, keyed on magenta.
MEDIASHELF_EXPORT void skinButton(CxSkinButton& button, const ButtonSkin& skin);

} // namespace mediashelf
