// plexum-demo OUT.mp4 FIRST SECOND: a timeline of two clips (the second
// wiping in over the first's last half second, the first blurred), encoded
// to MP4 with H.263 video and AMR-NB sound. Prints the progress; exits 0
// once the file is complete.
#include "media/Plexum/Player.h"
#include "media/Plexum/TimelineEffects.h"
#include "media/Plexum/TimelineRender.h"

#include <chrono>
#include <cstdio>
#include <thread>

// Builds the timeline, renders it and polls until the end. Exit code 2 means wrong arguments, 1
// any failure after that, and 0 only a completed file.
int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: plexum-demo OUT.mp4 FIRST SECOND\n");
        return 2;
    }
    using namespace Plexum;
    // GStreamer's fakesink discards what it gets, so no sound device is needed.
    SetAudioSinkElement("fakesink");
    Timeline timeline;
    // The same size as the QCIF format the encoder is given below.
    timeline.SetVideoDimension(176, 144);
    VideoTimelineGroup& video = timeline.GetVideoGroup();
    AudioTimelineGroup& audio = timeline.GetAudioGroup();
    TimelineTrack* pictures = video.GetTrack(video.AddTrack(-1));
    TimelineTrack* sound = audio.GetTrack(audio.AddTrack(-1));
    if (!pictures || !sound) {
        std::fprintf(stderr, "plexum-demo: no timeline\n");
        return 1;
    }
    // One second in the timeline's 100 ns units; tenths are written as n * second / 10 to stay in
    // integers.
    const std::int64_t second = 10000000;
    TimelineSource* first = pictures->GetSource(pictures->AddSource(argv[2]));
    TimelineSource* next = pictures->GetSource(pictures->AddSource(argv[3]));
    // The first clip runs from 0 to 2 s and the next from 1.5 to 3.5 s, which leaves 0.5 s of
    // overlap for the wipe.
    if (!first || !next || !first->SetStartStop(0, 2 * second)
        || !next->SetStartStop(15 * second / 10, 35 * second / 10)) {
        std::fprintf(stderr, "plexum-demo: cannot place the clips\n");
        return 1;
    }
    first->AddEffect(TimelineEffectBlur(), 0, 0);
    // The span is the overlap itself, 1.5 s to 2 s.
    pictures->AddTransition(TimelineTransWipe(WipeTransEnum(1)), 15 * second / 10, 2 * second);
    TimelineSource* firstSound = sound->GetSource(sound->AddSource(argv[2]));
    // Only the first file's sound is used, placed over the full 3.5 s. Without it the demo goes
    // on, unlike with the pictures.
    if (firstSound)
        firstSound->SetStartStop(0, 35 * second / 10);

    GraphRender render(&timeline);
    VIDEO_CFG videoCfg(CODEC_H263, VIDEO_FORMAT_QCIF, 0, 0, 64000, 10.0);
    AUDIO_CFG audioCfg(CODEC_AMR_NB, AMR_BPS_12200);
    MUX_CFG muxCfg(OUTPUT_DEVICE_FILE, FILE_FORMAT_MP4, nullptr, argv[1], "", "plexum-demo");
    render.SetRenderParameters(videoCfg, audioCfg, muxCfg);
    if (!render.Render(nullptr) || !render.Play()) {
        std::fprintf(stderr, "plexum-demo: the timeline would not render\n");
        return 1;
    }
    // Bounds the wait: after 1200 polls without an end, the demo gives up with exit code 1.
    for (int tick = 0; tick < 1200; ++tick) {
        PlayerBase::EventCode code = static_cast<PlayerBase::EventCode>(0);
        const int done = render.WaitForCompletion(100, &code);
        if (done == 1) {
            render.Stop();
            // A finished wait only says that the render ended; the event code tells success from
            // failure.
            if (code != PlayerBase::EVENT_COMPLETE) {
                std::fprintf(stderr, "plexum-demo: the render failed\n");
                return 1;
            }
            std::printf("plexum-demo: wrote %s\n", argv[1]);
            return 0;
        }
        double fraction = 0;
        // The figure is a fraction of 1; a poll that has none prints nothing.
        if (render.GetWorkPercentage(fraction, 0))
            std::printf("%3.0f%%\n", fraction * 100);
    }
    std::fprintf(stderr, "plexum-demo: the render did not end in time\n");
    return 1;
}
