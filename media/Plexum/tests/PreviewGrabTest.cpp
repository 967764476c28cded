// The timeline preview painted into a widget behind the window handle the
// preview is given, grabbed as a person would see it.
#include "media/Plexum/Player.h"
#include "media/Plexum/TimelineEffects.h"
#include "media/Plexum/TimelineRender.h"
#include "media/Plexum/tests/FrameWidget.h"
#include "media/Plexum/tests/TestClips.h"

#include "compat/win/Messages.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QImage>
#include <QSet>
#include <gtest/gtest.h>

namespace {

using plexum::test::Clip;
using plexum::test::clipPath;

using plexum::test::FrameWidget;

// Frames travel from the timeline through the preview to the surface that the lookup returns for
// the handle, here the widget itself.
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
        // The inner block ends the preview and the timeline before the lookup is cleared and the
        // handle destroyed, as both are in use while it plays.
        Plexum::Timeline timeline;
        timeline.SetVideoDimension(176, 144);
        auto& video = timeline.GetVideoGroup();
        Plexum::TimelineTrack* track = video.GetTrack(video.AddTrack(-1));
        ASSERT_NE(track, nullptr);
        Plexum::TimelineSource* clip
            = track->GetSource(track->AddSource(clipPath(Clip::VideoAudioMp4).string().c_str()));
        ASSERT_NE(clip, nullptr);
        // Times count in units of 100 nanoseconds, so this is three seconds.
        ASSERT_TRUE(clip->SetStartStop(0, 30000000));
        clip->AddEffect(Plexum::TimelineEffectEmboss(), 0, 0);

        Plexum::TimelinePreview preview(&timeline);
        ASSERT_TRUE(preview.Render(handle));
        ASSERT_TRUE(preview.Play());
        // Waits with the event loop running, since the widget needs it to paint.
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return widget.frames.load() >= 10; }));
        // Paused first, then pumped until idle, so no new frame arrives between the last paint and
        // the grab.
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
        // At 352 by 288 every eighth pixel gives 44 * 36 = 1584 samples; a flat picture would give
        // a single colour.
        EXPECT_GT(colours.size(), 20);
        preview.Stop();
    }
    Plexum::SetVideoSurfaceLookup({});
    Plexum::SetAudioSinkElement(nullptr);
    DestroyWindow(handle);
}

} // namespace
