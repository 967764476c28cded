#include "media/Plexum/FilterWorkshop.h"
#include "media/Plexum/MediaInfo.h"
#include "media/Plexum/RuntimeInternal.h"
#include "media/Plexum/tests/TestClips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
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

    // A range of no length makes a timeline of no length.
    CropWorkshopParam empty = cropJob("/tmp/unused.avi", 10000000, 10000000);
    workshop.RenderByParam(&empty);
    ASSERT_NE(workshop.GetTimeline(), nullptr);
    EXPECT_EQ(workshop.GetTimeline()->GetDuration(), 0);
    EXPECT_FALSE(workshop.Play());
}

} // namespace
} // namespace Plexum
