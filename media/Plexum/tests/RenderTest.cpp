/*
 * Builds small timelines, renders them with TimelineWriter, GraphRender or TimelinePreview, and
 * judges the result from outside: ffprobe for streams and lengths, decoded pixels for the picture,
 * a counting surface for the preview. XTL loading is checked on the timeline it fills. Throughout,
 * a range or the parameters are set first, then comes Render, and only then WriteFile or Play.
 * Times are in units of 100 nanoseconds, so 10000000 is one second. The audio sink, debug file,
 * debug sink and surface lookup are shared settings that have to be put back after use.
 */
#include "media/Plexum/Conversions.h"
#include "media/Plexum/MediaInfo.h"
#include "media/Plexum/Runtime.h"
#include "media/Plexum/RuntimeInternal.h"
#include "media/Plexum/TimelineEffects.h"
#include "media/Plexum/TimelineRender.h"
#include "media/Plexum/Xtl.h"
#include "media/Plexum/tests/TestClips.h"

#include "compat/testing/ProcessTools.h"

#include "compat/win/Messages.h"
#include "compat/win/TextCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace Plexum {
namespace {

using plexum::test::Clip;
using plexum::test::clipPath;
using plexum::test::ffprobe;
using plexum::test::frameHashes;
using plexum::test::framePixel;
using plexum::test::outPath;

// A missing file reads as an empty string, so comparing with a known text also fails when the file
// has vanished.
std::string contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in the folder, sorted: temporary files show here too.
std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order; sorting makes the result comparable with a written
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

// Gives the tests their timelines, an encode that runs to the end, and a log of their own for each
// case.
class PlexumRender : public ::testing::Test
{
protected:
    // GStreamer's fakesink takes the sound and drops it, so playing needs no audio device.
    static void SetUpTestSuite() { SetAudioSinkElement("fakesink"); }
    static void TearDownTestSuite() { SetAudioSinkElement(nullptr); }

    // The library's log is kept and shown only when a case fails: it tells
    // which step of a state change or seek gave up.
    void SetUp() override { m_before = SetDebugFile(m_log = std::tmpfile()); }
    // The earlier debug file is put back before the log is read and closed, otherwise the library
    // could go on writing to a closed file. When no temporary file could be made there is nothing
    // to show or close.
    void TearDown() override
    {
        SetDebugFile(m_before);
        if (!m_log)
            return;
        if (HasFailure()) {
            // A stream that was written to must be repositioned before it is read; this also goes
            // back to the first line.
            std::rewind(m_log);
            char line[512];
            while (std::fgets(line, sizeof line, m_log))
                std::fputs(line, stderr);
        }
        std::fclose(m_log);
    }

    // Two seconds of video (a clip, then a colour) and a second of sound.
    void build(Timeline& timeline)
    {
        // The ASSERT lines here leave just this helper, not the test that called it, so a test
        // goes on with a half-built timeline after a failure.
        timeline.SetVideoDimension(176, 144);
        TimelineTrack* video = timeline.GetVideoGroup().GetTrack(timeline.GetVideoGroup().AddTrack(-1));
        ASSERT_NE(video, nullptr);
        TimelineSource* clip = video->GetSource(video->AddSource(clipPath(Clip::VideoAvi).string().c_str()));
        ASSERT_NE(clip, nullptr);
        ASSERT_TRUE(clip->SetStartStop(0, 15000000));
        // The unsigned long picks the overload for a colour instead of a file name.
        TimelineSource* colour = video->GetSource(video->AddSource(0x00FF00ul));
        ASSERT_TRUE(colour->SetStartStop(15000000, 20000000));
        TimelineTrack* audio = timeline.GetAudioGroup().GetTrack(timeline.GetAudioGroup().AddTrack(-1));
        ASSERT_NE(audio, nullptr);
        TimelineSource* tone = audio->GetSource(audio->AddSource(clipPath(Clip::AudioWav).string().c_str()));
        ASSERT_NE(tone, nullptr);
        // The sound ends at 1 second and the picture at 2, so the duration below is the picture's,
        // and a range from 0.5 to 1.5 seconds has sound in its first half only.
        ASSERT_TRUE(tone->SetStartStop(0, 10000000));
        ASSERT_EQ(timeline.GetDuration(), 20000000);
    }

    // The first second of the clip, alone on the timeline.
    void oneClip(Timeline& timeline, const std::filesystem::path& clip)
    {
        // As in build, a failed ASSERT returns to the caller without stopping the test.
        timeline.SetVideoDimension(176, 144);
        TimelineTrack* video = timeline.GetVideoGroup().GetTrack(timeline.GetVideoGroup().AddTrack(-1));
        ASSERT_NE(video, nullptr);
        TimelineSource* source = video->GetSource(video->AddSource(clip.string().c_str()));
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(source->SetStartStop(0, 10000000));
    }

    // Encodes the timeline, or the range of it when stop is past start.
    bool encode(Timeline& timeline, CodecEnum videoCodec, CodecEnum audioCodec, FileFormatEnum format,
        const std::string& path, std::int64_t rangeStart = 0, std::int64_t rangeStop = 0)
    {
        // Runs the whole course: range, parameters, Render, Play, wait, Stop. The graph lives only
        // inside this call, so it is gone when the caller looks at the file. A refused step
        // returns false at once.
        GraphRender render(&timeline);
        // With the defaults of 0 and 0 the stop is not past the start, so no range is set and the
        // whole timeline is encoded.
        if (rangeStop > rangeStart && !render.SetRenderRange(rangeStart, rangeStop))
            return false;
        // QCIF is 176 by 144, the size the timelines here use. At 10 frames a second a range of
        // one second has to come out as 10 frames, which the range test counts.
        VIDEO_CFG video(videoCodec, VIDEO_FORMAT_QCIF, 0, 0, 64000, 10.0);
        AUDIO_CFG audio(audioCodec, AMR_BPS_12200);
        MUX_CFG mux(OUTPUT_DEVICE_FILE, format, nullptr, path.c_str(), "(c)", "Plexum");
        render.SetRenderParameters(video, audio, mux);
        if (!render.Render(nullptr) || !render.Play())
            return false;
        double fraction = 0;
        // A failure here marks the test as failed, but the encode still goes on to its end.
        EXPECT_TRUE(render.GetWorkPercentage(fraction, 1000));
        PlayerBase::EventCode code = static_cast<PlayerBase::EventCode>(0);
        const int done = render.WaitForCompletion(60000, &code);
        render.Stop();
        // Both are needed: the wait must have ended within its 60 seconds, and the event that
        // ended it must be completion. Stop has run by then in either case.
        return done == 1 && code == PlayerBase::EVENT_COMPLETE;
    }

    // A folder of the test's output, emptied.
    static std::filesystem::path emptyFolder(const char* name)
    {
        // Clears what an earlier run left behind, since the tests compare the complete list of
        // names in the folder. Removing a folder that does not exist is no error.
        const std::filesystem::path folder = outPath(name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        return folder;
    }

private:
    // Null when the temporary file could not be made; TearDown tests for that.
    FILE* m_log = nullptr;
    // What SetDebugFile returned in SetUp, handed back to it in TearDown.
    FILE* m_before = nullptr;
};

TEST_F(PlexumRender, WriterPutsTheTimelineIntoAnAviFile)
{
    Timeline timeline;
    build(timeline);
    TimelineWriter writer(&timeline);
    // No window is needed to write a file: Render gets the graph ready and WriteFile then produces
    // the output.
    ASSERT_TRUE(writer.Render(nullptr));
    const std::string path = outPath("writer.avi");
    ASSERT_TRUE(writer.WriteFile(path.c_str()));
    EXPECT_EQ(GetVideoTrackCount(path.c_str()), 1);
    EXPECT_EQ(GetAudioTrackCount(path.c_str()), 1);
    long width = 0, height = 0;
    EXPECT_TRUE(GetVideoDimension(path.c_str(), width, height));
    EXPECT_EQ(width, 176);
    // The streams are listed in file order with the picture first, here uncompressed video and
    // 16-bit PCM sound.
    EXPECT_EQ(ffprobe(path, "stream=codec_name", ','), "rawvideo,pcm_s16le");
    // The same writer, after a write that worked, still reports a folder that does not exist.
    EXPECT_FALSE(writer.WriteFile("/no/such/folder/out.avi"));
}

TEST_F(PlexumRender, TheWriterRendersTheRangeItWasGiven)
{
    Timeline timeline;
    build(timeline);
    TimelineWriter writer(&timeline);
    // A negative start and an empty range are refused, and the writer can still be given a good
    // range afterwards.
    EXPECT_FALSE(writer.SetRenderRange(-1, 10000000));
    EXPECT_FALSE(writer.SetRenderRange(10000000, 10000000));
    ASSERT_TRUE(writer.SetRenderRange(5000000, 15000000)); // the middle second of two
    ASSERT_TRUE(writer.Render(nullptr));
    const std::string path = outPath("writer-range.avi");
    ASSERT_TRUE(writer.WriteFile(path.c_str()));
    // If ffprobe gives no text, atof returns 0, which is outside the margin just as the full 2
    // seconds would be.
    const double seconds = std::atof(ffprobe(path, "format=duration").c_str());
    EXPECT_NEAR(seconds, 1.0, 0.15) << path;
    EXPECT_EQ(ffprobe(path, "stream=codec_name", ','), "rawvideo,pcm_s16le");

    // A stop as far off as a time can be writes on to the timeline's end.
    TimelineWriter open(&timeline);
    // The timeline ends at 2 seconds, so a start at 1 second leaves one second to write, however
    // far off the stop is.
    ASSERT_TRUE(open.SetRenderRange(10000000, kSpanEnd));
    ASSERT_TRUE(open.Render(nullptr));
    const std::string rest = outPath("writer-rest.avi");
    ASSERT_TRUE(open.WriteFile(rest.c_str()));
    EXPECT_NEAR(std::atof(ffprobe(rest, "format=duration").c_str()), 1.0, 0.15) << rest;
    // A start no timeline reaches is refused.
    EXPECT_FALSE(open.SetRenderRange(kSpanEnd - 1, kSpanEnd));

    // Without a timeline even a well-formed range is refused.
    TimelineWriter bare(nullptr);
    EXPECT_FALSE(bare.SetRenderRange(0, 10000000));
}

// The file is written beside its name and put there whole: a write that
// fails keeps what was there, and one over a clip of its own timeline reads
// the clip to the end first.
TEST_F(PlexumRender, TheWriterReplacesItsTargetOnlyWithAWholeFile)
{
    namespace fs = std::filesystem;
    const fs::path folder = emptyFolder("writer-target");

    // A clip that is gone when the write runs.
    const fs::path gone = folder / "gone.avi";
    fs::copy_file(clipPath(Clip::VideoAvi), gone);
    Timeline failing;
    oneClip(failing, gone);
    // Removed only after the clip is on the timeline. Render below still succeeds, so the loss
    // shows in WriteFile, and that is the failure which must leave the earlier file alone.
    fs::remove(gone);
    const fs::path kept = folder / "kept.avi";
    std::ofstream(kept) << "an earlier render";
    TimelineWriter writer(&failing);
    ASSERT_TRUE(writer.Render(nullptr));
    EXPECT_FALSE(writer.WriteFile(kept.string().c_str()));
    EXPECT_EQ(contents(kept), "an earlier render");

    const fs::path self = folder / "self.avi";
    fs::copy_file(clipPath(Clip::VideoAvi), self);
    Timeline own;
    oneClip(own, self);
    TimelineWriter overSource(&own);
    ASSERT_TRUE(overSource.Render(nullptr));
    // Source and target are one file here. Writing straight into it would destroy the clip while
    // it is still being read; the full second measured below shows that it was read to the end of
    // its span.
    ASSERT_TRUE(overSource.WriteFile(self.string().c_str()));
    EXPECT_NEAR(std::atof(ffprobe(self.string(), "format=duration").c_str()), 1.0, 0.15);
    EXPECT_EQ(ffprobe(self.string(), "stream=codec_name", ','), "rawvideo");

    // The complete listing also proves that neither the failed write nor the good one left a
    // temporary file; gone.avi was removed by the test itself.
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"kept.avi", "self.avi"}));
}

TEST_F(PlexumRender, TheGraphRenderEncodesTheRangeItWasGiven)
{
    Timeline timeline;
    build(timeline);
    const std::string path = outPath("graph-range.mp4");
    // From 0.5 to 1.5 seconds. The range lies wholly within the clip, which runs to 1.5, so the
    // still colour after it adds no equal frames to the check below.
    ASSERT_TRUE(encode(timeline, CODEC_H263, CODEC_AMR_NB, FILE_FORMAT_MP4, path, 5000000, 15000000));
    EXPECT_NEAR(std::atof(ffprobe(path, "format=duration").c_str()), 1.0, 0.15) << path;
    EXPECT_EQ(ffprobe(path, "stream=codec_name", ','), "h263,amr_nb");

    // Sound it does not encode holds nothing back: the range comes as picture only,
    // and the timeline's sound comes back for the renders after it.
    const std::string silent = outPath("graph-range-silent.mp4");
    ASSERT_TRUE(encode(timeline, CODEC_H263, CODEC_NONE, FILE_FORMAT_MP4, silent, 5000000, 15000000));
    EXPECT_NEAR(std::atof(ffprobe(silent, "format=duration").c_str()), 1.0, 0.15) << silent;
    EXPECT_EQ(ffprobe(silent, "stream=codec_name", ','), "h263");
    // Every frame of the range is shown, the last one for its whole length,
    // and none twice: the clip's frames all differ.
    for (const std::string& file : {path, silent}) {
        // One second at the 10 frames a second set in encode.
        EXPECT_EQ(ffprobe(file, "stream=nb_read_frames -count_frames -select_streams v"), "10") << file;
        // Equal neighbours among the hashes would mean a frame shown twice; adjacent_find returns
        // the end when there are none.
        const std::vector<std::string> frames = frameHashes(file);
        EXPECT_EQ(std::adjacent_find(frames.begin(), frames.end()), frames.end()) << "a frame repeats in " << file;
    }

    // The last half second is the green colour: it comes first in a range from there.
    const std::string tail = outPath("graph-tail.mp4");
    // The tone stopped at 1 second, before this range begins, and yet the file gets its AAC
    // stream: only muted sound or CODEC_NONE leaves the stream out.
    ASSERT_TRUE(encode(timeline, CODEC_MPEG4, CODEC_AAC_LC, FILE_FORMAT_MP4, tail, 15000000, 20000000));
    EXPECT_NEAR(std::atof(ffprobe(tail, "format=duration").c_str()), 0.5, 0.15) << tail;
    EXPECT_EQ(ffprobe(tail, "stream=codec_name", ','), "mpeg4,aac");
    // The first frame, at the middle of the 176 by 144 picture, as red, green and blue.
    const std::vector<int> first = framePixel(tail, 0.0, 88, 72);
    ASSERT_EQ(first.size(), 3u);
    // Wide limits, because lossy encoding shifts a pure green a little.
    EXPECT_LT(first[0], 40);
    EXPECT_GT(first[1], 200);
    EXPECT_LT(first[2], 40);
}

// As the writer: the encoded file is put in place only when it is complete.
TEST_F(PlexumRender, TheGraphRenderReplacesItsTargetOnlyWithAWholeFile)
{
    namespace fs = std::filesystem;
    const fs::path folder = emptyFolder("graph-target");

    const fs::path gone = folder / "gone.avi";
    fs::copy_file(clipPath(Clip::VideoAvi), gone);
    const fs::path kept = folder / "kept.mp4";
    std::ofstream(kept) << "an earlier encode";
    {
        Timeline failing;
        oneClip(failing, gone);
        fs::remove(gone);
        // encode can give up at Render, at Play or in the wait; whichever it is, the earlier file
        // has to stay as it was.
        EXPECT_FALSE(encode(failing, CODEC_MPEG4, CODEC_NONE, FILE_FORMAT_MP4, kept.string()));
        EXPECT_EQ(contents(kept), "an earlier encode");
    }

    const fs::path self = folder / "self.avi";
    fs::copy_file(clipPath(Clip::VideoAvi), self);
    {
        Timeline own;
        oneClip(own, self);
        // Encodes over the file it reads from, so the new file may take the name only after the
        // clip has been read.
        ASSERT_TRUE(encode(own, CODEC_MJPEG, CODEC_NONE, FILE_FORMAT_AVI, self.string()));
    }
    EXPECT_NEAR(std::atof(ffprobe(self.string(), "format=duration").c_str()), 1.0, 0.15);
    EXPECT_EQ(ffprobe(self.string(), "stream=codec_name", ','), "mjpeg");

    // Only the two targets remain, so neither the failed encode nor the finished one left a
    // partial file beside them.
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"kept.mp4", "self.avi"}));
}

TEST_F(PlexumRender, AnEffectWorksOnlyOverItsSpan)
{
    // Both effects are declared outside the loop because the table below keeps pointers to them,
    // and "clear" is used by two of its rows.
    TimelineEffectAlphaSetter clear;
    clear.SetAlpha(0);
    TimelineEffectEmboss emboss;
    const struct
    {
        const char* name;
        const TimelineEffect* effect;
        bool redBelow; // a track under the white one
        // The expected red, green and blue while the effect is on.
        int inside[3];
    } cases[] = {
        {"emboss", &emboss, false, {128, 128, 128}}, // a flat picture embosses to grey
        {"clear", &clear, false, {0, 0, 0}}, // the black behind every track
        {"clear over red", &clear, true, {255, 0, 0}}, // only its own source turns clear
    };
    for (const auto& c : cases) {
        Timeline timeline;
        timeline.SetVideoDimension(176, 144);
        VideoTimelineGroup& video = timeline.GetVideoGroup();
        // Added before the white track, so it lies below it. The colour 0x0000FF is red, since
        // colours are given as 0x00BBGGRR.
        if (c.redBelow) {
            TimelineTrack* under = video.GetTrack(video.AddTrack(-1));
            ASSERT_NE(under, nullptr);
            ASSERT_TRUE(under->GetSource(under->AddSource(0x0000FFul))->SetStartStop(0, 20000000));
        }
        TimelineTrack* track = video.GetTrack(video.AddTrack(-1));
        ASSERT_NE(track, nullptr);
        TimelineSource* white = track->GetSource(track->AddSource(0xFFFFFFul));
        ASSERT_NE(white, nullptr);
        ASSERT_TRUE(white->SetStartStop(0, 20000000));
        ASSERT_TRUE(white->AddEffect(*c.effect, 5000000, 15000000)); // its middle second
        std::int64_t start = 0, stop = 0;
        ASSERT_TRUE(white->GetStartStop(start, stop));
        // An effect that ends at 1.5 seconds must not shorten the source it sits on.
        EXPECT_EQ(stop, 20000000); // the source keeps its own span

        TimelineWriter writer(&timeline);
        ASSERT_TRUE(writer.Render(nullptr)) << c.name;
        const std::string path = outPath(std::string("span-") + c.name + ".avi");
        ASSERT_TRUE(writer.WriteFile(path.c_str())) << c.name;
        const struct
        {
            double at;
            bool inSpan;
        } frames[] = {{0.25, false}, {0.75, true}, {1.25, true}, {1.75, false}};
        // The effect runs from 0.5 to 1.5 seconds and each sample is a quarter of a second away
        // from an edge, so rounding to the nearest frame cannot carry it to the other side.
        for (const auto& frame : frames) {
            const std::vector<int> rgb = framePixel(path, frame.at, 88, 72);
            ASSERT_EQ(rgb.size(), 3u) << c.name << " at " << frame.at;
            for (int i = 0; i < 3; ++i) {
                // Outside the span the white source shows unchanged at 255. For "clear over red"
                // the three channels at 0.75 seconds are therefore 255, 0, 0, and at 1.75 seconds
                // 255, 255, 255.
                const int want = frame.inSpan ? c.inside[i] : 255;
                EXPECT_NEAR(rgb[i], want, 16) << c.name << " at " << frame.at << " channel " << i;
            }
        }
    }
}

TEST_F(PlexumRender, EncodesToMp4AndAviWithEachCodecPair)
{
    const struct
    {
        CodecEnum video, audio;
        FileFormatEnum format;
        const char* name;
        // The names ffprobe should list, picture first. The MJPEG row asks for no audio codec, so
        // a single name is expected although the timeline has a tone.
        const char* codecs;
    } cases[] = {
        {CODEC_H263, CODEC_AMR_NB, FILE_FORMAT_MP4, "h263.mp4", "h263,amr_nb"},
        {CODEC_MPEG4, CODEC_AAC_LC, FILE_FORMAT_MP4, "mpeg4.mp4", "mpeg4,aac"},
        {CODEC_MJPEG, CODEC_NONE, FILE_FORMAT_AVI, "mjpeg.avi", "mjpeg"},
    };
    for (const auto& c : cases) {
        Timeline timeline;
        build(timeline);
        const std::string path = outPath(c.name);
        ASSERT_TRUE(encode(timeline, c.video, c.audio, c.format, path)) << c.name;
        EXPECT_EQ(ffprobe(path, "stream=codec_name", ','), c.codecs) << c.name;
        long width = 0, height = 0;
        EXPECT_TRUE(GetVideoDimension(path.c_str(), width, height)) << c.name;
        // The size VIDEO_FORMAT_QCIF stands for, read back from the finished file.
        EXPECT_EQ(width, 176);
        EXPECT_EQ(height, 144);
    }
}

TEST_F(PlexumRender, MutedSoundIsLeftOutAndBadRecordsFail)
{
    Timeline timeline;
    build(timeline);
    // This is the only sound on the timeline. Once it is muted the file gets no audio stream at
    // all, not a silent one.
    timeline.GetAudioGroup().GetTrack(0)->GetSource(0)->SetMuted(true);
    const std::string path = outPath("mute.mp4");
    ASSERT_TRUE(encode(timeline, CODEC_H263, CODEC_AMR_NB, FILE_FORMAT_MP4, path));
    EXPECT_EQ(ffprobe(path, "stream=codec_name", ','), "h263");

    // A muted sound group leaves the sound out the same way, until it is heard again.
    Timeline grouped;
    build(grouped);
    ASSERT_TRUE(grouped.GetAudioGroup().SetMuted(true));
    EXPECT_TRUE(grouped.GetAudioGroup().GetMuted());
    const std::string quiet = outPath("mute-group.mp4");
    ASSERT_TRUE(encode(grouped, CODEC_H263, CODEC_AMR_NB, FILE_FORMAT_MP4, quiet));
    EXPECT_EQ(ffprobe(quiet, "stream=codec_name", ','), "h263");
    ASSERT_TRUE(grouped.GetAudioGroup().SetMuted(false));
    EXPECT_FALSE(grouped.GetAudioGroup().GetMuted());
    // Written to the same path as before, so the codec list changing from one name to two shows
    // that this encode really replaced the file.
    ASSERT_TRUE(encode(grouped, CODEC_H263, CODEC_AMR_NB, FILE_FORMAT_MP4, quiet));
    EXPECT_EQ(ffprobe(quiet, "stream=codec_name", ','), "h263,amr_nb");

    std::vector<std::string> lines;
    // The sink refers to lines by reference and is cleared below before lines goes away.
    detail::setDebugOutputSink([&](const char* text) { lines.emplace_back(text); });
    GraphRender render(&timeline);
    EXPECT_FALSE(render.Render(nullptr)); // no records: no log of failure
    EXPECT_FALSE(render.IsRendered());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[GraphRender] Render Failed! \n"), 0);
    // Each of these codec values must make Render fail and log one line; default audio settings
    // are used with them.
    for (int codec : {4, 6}) {
        VIDEO_CFG video(static_cast<CodecEnum>(codec), VIDEO_FORMAT_QCIF, 0, 0, 64000, 10);
        AUDIO_CFG audio;
        MUX_CFG mux(OUTPUT_DEVICE_FILE, FILE_FORMAT_MP4, nullptr, path.c_str(), "", "");
        render.SetRenderParameters(video, audio, mux);
        EXPECT_FALSE(render.Render(nullptr));
    }
    VIDEO_CFG video;
    AUDIO_CFG audio;
    // The codecs are at their defaults now, and the record lacks a file format.
    MUX_CFG noFile(OUTPUT_DEVICE_FILE, FILE_FORMAT_NONE, nullptr, path.c_str(), "", "");
    render.SetRenderParameters(video, audio, noFile);
    EXPECT_FALSE(render.Render(nullptr));
    detail::setDebugOutputSink({});
    // Two lines from the codec values and one from the missing file format; the Render without
    // records added none.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[GraphRender] Render Failed! \n"), 3);
    // No Render has succeeded on this object, so there is no graph to play or pause.
    EXPECT_FALSE(render.Play());
    EXPECT_FALSE(render.Pause());
}

TEST_F(PlexumRender, PauseStopAndPlayAndCopies)
{
    Timeline timeline;
    build(timeline);
    const std::string path = outPath("again.mp4");
    GraphRender render(&timeline);
    VIDEO_CFG video(CODEC_H263, VIDEO_FORMAT_QCIF, 0, 0, 64000, 10.0);
    AUDIO_CFG audio(CODEC_AMR_NB, AMR_BPS_7950);
    MUX_CFG mux(OUTPUT_DEVICE_FILE, FILE_FORMAT_MP4, nullptr, path.c_str(), "", "");
    render.SetRenderParameters(video, audio, mux);
    ASSERT_TRUE(render.Render(nullptr));
    // The name of the mux follows from the file format in the record.
    EXPECT_EQ(render.MuxEntry().GetFilterName(), std::string("MP4_Mux"));

    ASSERT_TRUE(render.Play());
    ASSERT_TRUE(render.Pause());
    // Starts at a value that is not zero, so the 0.0 checked below must have been written by the
    // call.
    double fraction = 0.5;
    EXPECT_TRUE(render.GetWorkPercentage(fraction, 1000));
    EXPECT_EQ(fraction, 0.0); // paused: no progress is read
    EXPECT_FALSE(render.Play()); // a paused graph is not resumed
    // A paused graph has to be stopped before it can play again, and that run then starts afresh
    // and completes. The event code is optional: the wait accepts null for it.
    ASSERT_TRUE(render.Stop());
    ASSERT_TRUE(render.Play());
    EXPECT_EQ(render.WaitForCompletion(60000, nullptr), 1);
    render.Stop();
    // The run that was paused and stopped must not spoil the file of the run after it.
    EXPECT_EQ(ffprobe(path, "stream=codec_name", ','), "h263,amr_nb");

    // A copy shares the entries' records; assignment leaves the target's.
    GraphRender copy(render);
    // Compares the addresses of the records, so this holds only if both entries refer to the same
    // one.
    EXPECT_EQ(copy.VideoEntry().GetFilterCfg(), render.VideoEntry().GetFilterCfg());
    Timeline other;
    // Never given any parameters, so its entry has no record, and the assignment must not bring
    // one over.
    GraphRender target(&other);
    target = render;
    EXPECT_EQ(target.VideoEntry().GetFilterCfg(), nullptr);
}

TEST_F(PlexumRender, PreviewShowsFramesInTheWindowsSurface)
{
    struct FakeSurface : VideoSurface
    {
        // Atomic, so the count stays right if frames are presented from a thread other than the
        // test's.
        std::atomic<int> frames{0};
        void present(const VideoFrame&) override { ++frames; }
        void clientSize(int& w, int& h) const override
        {
            w = 176;
            h = 144;
        }
    } surface;
    HWND owner = compat::createWindow(
        u"", u"", [](HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); });
    // The lookup refers to the surface and the window by reference. The previews end with the
    // block below, and only then is the lookup cleared.
    SetVideoSurfaceLookup([&](HWND window) -> VideoSurface* { return window == owner ? &surface : nullptr; });
    {
        Timeline timeline;
        build(timeline);
        // A preview without a window still renders. It stays alive while the second preview uses
        // the same timeline.
        TimelinePreview bare(&timeline);
        EXPECT_TRUE(bare.Render(nullptr));
        TimelinePreview preview(&timeline);
        ASSERT_TRUE(preview.Render(owner));
        EXPECT_EQ(preview.GetState(5000), PlayerBase::PLAYER_STOPPED); // cued, then stopped
        ASSERT_TRUE(preview.Play());
        EXPECT_EQ(preview.WaitForCompletion(30000, nullptr), 1);
        EXPECT_GT(surface.frames.load(), 0);
    }
    SetVideoSurfaceLookup({});
    DestroyWindow(owner);
}

TEST_F(PlexumRender, ThePreviewPlaysTheRangeItWasGiven)
{
    // Counts the frames whose middle is the green colour of the last half second.
    struct GreenCounter : VideoSurface
    {
        // Everything that is not green counts as other, so a single frame of the clip before the
        // range is enough to fail the test.
        std::atomic<int> green{0}, other{0};
        void present(const VideoFrame& frame) override
        {
            // The middle pixel: for 176 by 144 that is row 72 and column 88, so 72 strides and 88
            // * 4 = 352 bytes into the frame. The row is widened before it is multiplied, to keep
            // the offset from overflowing an int.
            const std::uint8_t* pixel
                = frame.pixels + static_cast<std::ptrdiff_t>(frame.height / 2) * frame.stride + (frame.width / 2) * 4;
            const bool isGreen = pixel[1] > 200 && pixel[0] < 40 && pixel[2] < 40; // BGRx
            ++(isGreen ? green : other);
        }
        void clientSize(int& w, int& h) const override
        {
            w = 176;
            h = 144;
        }
    } surface;
    HWND owner = compat::createWindow(
        u"", u"", [](HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); });
    SetVideoSurfaceLookup([&](HWND window) -> VideoSurface* { return window == owner ? &surface : nullptr; });
    {
        Timeline timeline;
        build(timeline);
        TimelinePreview preview(&timeline);
        // The last half second of the timeline, where build put the green colour.
        ASSERT_TRUE(preview.SetRenderRange(15000000, 20000000));
        ASSERT_TRUE(preview.Render(owner));
        // Set back after Render, so that frames shown while the graph is being cued do not count
        // as played.
        surface.green = 0;
        surface.other = 0;
        ASSERT_TRUE(preview.Play());
        EXPECT_EQ(preview.WaitForCompletion(30000, nullptr), 1);
        EXPECT_GT(surface.green.load(), 0);
        EXPECT_EQ(surface.other.load(), 0); // nothing of the clip before the range
        // Stopped, it plays the range again.
        ASSERT_TRUE(preview.Stop());
        // Only green starts again from zero; other was expected to be zero already, so its next
        // check covers both runs.
        surface.green = 0;
        ASSERT_TRUE(preview.Play());
        EXPECT_EQ(preview.WaitForCompletion(30000, nullptr), 1);
        EXPECT_GT(surface.green.load(), 0);
        EXPECT_EQ(surface.other.load(), 0);
    }
    SetVideoSurfaceLookup({});
    DestroyWindow(owner);
}

TEST_F(PlexumRender, XtlFilesBecomeTheTimelinesModel)
{
    const std::string avi = clipPath(Clip::VideoAvi).string();
    const std::string wav = clipPath(Clip::AudioWav).string();
    // The raw string is interrupted twice to put in the real paths of the clips. The times in the
    // file are in seconds.
    const std::string xtl = R"(<?xml version="1.0"?>
<timeline>
  <group type="video" width="176" height="144">
    <track>
      <clip src=")"
        + avi + R"(" start="0" stop="1.5" mstart="0" mstop="1.5">
        <effect clsid="{7312498D-E87A-11D1-81E0-0000F87557DB}" start="0" stop="1"/>
        <effect clsid="{506D89AE-909A-44F7-9444-ABD575896E35}"><param name="Alpha" value="128"/></effect>
      </clip>
      <clip clsid="{0CFDD070-581A-11D2-9EE6-006008039E37}" start="1" stop="2"><param name="Color" value="FF0000"/></clip>
      <transition clsid="{DE75D012-7A65-11D2-8CEA-00A0C9441E20}" start="1" stop="1.5">
        <param name="MaskNum" value="101"/>
      </transition>
    </track>
  </group>
  <group type="audio">
    <track><clip src=")"
        + wav + R"(" start="0" stop="1" mute="1"/></track>
  </group>
</timeline>)";
    const std::string path = outPath("edit.xtl");
    std::ofstream(path) << xtl;

    Timeline timeline;
    build(timeline); // replaced by the file's content
    TimelineTrack* before = timeline.GetVideoGroup().GetTrack(0);
    ASSERT_NE(before, nullptr);
    GraphRender render(&timeline);
    // The path is handed over as UTF-16.
    ASSERT_EQ(render.LoadXtlFile(compat::utf8ToUtf16(path).c_str()), kS_OK);
    VideoTimelineGroup& video = timeline.GetVideoGroup();
    EXPECT_EQ(video.GetWidth(), 176);
    ASSERT_EQ(video.GetTrackCount(), 1u);
    TimelineTrack* track = video.GetTrack(0);
    ASSERT_EQ(track->GetSourceCount(), 2u);
    ASSERT_EQ(track->GetTransitionCount(), 1u);
    std::int64_t start = 0, stop = 0;
    // The second clip has start 1 and stop 2 in the file, which become 10000000 and 20000000.
    EXPECT_TRUE(track->GetSource(1)->GetStartStop(start, stop));
    EXPECT_EQ(start, 10000000);
    EXPECT_EQ(stop, 20000000);
    EXPECT_TRUE(track->GetSource(1)->Interfaces()->hasColour);
    EXPECT_EQ(track->GetSource(1)->Interfaces()->colour, 0x0000FFu); // 0x00BBGGRR in, platform order kept
    const auto& effects = track->GetSource(0)->Interfaces()->effects;
    ASSERT_EQ(effects.size(), 2u);
    // The first effect stops at 1 second as written. The second gives no times and runs to the end
    // of any span.
    EXPECT_EQ(effects[0]->stop, 10000000);
    EXPECT_EQ(effects[1]->stop, kSpanEnd);
    // The file names one parameter for this effect, and the loaded effect has two properties with
    // Alpha first.
    ASSERT_EQ(effects[1]->properties.size(), 2u);
    // std::get throws when the variant holds another type, so this checks that the text "128"
    // became a byte as well as its value; the mask number below must be a 32-bit integer in the
    // same way.
    EXPECT_EQ(std::get<std::uint8_t>(effects[1]->properties[0].value), 128);
    EXPECT_EQ(std::get<std::int32_t>(track->GetTransition(0)->Interfaces()->properties[0].value), 101);
    ASSERT_EQ(timeline.GetAudioGroup().GetTrackCount(), 1u);
    EXPECT_TRUE(timeline.GetAudioGroup().GetTrack(0)->GetSource(0)->GetMuted());
    EXPECT_EQ(timeline.GetDuration(), 20000000);

    // The file can be written.
    const std::string out = outPath("xtl.mp4");
    ASSERT_TRUE(encode(timeline, CODEC_MPEG4, CODEC_AAC_LC, FILE_FORMAT_MP4, out));
    EXPECT_EQ(ffprobe(out, "stream=codec_name", ','), "mpeg4"); // the only sound is muted

    // Damaged files change nothing.
    for (const std::string& bad :
        {std::string("<timeline><group><track><clip start=\"x\"/></track></group></timeline>"),
            std::string("<timeline><nonsense/></timeline>"), std::string("<timeline><group>"), std::string("")}) {
        // Reuses the path of the good file and closes the stream at once, so the load reads just
        // the damaged text: a start that is no number, an unknown element, tags left open, and
        // nothing at all.
        std::ofstream(path, std::ios::trunc) << bad;
        EXPECT_EQ(render.LoadXtlFile(compat::utf8ToUtf16(path).c_str()), kE_FAIL) << bad;
        // The track loaded before is still there, so a file that fails must not clear the timeline
        // or fill half of it.
        EXPECT_EQ(video.GetTrackCount(), 1u);
    }
    EXPECT_EQ(render.LoadXtlFile(u"/no/such/file.xtl"), kE_FAIL);
}

// A volume that is no plain number (a damaged file) leaves the sound at its
// own level: the mixer is never given a gain that is not a number.
TEST_F(PlexumRender, XtlVolumesThatAreNotNumbersKeepTheSoundAsItIs)
{
    const std::string wav = clipPath(Clip::AudioWav).string();
    const struct
    {
        const char* text;
        // Only text that is a finite number from beginning to end counts. "0.5 loud" therefore
        // gives 1.0 and not 0.5, and "1e999" is too large for a double and gives 1.0 as well,
        // while 2 is accepted although it is above the normal level.
        double volume;
    } cases[] = {{"0.25", 0.25}, {"2", 2.0}, {"nan", 1.0}, {"-nan", 1.0}, {"inf", 1.0}, {"1e999", 1.0},
        {"0.5 loud", 1.0}, {"loud", 1.0}, {"", 1.0}};
    for (const auto& c : cases) {
        const std::string xtl = "<timeline><group type=\"audio\"><track><clip src=\"" + wav
            + "\" start=\"0\" stop=\"1\"><effect clsid=\"{036A9790-C153-11D2-9EF7-006008039E37}\">"
              "<param name=\"Vol\" value=\""
            + c.text + "\"/></effect></clip></track></group></timeline>";
        detail::XtlDocument document;
        // The document is parsed from memory, with no file involved. A bad volume is not a bad
        // document: parsing and building both succeed.
        ASSERT_TRUE(detail::parseXtl(xtl.data(), xtl.size(), document)) << c.text;
        Timeline timeline;
        ASSERT_TRUE(detail::buildTimeline(document, timeline)) << c.text;
        ASSERT_EQ(timeline.GetAudioGroup().GetTrackCount(), 1u);
        const TimelineSource* source = timeline.GetAudioGroup().GetTrack(0)->GetSource(0);
        ASSERT_NE(source, nullptr);
        ASSERT_EQ(source->Interfaces()->effects.size(), 1u) << c.text;
        const auto& properties = source->Interfaces()->effects[0]->properties;
        // The property is kept with the value 1.0, not dropped.
        ASSERT_EQ(properties.size(), 1u) << c.text;
        EXPECT_EQ(properties[0].name, "Vol");
        // Exact comparison works here, since 0.25, 1 and 2 have exact doubles; a value that is not
        // a number would be unequal to all of them.
        EXPECT_EQ(std::get<double>(properties[0].value), c.volume) << c.text;
    }
}

// A pipe named like a timeline would hold the read until something writes
// to it: it is refused at once, as a device or a folder is. A reader left
// waiting is let go, so the test fails instead of hanging.
TEST_F(PlexumRender, XtlFilesAreReadOnlyFromPlainFiles)
{
    namespace fs = std::filesystem;
    const fs::path folder = emptyFolder("xtl-not-plain");
    const fs::path pipe = folder / "edit.xtl";
    ASSERT_TRUE(verdigo::test::makeFifo(pipe));
    Timeline timeline;
    GraphRender render(&timeline);
    // The pipe blocks whoever opens it for reading, /dev/zero never comes to an end, and a folder
    // has no content to read.
    for (const fs::path& path : {pipe, fs::path("/dev/zero"), folder}) {
        // Loaded on another thread, so a load that blocks cannot hold up the test itself. The
        // lambda refers to the path by reference, which is fine because get below ends the load
        // within the same turn of the loop.
        auto loaded = std::async(std::launch::async, [&] { return render.LoadXtlFile(path.u16string().c_str()); });
        const bool answered = verdigo::test::answersInTime(loaded, pipe, std::chrono::seconds(10));
        EXPECT_TRUE(answered) << path;
        // Waits for the thread to finish, so two loads never run on the same render at once.
        EXPECT_EQ(loaded.get(), kE_FAIL) << path;
    }
}

} // namespace
} // namespace Plexum
