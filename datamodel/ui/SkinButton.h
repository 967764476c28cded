// Skinned push buttons of the image dialogs: a picture per state from the
// skin library (normal, pressed, hovered, greyed; magenta keyed), no caption,
// a tool tip. GUI thread only.
#pragma once

#include "compat/win/WinHandles.h"

#include <QString>

#include <initializer_list>

class QWidget;

namespace sundrix::ui {

// ids: normal, down, over and grey bitmaps (0 or a missing one: no picture
// for that state). Without a skin library the button keeps a short caption.
void skinButton(QWidget* button, HINSTANCE skin, std::initializer_list<int> ids, const QString& tip);

} // namespace sundrix::ui
