// Skinned push buttons of the image dialogs: the control library's skinned
// button on a template's button, a picture per state from the skin library
// (normal, down, over, greyed, focus; magenta keyed), no caption, a tool
// tip. GUI thread only.
#pragma once

#include "compat/trellis/CxSkinButton.h"
#include "compat/win/WinHandles.h"

#include <array>
#include <string>

class QWidget;

namespace sundrix::ui {

// Attaches button to the dialog's control id and skins it (0 or a missing
// id: no picture for that state). Without a skin library the button keeps
// its template caption, so it stays readable.
void skinButton(CxSkinButton& button, QWidget* dialog, int id, HINSTANCE skin, const std::array<UINT, 5>& ids,
    const std::u16string& tip);

} // namespace sundrix::ui
