// The seek slider's thumb: a bitmap button of up to three frames (normal,
// hover, pressed) that can hand its mouse on to its parent, so a press on
// the thumb reaches the slider as a press on its thumb rectangle. The looks
// and the mouse are MediaShelf's strip button, shared with the music player.
// It owns its bitmap. GUI thread only.
#pragma once

#include "modules/MediaShelf/skin/SkinStripButton.h"
#include "modules/Reelhouse/preview/SkinBitmap.h"
#include "reelhouse_export.h"

#include <QCursor>

#include <memory>
#include <utility>

namespace reelhouse {

class REELHOUSE_EXPORT CSkinThumbButton : public mediashelf::SkinStripButton
{
public:
    explicit CSkinThumbButton(QWidget* parent);

    // Replaces the bitmap and sizes the button to one frame.
    void SetBitmap(UINT bitmapId, int frameWidth, int frameHeight);
    void SetBitmap(std::unique_ptr<CSkinBitmap> bitmap) { setStrip(std::move(bitmap)); }
    void SetForwardMouse(bool forward) { setForwardMouse(forward); }
    void SetButtonCursor(const QCursor& cursor) { setCursor(cursor); }

    int CurrentFrame() const { return frame(); }
    // The button only ever holds bitmaps given as CSkinBitmap.
    const CSkinBitmap* Bitmap() const { return static_cast<const CSkinBitmap*>(strip()); }
};

} // namespace reelhouse
