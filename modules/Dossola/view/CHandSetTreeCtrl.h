// The handset pane's folder tree: white, dark grey text, and the selected
// folder drawn over a stretched bitmap with its name centred on it (a plain
// band of the selection colour when the bitmap is missing). Host UI thread.
#pragma once

#include "dossola_export.h"

#include "compat/ui/CTreeCtrl.h"
#include "compat/win/WinGdiTypes.h"

#include <QPixmap>

class DOSSOLA_EXPORT CHandSetTreeCtrl : public CTreeCtrl
{
public:
    static constexpr COLORREF kText = 0x303030;
    static constexpr COLORREF kBackground = 0xFFFFFF;
    static constexpr COLORREF kSelectedBack = 0xFDCE92;

    // False when the module holds no bitmap of that id.
    bool SetSelectionBitmap(UINT id);
    // Takes over the drawing of the attached tree.
    void InstallLook();
    const QPixmap& SelectionBitmap() const { return m_bitmap; }

private:
    QPixmap m_bitmap;
};
