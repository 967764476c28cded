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
    // The same for a bitmap of the resource chain, whose pieces are counted
    // from its recorded size and decoded when one is first asked for: a list
    // of many pictures of which few are drawn decodes only those. A bitmap
    // that turns out unreadable then gives null pictures in its places.
    int Add(UINT bitmapId, COLORREF mask);
    BOOL Remove(int index);
    void RemoveAll() { m_images.clear(); }
    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    QSize imageSize() const { return QSize(m_cx, m_cy); }
    QPixmap pixmap(int index) const;

private:
    struct Slot
    {
        QPixmap picture;
        // Not yet decoded: the bitmap it is cut from (0 once it is), with the
        // key colour and the piece's left edge.
        UINT bitmapId = 0;
        COLORREF mask = CLR_NONE;
        int x = 0;
    };
    void cutPieces(const QImage& image, COLORREF mask, std::vector<QPixmap>& pieces) const;
    void decode(UINT bitmapId, COLORREF mask) const;

    int m_cx = 0;
    int m_cy = 0;
    mutable std::vector<Slot> m_images;
};
