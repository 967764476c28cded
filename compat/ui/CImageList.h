// Images by resource id, and image lists: equal-width pictures cut from a
// strip bitmap of the resource chain, optionally with a colour keyed to
// transparent (magenta, 0xFF00FF, in the suite's skins). GUI thread only.
#pragma once

#include "compat/ui/UiTypes.h"
#include "compat/win/WinGdiTypes.h"
#include "verdigoui_export.h"

#include <QImage>
#include <QPixmap>

#include <optional>
#include <vector>

namespace compat::ui {

// The image of a resource id (bitmap, icon, cursor, PNG, GIF's first frame);
// null when no library has it or it does not decode. With a key colour,
// pixels of exactly that colour become transparent.
VERDIGOUI_EXPORT QImage loadImage(UINT id, std::optional<COLORREF> transparent = std::nullopt);
// A copy with every pixel of exactly that colour made transparent.
VERDIGOUI_EXPORT QImage keyedImage(QImage image, COLORREF key);

} // namespace compat::ui

inline constexpr COLORREF CLR_NONE = 0xFFFFFFFF;

class VERDIGOUI_EXPORT CImageList
{
public:
    // An empty list of cx x cy images.
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    // A list cut from bitmap id into cx-wide images; mask CLR_NONE keeps
    // every colour. FALSE when the bitmap is missing.
    BOOL Create(UINT bitmapId, int cx, int grow, COLORREF mask);
    // Adds every cx-wide piece of the image; the index of the first, -1 on
    // failure.
    int Add(const QImage& image, COLORREF mask = CLR_NONE);
    int Add(UINT bitmapId, COLORREF mask);
    BOOL Remove(int index);
    void RemoveAll() { m_images.clear(); }
    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    QSize imageSize() const { return QSize(m_cx, m_cy); }
    QPixmap pixmap(int index) const;

private:
    int m_cx = 0;
    int m_cy = 0;
    std::vector<QPixmap> m_images;
};
