// Window messages between the contact view, the editors and their controls,
// and the editors' one report of their own. GUI thread only.
#pragma once

#include "rolodeck_export.h"

#include "compat/ui/UiTypes.h"
#include "sdk/CxString.h"
#include "sdk/ModuleMessages.h"

// wParam tab id; posted on a click, sent by CIndexBar::SelectTab.
inline constexpr UINT WM_INDEX_TAB_SELECTED = 0x0EDC;
// Posted after a dropped picture became the contact's photo.
inline constexpr UINT WM_CONTACT_PHOTO_CHANGED = 0x0EDD;
// wParam mouse key flags, lParam the sender's tag.
inline constexpr UINT WM_CONTACT_PHOTO_DBLCLK = 0x0EE0;
// wParam 100, lParam the picture's path (UTF-16), sent to every descendant
// of the main window by the modules that offer a picture as a photo.
using modmsg::WM_SET_CONTACT_THUMB;

namespace rolodeck {

inline constexpr UINT kMkLButton = 0x0001;
inline constexpr UINT kMkShift = 0x0004;
inline constexpr UINT kMkControl = 0x0008;

// "The picture cannot be read: <path>" in a module message box.
ROLODECK_EXPORT void ReportUnreadablePicture(const CxString& path);

} // namespace rolodeck
