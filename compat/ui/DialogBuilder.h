// Makes a dialog template's controls as Qt widgets on a window: geometry
// from dialog units with fixed base units 6 x 13 (the 8-point dialog font at
// 96 dpi), so layouts do not drift with the Linux font, grown by the UI
// font's height over the 9-point design font's; "MS Sans Serif" and
// "Arial" become Liberation Sans. Each control gets its id (object name
// "c<id>") and sends the WM_COMMAND / WM_NOTIFY codes the suite handles.
// GUI thread only.
#pragma once

#include "compat/mfc/ResourceTypes.h"
#include "verdigoui_export.h"

#include "compat/ui/UiTypes.h"

#include <QRect>

#include <cstdint>

class QWidget;

namespace compat::ui {

// Dialog units to pixels (rounded as MapDialogRect does).
VERDIGOUI_EXPORT QRect dialogUnitsToPixels(int x, int y, int width, int height);
VERDIGOUI_EXPORT QWidget* createControl(QWidget* parent, const compat::DialogControl& control);
// The same at a rectangle in pixels (the control classes' Create).
VERDIGOUI_EXPORT QWidget* createControlAt(QWidget* parent, const compat::DialogControl& control, const QRect& pixels);
// The same from a control class's Create: WS_VISIBLE and WS_DISABLED of the
// window style become the template's HIDDEN and DISABLED words.
VERDIGOUI_EXPORT QWidget* createControlAt(
    QWidget* parent, compat::DialogControl control, std::uint32_t style, const RECT& rect);
// Sizes the window to the template and makes every control. Controls
// already there (a second call) are left alone; false then.
VERDIGOUI_EXPORT bool buildFromTemplate(QWidget* window, const compat::DialogTemplate& dialog);

} // namespace compat::ui
