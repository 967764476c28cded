// A widget that is the video surface behind a window handle: the preview's
// frames are painted into it, scaled to its size, as a person sees them.
#pragma once

#include "media/Plexum/Player.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <atomic>
#include <mutex>

namespace plexum::test {

class FrameWidget : public QWidget, public Plexum::VideoSurface
{
public:
    std::atomic<int> frames{0};
    int paintedFrames = 0; // frames shown by paint events (GUI thread)

    void present(const Plexum::VideoFrame& frame) override
    {
        // BGRx rows are QImage's RGB32 on a little-endian machine.
        QImage copy = QImage(frame.pixels, frame.width, frame.height, frame.stride, QImage::Format_RGB32).copy();
        {
            std::lock_guard lock(m_lock);
            m_image = std::move(copy);
        }
        ++frames;
        QMetaObject::invokeMethod(
            this, [this] { update(); }, Qt::QueuedConnection);
    }
    void clientSize(int& w, int& h) const override
    {
        w = width();
        h = height();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        std::lock_guard lock(m_lock);
        if (m_image.isNull()) {
            painter.fillRect(rect(), Qt::black);
            return;
        }
        painter.drawImage(rect(), m_image);
        ++paintedFrames;
    }

private:
    std::mutex m_lock;
    QImage m_image;
};

} // namespace plexum::test
