// The preview control's volume slider: a thumb over a played and an
// unplayed part on a tiled ground, all bitmaps. It drives the sound card's
// mixer when it has one (this suite has none, so it only moves) or, in
// own-value mode, keeps a value of 0 to 65535 that its owner reads on a
// timer; it sends no notification. GUI thread only.
#pragma once

#include "reelhouse_export.h"

#include "compat/ui/UiTypes.h"

#include <QImage>
#include <QWidget>

namespace reelhouse {

class REELHOUSE_EXPORT CVolumeSlider : public QWidget
{
public:
    // The own value's range: the mixer volume's usual one.
    static constexpr int kOwnMaximum = 65535;

    explicit CVolumeSlider(QWidget* parent = nullptr);

    // Thumb and mute button (0: none), left part, right part, background.
    // The mute button only gives the mute box its width (half the bitmap's).
    void SetBitmaps(UINT thumb, UINT muteButton, UINT leftPart, UINT rightPart, UINT background);
    void SetBitmaps(const QImage& thumb, const QImage& muteButton, const QImage& leftPart, const QImage& rightPart,
        const QImage& background);
    // Stops driving the mixer: the slider keeps its value itself.
    void UseOwnValue();
    int GetValue() const { return m_value; }
    // Stores the own value and moves the thumb to it.
    void SetValue(int value);

    bool OwnValue() const { return m_ownValue; }
    bool IsMuted() const { return m_muted; }
    void SetMuted(bool muted);
    bool Dragging() const { return m_dragging; }
    bool Hover() const { return m_hover; }
    int ThumbPos() const { return m_thumbPos; }
    // The channel (laid out on first use) and the thumb's rectangle.
    RECT Channel();
    RECT ThumbRect();
    RECT MuteBox() const { return m_muteBox; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool channelEmpty() const { return m_channel.right <= m_channel.left; }
    void layOut();
    void thumbFromValue();
    void applyPos();
    bool onThumb(QPoint at);

    QImage m_thumb;
    QImage m_left;
    QImage m_right;
    QImage m_background;
    int m_muteWidth = 0;
    RECT m_channel{};
    RECT m_muteBox{};
    int m_thumbPos = 0;
    int m_minimum = 0;
    int m_maximum = 0;
    int m_value = 0;
    bool m_ownValue = false;
    bool m_muted = false;
    bool m_dragging = false;
    bool m_hover = false;
};

} // namespace reelhouse
