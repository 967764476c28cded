#include "media/Plexum/FilterWorkshop.h"
#include "media/Plexum/MediaInfo.h"
#include "media/Plexum/RuntimeInternal.h"
#include "media/Plexum/tests/TestClips.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace Plexum {
namespace {

using plexum::test::Clip;
using plexum::test::clipPath;
using plexum::test::ffprobe;
using plexum::test::outPath;

CropWorkshopParam cropJob(const std::string& out, std::int64_t start, std::int64_t stop)
{
    CropWorkshopParam job;
    job.kind = GuidFromText(WORKSHOP_CROP);
    std::snprintf(job.inputFile, sizeof job.inputFile, "%s", clipPath(Clip::VideoAudioMp4).string().c_str());
    std::snprintf(job.outputFile, sizeof job.outputFile, "%s", out.c_str());
    job.outputWidth = 128;
    job.outputHeight = 96;
    job.startTime = start;
    job.stopTime = stop;
    const std::int32_t rect[4] = {8, 8, 8, 8};
    std::memcpy(job.crop, rect, sizeof rect);
    return job;
}

TEST(PlexumFilterWorkshop, CropJobWritesMotionJpegAndImaAdpcmIntoAvi)
{
    const std::string out = outPath("crop.avi");
    CropWorkshopParam job = cropJob(out, 5000000, 20000000); // 0.5 s to 2 s
    FilterWorkshop workshop;
    EXPECT_FALSE(workshop.Play()); // before a render
    ASSERT_TRUE(workshop.RenderByParam(&job));
    EXPECT_TRUE(workshop.IsRendered());
    EXPECT_EQ(workshop.GetTimeline()->GetDuration(), 15000000);
    // Two plays: the second writes the whole file again.
    for (int play = 0; play < 2; ++play) {
        std::filesystem::remove(out);
        ASSERT_TRUE(workshop.Play());
        EXPECT_FALSE(workshop.Play()); // already running
        PlayerBase::EventCode code = static_cast<PlayerBase::EventCode>(0);
        ASSERT_EQ(workshop.WaitForCompletion(60000, &code), 1);
        EXPECT_EQ(code, PlayerBase::EVENT_COMPLETE);
        workshop.Stop();
        EXPECT_EQ(ffprobe(out, "stream=codec_name,width,height,r_frame_rate,sample_rate,channels"),
            "mjpeg,128,96,30/1;adpcm_ima_wav,44100,2,0/0")
            << play;
        const double seconds = std::atof(ffprobe(out, "format=duration").c_str());
        EXPECT_NEAR(seconds, 1.5, 0.15) << play;
        // Every picture decodes: 1.5 s at the timeline's 30 frames a second.
        EXPECT_NEAR(std::atoi(ffprobe(out, "stream=nb_read_frames -count_frames -select_streams v").c_str()), 45, 1)
            << play;
        // And every sound block: 1.5 s of 1017 stereo samples a block at 44.1 kHz.
        EXPECT_NEAR(std::atoi(ffprobe(out, "stream=nb_read_frames -count_frames -select_streams a").c_str()), 65, 2)
            << play;
    }
}

TEST(PlexumFilterWorkshop, InputsWithOneKindOfStreamGiveBothStreams)
{
    // What the input lacks comes as black pictures or silence.
    const struct
    {
        Clip clip;
        const char* name;
    } cases[] = {{Clip::VideoAvi, "video-only.avi"}, {Clip::AudioWav, "audio-only.avi"}};
    for (const auto& c : cases) {
        const std::string out = outPath(c.name);
        CropWorkshopParam job = cropJob(out, 0, 10000000);
        std::snprintf(job.inputFile, sizeof job.inputFile, "%s", clipPath(c.clip).string().c_str());
        FilterWorkshop workshop;
        ASSERT_TRUE(workshop.RenderByParam(&job)) << c.name;
        ASSERT_TRUE(workshop.Play()) << c.name;
        PlayerBase::EventCode code = static_cast<PlayerBase::EventCode>(0);
        EXPECT_EQ(workshop.WaitForCompletion(60000, &code), 1) << c.name;
        EXPECT_EQ(code, PlayerBase::EVENT_COMPLETE) << c.name;
        workshop.Stop();
        EXPECT_EQ(ffprobe(out, "stream=codec_name"), "mjpeg;adpcm_ima_wav") << c.name;
        EXPECT_NEAR(std::atof(ffprobe(out, "format=duration").c_str()), 1.0, 0.15) << c.name;
    }
}

TEST(PlexumFilterWorkshop, CropJobsThatCannotRunEndInFailure)
{
    struct Case
    {
        const char* what;
        std::string input;
        std::string output;
    };
    const Case cases[] = {
        {"damaged input", clipPath(Clip::Damaged).string(), outPath("damaged.avi")},
        {"missing input", outPath("no-such-clip.mp4"), outPath("missing.avi")},
        {"no output folder", clipPath(Clip::VideoAudioMp4).string(), outPath("no-such-folder/crop.avi")},
        {"no output name", clipPath(Clip::VideoAudioMp4).string(), ""},
    };
    for (const Case& c : cases) {
        CropWorkshopParam job = cropJob(c.output, 0, 10000000);
        std::snprintf(job.inputFile, sizeof job.inputFile, "%s", c.input.c_str());
        FilterWorkshop workshop;
        if (workshop.RenderByParam(&job)) {
            // Whatever the render took, the play ends, and no file stands half written.
            ASSERT_TRUE(workshop.Play()) << c.what;
            PlayerBase::EventCode code = static_cast<PlayerBase::EventCode>(0);
            EXPECT_NE(workshop.WaitForCompletion(30000, &code), 0) << c.what;
            EXPECT_NE(code, PlayerBase::EVENT_COMPLETE) << c.what;
            workshop.Stop();
        }
        EXPECT_FALSE(std::filesystem::exists(c.output)) << c.what;
    }

    // The output's folder gone between the render and the play: the play is refused.
    const std::filesystem::path folder = outPath("gone");
    std::filesystem::create_directories(folder);
    CropWorkshopParam job = cropJob((folder / "crop.avi").string(), 0, 10000000);
    FilterWorkshop workshop;
    ASSERT_TRUE(workshop.RenderByParam(&job));
    std::filesystem::remove_all(folder);
    EXPECT_FALSE(workshop.Play());
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// Once the job plays (played set), the next picture that reaches its JPEG
// sink posts a decoding error: an error told while the streams go on to
// their end. The picture the pipeline prerolls on passes.
struct PlayTrap
{
    std::atomic<bool> played{false};
    int pictures = 0; // on the sink's streaming thread only
};

void failWhilePlaying(GstElement* pipeline, PlayTrap& trap)
{
    g_signal_connect(pipeline, "deep-element-added",
        G_CALLBACK(+[](GstBin*, GstBin*, GstElement* element, gpointer data) {
            gchar* name = gst_element_get_name(element);
            const bool sink = name && std::string(name) == "plexum-jpeg";
            g_free(name);
            if (!sink)
                return;
            GstPad* pad = gst_element_get_static_pad(element, "sink");
            gst_pad_add_probe(
                pad, GST_PAD_PROBE_TYPE_BUFFER,
                [](GstPad* pad, GstPadProbeInfo*, gpointer data) {
                    auto& trap = *static_cast<PlayTrap*>(data);
                    if (++trap.pictures == 1)
                        return GST_PAD_PROBE_OK;
                    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                    while (!trap.played && std::chrono::steady_clock::now() < end)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    GstElement* owner = gst_pad_get_parent_element(pad);
                    GError* why = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_DECODE, "a damaged picture");
                    gst_element_post_message(owner, gst_message_new_error(GST_OBJECT(owner), why, nullptr));
                    g_error_free(why);
                    gst_object_unref(owner);
                    return GST_PAD_PROBE_REMOVE;
                },
                data, nullptr);
            gst_object_unref(pad);
        }),
        &trap);
}

// An error told before the streams end stays the outcome: the AVI file they
// complete is not put in place, and the file that was there stays.
TEST(PlexumFilterWorkshop, AnErrorBeforeTheEndKeepsTheFileThatWasThere)
{
    const std::filesystem::path folder = outPath("crop-error");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path out = folder / "crop.avi";
    std::ofstream(out) << "an earlier crop";
    CropWorkshopParam job = cropJob(out.string(), 0, 10000000);
    PlayTrap trap; // outlives the pipeline
    FilterWorkshop workshop;
    ASSERT_TRUE(workshop.RenderByParam(&job));
    failWhilePlaying(workshop.Interfaces()->graph, trap);
    ASSERT_TRUE(workshop.Play());
    trap.played = true;
    PlayerBase::EventCode code = static_cast<PlayerBase::EventCode>(0);
    ASSERT_EQ(workshop.WaitForCompletion(60000, &code), 1);
    EXPECT_EQ(code, PlayerBase::EVENT_ERROR_ABORT);
    // The streams run on to their end, where the written file goes.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto names = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            found.push_back(entry.path().filename().string());
        return found;
    };
    while (names().size() > 1 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(names(), std::vector<std::string>{"crop.avi"});
    std::ifstream in(out, std::ios::binary);
    const std::string kept(std::istreambuf_iterator<char>(in), {});
    EXPECT_TRUE(kept == "an earlier crop") << kept.size() << " bytes there";
    workshop.Stop();
}

TEST(PlexumFilterWorkshop, OtherJobsAndBadRecords)
{
    FilterWorkshop workshop;
    EXPECT_FALSE(workshop.RenderByParam(nullptr));
    EXPECT_EQ(workshop.GetError(), PlayerBase::ERR_BAD_PARAM);

    std::vector<std::string> lines;
    detail::setDebugOutputSink([&](const char* text) { lines.emplace_back(text); });
    for (const char* kind : {WORKSHOP_MP3_FIRST, WORKSHOP_MP3_SECOND}) {
        WorkshopParamBase job;
        job.kind = GuidFromText(kind);
        EXPECT_FALSE(workshop.RenderByParam(&job));
    }
    WorkshopParamBase unknown;
    unknown.kind = GuidFromText("{00000000-0000-0000-0000-000000000059}");
    EXPECT_FALSE(workshop.RenderByParam(&unknown));
    detail::setDebugOutputSink({});
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[MP3DecParameters] WorkshopRender error: 0x00040258\n"), 2);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                  [](const std::string& line) { return line.rfind("[TimelineGroup]", 0) != 0; }),
        2); // the unknown kind says nothing

    // A range that starts before the file, or ends before it starts, is
    // refused, however far apart its ends lie.
    const std::int64_t ranges[][2] = {{-10000000, 10000000}, {INT64_MIN, 0}, {-1, INT64_MAX}, {20000000, 10000000}};
    for (const auto& range : ranges) {
        CropWorkshopParam job = cropJob("/tmp/unused.avi", range[0], range[1]);
        EXPECT_FALSE(workshop.RenderByParam(&job)) << range[0] << ".." << range[1];
        EXPECT_FALSE(workshop.IsRendered());
    }

    // A range of no length makes a timeline of no length.
    CropWorkshopParam empty = cropJob("/tmp/unused.avi", 10000000, 10000000);
    workshop.RenderByParam(&empty);
    ASSERT_NE(workshop.GetTimeline(), nullptr);
    EXPECT_EQ(workshop.GetTimeline()->GetDuration(), 0);
    EXPECT_FALSE(workshop.Play());
}

} // namespace
} // namespace Plexum
