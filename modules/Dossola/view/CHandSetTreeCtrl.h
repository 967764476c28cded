// The handset pane's folder tree: white, dark grey text, a picture per
// folder kind, and the selected folder drawn with its open picture and its
// name centred over a stretched bitmap (a plain band of the selection colour
// when the bitmap is missing). Host UI thread.
#pragma once

#include "dossola_export.h"

#include "compat/ui/CTreeCtrl.h"
#include "compat/win/WinGdiTypes.h"

#include <QPixmap>

#include <cstdint>

class CImageList;

namespace dossola {

// The folder pictures of the handset trees (the pane's and the sync
// dialog's): 26 images, for each folder kind a closed one and, next to it,
// the open one shown while the folder is selected.
inline constexpr int kFolderImageCount = 26;
// The kind's closed image (its open image is the next); 0 for a kind the
// table does not know.
DOSSOLA_EXPORT int FolderIconIndex(std::uint32_t kind);
// Fills list with the 16 x 16 pictures, magenta transparent; a missing
// bitmap leaves a blank picture so the numbers stay. False when any was
// missing.
DOSSOLA_EXPORT bool BuildFolderImages(CImageList& list);

} // namespace dossola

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
