#include "modules/Reelhouse/preview/SkinThumbButton.h"

namespace reelhouse {

CSkinThumbButton::CSkinThumbButton(QWidget* parent)
    : SkinStripButton(parent)
{
    // Made empty; the bitmap gives it its size.
    resize(0, 0);
}

void CSkinThumbButton::SetBitmap(UINT bitmapId, int frameWidth, int frameHeight)
{
    SetBitmap(std::make_unique<CSkinBitmap>(bitmapId, frameWidth, frameHeight));
}

} // namespace reelhouse
