// Pictures for the lists, bars and scroll bars, by resource id: from a skin
// library when one is given, else from the resource chain. A missing picture
// is logged once per id and library, and the caller draws plainly. GUI
// thread only.
#pragma once

#include "compat/ui/UiTypes.h"
#include "compat/win/WinGdiTypes.h"
#include "compat/win/WinHandles.h"

#include <QColor>
#include <QPixmap>

namespace compat::trellis {

QPixmap viewPicture(UINT id, HINSTANCE module = nullptr);

inline QColor fromColorRef(COLORREF c)
{
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

} // namespace compat::trellis
