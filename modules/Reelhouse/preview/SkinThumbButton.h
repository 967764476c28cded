// The seek slider's thumb: a bitmap button of up to three frames (normal,
// hover, pressed) that can hand its mouse on to its parent, so a press on
// the thumb reaches the slider as a press on its thumb rectangle. It owns
// its bitmap. GUI thread only.
#pragma once

#include "modules/Reelhouse/preview/SkinBitmap.h"
#include "reelhouse_export.h"

#include <QCursor>
#include <QWidget>

#include <memory>
#include <optional>

namespace reelhouse {

class REELHOUSE_EXPORT CSkinThumbButton : public QWidget
{
public:
    enum Frame { kNormal = 0, kHover = 1, kPressed = 2 };

    explicit CSkinThumbButton(QWidget* parent);

    // Replaces the bitmap and sizes the button to one frame.
    void SetBitmap(UINT bitmapId, int frameWidth, int frameHeight);
    void SetBitmap(std::unique_ptr<CSkinBitmap> bitmap);
    void SetForwardMouse(bool forward) { m_forward = forward; }
    void SetButtonCursor(const QCursor& cursor);

    int CurrentFrame() const { return m_frame; }
    const CSkinBitmap* Bitmap() const { return m_bitmap.get(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showFrame(int frame);
    void forward(QMouseEvent* event);
    int frames() const { return m_bitmap ? m_bitmap->FrameCount() : 0; }

    std::unique_ptr<CSkinBitmap> m_bitmap;
    int m_frame = kNormal;
    bool m_forward = false;
};

} // namespace reelhouse
