// A child window drawn from a skin strip, one frame per look: 0 normal,
// 1 under the mouse, 2 pressed, each only when the strip has that many
// frames. A left release sends its parent window WM_COMMAND with the
// button's control id; with forwarding on, presses, moves and releases also
// reach the parent in its coordinates, so a slider's thumb can hand its drag
// to the slider. Owns its strip. GUI thread only.
#pragma once

#include "mediashelf_export.h"
#include "modules/MediaShelf/skin/SkinStrip.h"

#include "compat/ui/CWnd.h"

#include <memory>

namespace mediashelf {

class MEDIASHELF_EXPORT SkinStripButton : public CWndT<QWidget>
{
public:
    enum Frame { kNormal = 0, kHover = 1, kPressed = 2 };

    explicit SkinStripButton(QWidget* parent = nullptr);
    ~SkinStripButton() override;

    // Replaces the strip, shows its normal frame and sizes the button to one
    // frame (a null strip keeps the size).
    void setStrip(std::unique_ptr<SkinStrip> strip);
    const SkinStrip* strip() const { return m_strip.get(); }
    void setForwardMouse(bool forward) { m_forward = forward; }
    bool forwardsMouse() const { return m_forward; }
    int frame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The look asked for, or normal when the strip has no frame for it.
    int frameFor(Frame look) const;
    void showFrame(int frame);
    void forward(QMouseEvent* event);

    std::unique_ptr<SkinStrip> m_strip;
    int m_frame = kNormal;
    bool m_forward = false;
};

} // namespace mediashelf
