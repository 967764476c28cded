// The timeline preview painted into a widget behind the window handle the
// preview is given, grabbed as a person would see it.
#include "media/Plexum/Player.h"
#include "media/Plexum/TimelineEffects.h"
#include "media/Plexum/TimelineRender.h"
#include "media/Plexum/tests/TestClips.h"

#include "compat/win/Messages.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

using plexum::test::Clip;
using plexum::test::clipPath;

class FrameWidget : public QWidget, public Plexum::VideoSurface
{
public:
    std::atomic<int> frames{0};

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
        if (m_image.isNull())
            painter.fillRect(rect(), Qt::black);
        else
            painter.drawImage(rect(), m_image);
    }

private:
    std::mutex m_lock;
    QImage m_image;
};

TEST(PlexumPreviewGrab, TheTimelinePlaysIntoTheWidgetBehindTheHandle)
{
    Plexum::SetAudioSinkElement("fakesink");
    FrameWidget widget;
    widget.resize(352, 288);
    widget.show();
    HWND handle = compat::createWindow(
        u"", u"", [](HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); });
    Plexum::SetVideoSurfaceLookup(
        [&](HWND window) -> Plexum::VideoSurface* { return window == handle ? &widget : nullptr; });
    {
        Plexum::Timeline timeline;
        timeline.SetVideoDimension(176, 144);
        auto& video = timeline.GetVideoGroup();
        Plexum::TimelineTrack* track = video.GetTrack(video.AddTrack(-1));
        ASSERT_NE(track, nullptr);
        Plexum::TimelineSource* clip
            = track->GetSource(track->AddSource(clipPath(Clip::VideoAudioMp4).string().c_str()));
        ASSERT_NE(clip, nullptr);
        ASSERT_TRUE(clip->SetStartStop(0, 30000000));
        clip->AddEffect(Plexum::TimelineEffectEmboss(), 0, 0);

        Plexum::TimelinePreview preview(&timeline);
        ASSERT_TRUE(preview.Render(handle));
        ASSERT_TRUE(preview.Play());
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return widget.frames.load() >= 10; }));
        ASSERT_TRUE(preview.Pause());
        verdigo::test::pumpUntilIdle();
        const auto path = verdigo::test::grab(&widget, "preview");
        QImage picture(QString::fromStdString(path.string()));
        ASSERT_FALSE(picture.isNull());
        // The embossed test picture: greys of many shades, not one colour.
        QSet<QRgb> colours;
        for (int y = 0; y < picture.height(); y += 8)
            for (int x = 0; x < picture.width(); x += 8)
                colours.insert(picture.pixel(x, y));
        EXPECT_GT(colours.size(), 20);
        preview.Stop();
    }
    Plexum::SetVideoSurfaceLookup({});
    Plexum::SetAudioSinkElement(nullptr);
    DestroyWindow(handle);
}

} // namespace
