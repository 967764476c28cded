/*
 * Loads pictures by resource id, turns a key colour transparent and cuts strips into the
 * equal-width slots of an image list. A strip passed as an image is cut at once, while one added
 * by id usually leaves slots that hold just the bitmap id, mask and left edge. The first pixmap()
 * call on such a slot decodes the bitmap and fills every slot waiting on the same id and mask.
 */
#include "compat/ui/CImageList.h"

#include "compat/mfc/ResourceChain.h"
#include "compat/ui/ResourceImages.h"

#include <QString>

namespace compat::ui {

QImage keyedImage(QImage image, COLORREF key)
{
    image = image.convertToFormat(QImage::Format_ARGB32);
    // COLORREF has red in the low byte and QRgb has blue there, so the channels are reordered:
    // 0x000000FF, pure red, becomes 0xFFFF0000. The compare below ignores alpha, so a
    // half-transparent pixel of the key colour matches too.
    const QRgb match = qRgb(key & 0xFF, (key >> 8) & 0xFF, (key >> 16) & 0xFF);
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if ((line[x] & 0x00FFFFFF) == (match & 0x00FFFFFF))
                line[x] = 0;
        }
    }
    return image;
}

QImage loadImage(UINT id, std::optional<COLORREF> transparent)
{
    registerResourceImages();
    const compat::ImageEntry* entry = compat::ResourceChain::process().findImage(id);
    if (!entry)
        return {};
    QImage image = readResourceImage(*entry);
    if (image.isNull())
        return {};
    return transparent && *transparent != CLR_NONE ? keyedImage(std::move(image), *transparent) : image;
}

} // namespace compat::ui

BOOL CImageList::Create(int cx, int cy, UINT, int initial, int)
{
    if (cx <= 0 || cy <= 0)
        return FALSE;
    m_cx = cx;
    m_cy = cy;
    m_images.clear();
    // A negative count cast to size_t would ask for an enormous reservation.
    m_images.reserve(static_cast<std::size_t>(std::max(initial, 0)));
    return TRUE;
}

BOOL CImageList::Create(UINT bitmapId, int cx, int, COLORREF mask)
{
    const QImage strip = compat::ui::loadImage(bitmapId);
    if (strip.isNull() || cx <= 0)
        return FALSE;
    m_cx = cx;
    m_cy = strip.height();
    m_images.clear();
    // A strip narrower than cx makes Add fail, and by then the old images are gone.
    return Add(strip, mask) >= 0 ? TRUE : FALSE;
}

int CImageList::Add(const QImage& image, COLORREF mask)
{
    if (image.isNull() || m_cx <= 0 || image.width() < m_cx)
        return -1;
    std::vector<QPixmap> pieces;
    cutPieces(image, mask, pieces);
    const int first = static_cast<int>(m_images.size());
    for (QPixmap& piece : pieces)
        m_images.push_back(Slot{std::move(piece)});
    return first;
}

int CImageList::Add(UINT bitmapId, COLORREF mask)
{
    // Id 0 is refused because a zero bitmapId marks a slot as already decoded.
    if (m_cx <= 0 || bitmapId == 0)
        return -1;
    compat::ui::registerResourceImages();
    const compat::ImageEntry* entry = compat::ResourceChain::process().findImage(bitmapId);
    if (!entry)
        return -1;
    if (entry->width <= 0) // no recorded size to count the pieces by
        return Add(compat::ui::loadImage(bitmapId), mask);
    if (entry->width < m_cx)
        return -1;
    const int first = static_cast<int>(m_images.size());
    for (int x = 0; x + m_cx <= entry->width; x += m_cx)
        m_images.push_back(Slot{QPixmap(), bitmapId, mask, x});
    return first;
}

void CImageList::cutPieces(const QImage& image, COLORREF mask, std::vector<QPixmap>& pieces) const
{
    const QImage source = mask != CLR_NONE ? compat::ui::keyedImage(image, mask) : image;
    // Only whole pieces are cut: a 50-pixel strip with 16-pixel cells gives pieces at 0, 16 and 32
    // and drops the last 2 pixels. The height is capped because QImage::copy pads whatever lies
    // outside the image.
    for (int x = 0; x + m_cx <= source.width(); x += m_cx)
        pieces.push_back(QPixmap::fromImage(source.copy(x, 0, m_cx, std::min(m_cy, source.height()))));
}

// Every waiting piece of the bitmap is cut from the one decoding.
void CImageList::decode(UINT bitmapId, COLORREF mask) const
{
    const QImage image = compat::ui::loadImage(bitmapId);
    const QImage source = image.isNull() || mask == CLR_NONE ? image : compat::ui::keyedImage(image, mask);
    for (Slot& slot : m_images) {
        if (slot.bitmapId != bitmapId || slot.mask != mask)
            continue;
        // Cleared even when decoding failed, so these slots stay null and do not trigger another
        // attempt.
        slot.bitmapId = 0;
        if (!source.isNull() && slot.x + m_cx <= source.width())
            slot.picture = QPixmap::fromImage(source.copy(slot.x, 0, m_cx, std::min(m_cy, source.height())));
    }
}

BOOL CImageList::Remove(int index)
{
    if (index == -1) {
        m_images.clear();
        return TRUE;
    }
    if (index < 0 || index >= GetImageCount())
        return FALSE;
    // Later images move down one index; waiting slots keep their own left edge, so they still get
    // the right piece.
    m_images.erase(m_images.begin() + index);
    return TRUE;
}

QPixmap CImageList::pixmap(int index) const
{
    if (index < 0 || index >= GetImageCount())
        return QPixmap();
    // The reference stays valid across decode, which fills slots in place without resizing the
    // vector.
    const Slot& slot = m_images[static_cast<std::size_t>(index)];
    if (slot.bitmapId != 0)
        decode(slot.bitmapId, slot.mask);
    return slot.picture;
}
