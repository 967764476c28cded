// The players' volume slider: a thumb over the part before and the part
// after it on a tiled ground, all skin pictures keyed on magenta. It keeps a
// volume of its own (0 to 65535) that its owner reads on a timer and hands
// to its player: the suite sets the player's volume, never the desktop's
// master volume. The thumb drags, a press on the channel jumps there, and
// moving it unmutes. Without a thumb picture it draws a small rounded thumb,
// without a ground the button face. GUI thread only.
#pragma once

#include "mediashelf_export.h"

#include "compat/ui/CWnd.h"

#include <QImage>
#include <QRect>

#include <cstdint>

namespace mediashelf {

// Where the music player bar and the video preview control differ.
struct VolumeSliderLook
{
    // The picture before the thumb starts 2 pixels into the channel (after
    // the mute box and the thumb's margin) rather than into the client.
    bool beforeFromChannel = false;
    // The channel is [left end, right end) for presses and drags alike;
    // otherwise a press counts up to the right end itself and a drag moves
    // the thumb only strictly between the ends.
    bool halfOpenChannel = false;
    // A drag held at either end takes its value when the button is let go,
    // not as it reaches the end.
    bool endsApplyOnRelease = false;
};

class MEDIASHELF_EXPORT CVolumeSlider : public CWndT<QWidget>
{
public:
    static constexpr std::uint32_t kMaximum = 65535;

    explicit CVolumeSlider(QWidget* parent = nullptr, VolumeSliderLook look = {});

    // Resource ids, 0 for none; the mute picture is two halves side by side
    // and only reserves a clickable mute box at the left, half its width.
    void SetPictures(unsigned thumb, unsigned mute, unsigned before, unsigned after, unsigned background);
    void SetPictures(
        const QImage& thumb, const QImage& mute, const QImage& before, const QImage& after, const QImage& background);
    // Stores the value (held to kMaximum) and moves the thumb to it.
    void SetOwnValue(std::uint32_t value);
    std::uint32_t GetOwnValue() const { return m_value; }
    void SetMute(bool mute);
    bool IsMuted() const { return m_mute; }

    const VolumeSliderLook& Look() const { return m_look; }
    int ThumbX() const { return m_thumbX; }
    int LeftEnd() const { return m_left; }
    int RightEnd() const { return m_right; }
    bool IsDragging() const { return m_dragging; }
    bool IsHover() const { return m_hover; }
    // The thumb picture's place, or the drawn thumb's without a picture.
    QRect ThumbRect() const;
    QRect MuteRect() const { return m_muteRect; }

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

    VolumeSliderLook m_look;
    QImage m_thumb, m_before, m_after, m_background;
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

} // namespace mediashelf
