// Shows a timeline's preview in a top-level window on whatever display Qt is
// given, and saves what the display shows of the window as a PNG: the
// display test runs it on an X server of its own.
//   plexum-preview-window <clip> <png>
// Exits 0 with the picture saved; 1 (with the reason on stderr) otherwise,
// within its own time limit.
#include "media/Plexum/Player.h"
#include "media/Plexum/TimelineRender.h"
#include "media/Plexum/tests/FrameWidget.h"

#include "compat/ui/MessagePump.h"
#include "compat/win/Messages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include <cstdio>
#include <functional>

namespace {

// Runs the loop until done holds; false at the limit.
bool runUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    return true;
}

int fail(const char* why)
{
    std::fprintf(stderr, "plexum-preview-window: %s\n", why);
    return 1;
}

int run(const char* clip, const char* png)
{
    plexum::test::FrameWidget window;
    window.setWindowTitle(QStringLiteral("Timeline preview"));
    window.resize(352, 288);
    window.show();
    if (!runUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 10000))
        return fail("the window never showed");
    HWND handle = compat::createWindow(
        u"", u"", [](HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); });
    Plexum::SetVideoSurfaceLookup([&](HWND w) -> Plexum::VideoSurface* { return w == handle ? &window : nullptr; });
    bool shown = false;
    {
        Plexum::Timeline timeline;
        timeline.SetVideoDimension(176, 144);
        auto& video = timeline.GetVideoGroup();
        Plexum::TimelineTrack* track = video.GetTrack(video.AddTrack(-1));
        Plexum::TimelineSource* source = track ? track->GetSource(track->AddSource(clip)) : nullptr;
        Plexum::TimelinePreview preview(&timeline);
        shown = source && source->SetStartStop(0, 30000000) && preview.Render(handle) && preview.Play()
            && runUntil([&] { return window.frames.load() >= 10 && window.paintedFrames >= 5; }, 30000);
        preview.Pause();
        // The last frame painted and on the server before the picture is taken.
        window.repaint();
        QApplication::sync();
        if (shown) {
            const QPixmap picture = window.screen()->grabWindow(window.winId());
            shown = !picture.isNull() && picture.save(QString::fromLocal8Bit(png), "PNG");
        }
        preview.Stop();
    }
    Plexum::SetVideoSurfaceLookup({});
    DestroyWindow(handle);
    return shown ? 0 : fail("no frames shown, or the picture could not be saved");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return fail("usage: plexum-preview-window <clip> <png>");
    Plexum::SetAudioSinkElement("fakesink");
    QApplication app(argc, argv);
    compat::ui::MessagePump::joinCurrentThread();
    return run(argv[1], argv[2]);
}
