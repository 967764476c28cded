// The crop window's zoom slider drawn from skin pictures: the channel, the
// channel up to the thumb, and the thumb, each keyed on magenta, with its
// own cursor. The crop window sets its range and steps; a click or a drag on
// the channel moves the thumb there. Without pictures it is a plain slider.
// GUI thread only.
#pragma once

#include "mediashelf_export.h"

#include <QCursor>
#include <QImage>
#include <QSlider>

namespace mediashelf {

class MEDIASHELF_EXPORT CBitSlider : public QSlider
{
public:
    explicit CBitSlider(QWidget* parent = nullptr);

    void SetBitmapChannel(const QImage& channel, const QImage& active);
    void SetBitmapThumb(const QImage& thumb);
    // The cursor over the slider and while its thumb is dragged.
    void SetCursors(const QCursor& normal, const QCursor& dragging);
    bool IsSkinned() const { return !m_thumb.isNull() && !m_channel.isNull(); }
    // Where the thumb is drawn for the slider's value.
    QRect ThumbRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int ValueAt(int x) const;

    QImage m_channel;
    QImage m_active;
    QImage m_thumb;
    QCursor m_cursor;
    QCursor m_dragCursor;
};

} // namespace mediashelf
