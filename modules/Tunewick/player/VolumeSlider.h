// The player bar's volume slider. It keeps a volume of its own (0 to 65535)
// that the bar hands to its player: the suite sets the player's volume, not
// the desktop's master volume. Drawn from a thumb, two channel pictures and
// a tiled background; the thumb drags, a press on the channel jumps there.
// GUI thread only.
#pragma once

#include "tunewick_export.h"

#include "compat/ui/CWnd.h"

#include <QImage>
#include <QRect>

#include <cstdint>

namespace tunewick {

class TUNEWICK_EXPORT CVolumeSlider : public CWndT<QWidget>
{
public:
    static constexpr std::uint32_t kMaximum = 65535;

    explicit CVolumeSlider(QWidget* parent = nullptr);

    // Resource ids, 0 for none; the mute picture is two halves side by side
    // and reserves a clickable mute area at the left.
    void SetPictures(unsigned thumb, unsigned mute, unsigned before, unsigned after, unsigned background);
    void SetOwnValue(std::uint32_t value);
    std::uint32_t GetOwnValue() const { return m_value; }
    void SetMute(bool mute);
    bool IsMuted() const { return m_mute; }

    int ThumbX() const { return m_thumbX; }
    int LeftEnd() const { return m_left; }
    int RightEnd() const { return m_right; }
    bool IsDragging() const { return m_dragging; }
    QRect ThumbRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void layOut();
    void valueToThumb();
    void thumbToValue();

    QImage m_thumb, m_mutePicture, m_before, m_after, m_background;
    int m_muteWidth = 0;
    QRect m_muteRect;
    int m_left = 0;
    int m_right = 0;
    int m_thumbX = 0;
    bool m_hover = false;
    bool m_dragging = false;
    bool m_mute = false;
    std::uint32_t m_value = 0;
};

} // namespace tunewick
