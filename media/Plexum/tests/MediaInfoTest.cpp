/*
 * Puts the media file queries to clips of known content and to paths that are missing, damaged or
 * not plain files. A query takes a path and tells failure through its own result: -1 for a count,
 * false for dimensions, 0 for seeking capabilities, a negative code for editability. The tests
 * that change the selection criteria or the GStreamer registry put them back before they judge the
 * answers, so a failed check leaves nothing behind for later tests.
 */
#include "media/Plexum/MediaInfo.h"
#include "media/Plexum/Conversions.h"
#include "media/Plexum/FilterSelect.h"
#include "media/Plexum/Runtime.h"
#include "media/Plexum/RuntimeInternal.h"
#include "media/Plexum/Timeline.h"
#include "media/Plexum/TimelineInternal.h"
#include "media/Plexum/tests/TestClips.h"

#include "compat/testing/ProcessTools.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace Plexum {
namespace {

using plexum::test::Clip;
using plexum::test::clipPath;

TEST(PlexumMediaInfo, StreamCountsOfEachKindOfFile)
{
    const struct
    {
        Clip clip;
        int all, video, audio;
    } cases[] = {
        {Clip::VideoAudioMp4, 2, 1, 1},
        {Clip::VideoAvi, 1, 1, 0},
        {Clip::AudioWav, 1, 0, 1},
    };
    for (const auto& c : cases) {
        const std::string path = clipPath(c.clip).string();
        EXPECT_EQ(GetTrackCount(path.c_str()), c.all) << path;
        EXPECT_EQ(GetVideoTrackCount(path.c_str()), c.video) << path;
        EXPECT_EQ(GetAudioTrackCount(path.c_str()), c.audio) << path;
        // The UTF-16 form of the path must give the same count as the narrow one.
        EXPECT_EQ(GetTrackCount(clipPath(c.clip).u16string().c_str()), c.all) << path;
    }
}

TEST(PlexumMediaInfo, AFileThatCannotBeOpenedIsLoggedAndCountsAsFailure)
{
    std::vector<std::string> lines;
    // The sink writes into the local vector, so it has to be taken out again before the vector
    // goes.
    detail::setDebugOutputSink([&](const char* text) { lines.emplace_back(text); });
    EXPECT_EQ(GetTrackCount(clipPath(Clip::Damaged).string().c_str()), -1);
    EXPECT_EQ(GetVideoTrackCount("/no/such/file.mp4"), -1);
    detail::setDebugOutputSink({});
    ASSERT_EQ(lines.size(), 2u);
    // For the damaged clip just the start of the line is fixed, as the code depends on how the
    // open fails. The missing file below has a known one, 0x80070002, the Windows result for a
    // file not found.
    EXPECT_EQ(lines[0].rfind("[_GetTrackCount(all)]: put_Filename error: 0x", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "[_GetTrackCount(video)]: put_Filename error: 0x80070002\n");
    // The cast chooses between the narrow and UTF-16 overloads, which a bare nullptr would leave
    // ambiguous.
    EXPECT_EQ(GetTrackCount(static_cast<const char*>(nullptr)), -1);
}

// A pipe named like a video would hold the open until something writes to
// it, and a device never ends: neither is a media file. Each query answers
// at once; a reader left blocked is let go afterwards.
TEST(PlexumMediaInfo, OnlyPlainFilesAreOpened)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(plexum::test::outPath("not-plain"));
    // Clears what an earlier run left, since a pipe cannot be made where one already stands.
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path pipe = folder / "clip.mp4";
    ASSERT_TRUE(verdigo::test::makeFifo(pipe));
    for (const std::string& path : {pipe.string(), std::string("/dev/zero"), folder.string()}) {
        // Runs on a thread of its own so that a blocked open shows as a missed deadline instead of
        // hanging the test. The path is captured by value because the thread must not depend on
        // the loop's variable.
        auto answers = std::async(std::launch::async, [path] {
            long width = 0, height = 0;
            Timeline timeline;
            TimelineTrack* track = timeline.GetVideoGroup().GetTrack(timeline.GetVideoGroup().AddTrack(-1));
            const int index = track ? track->AddSource(path.c_str()) : -1;
            const TimelineSource* source = track ? track->GetSource(index) : nullptr;
            // In order: the count fails with -1, the dimensions with false (0), editability with
            // -1, and the timeline source has no _pSrc (0). Those are the four values compared
            // below.
            return std::vector<long>{GetVideoTrackCount(path.c_str()), GetVideoDimension(path.c_str(), width, height),
                CheckEditable(path.c_str()), source && source->Interfaces()->_pSrc ? 1 : 0};
        });
        const bool answered = verdigo::test::answersInTime(answers, pipe, std::chrono::seconds(20));
        EXPECT_TRUE(answered) << path;
        EXPECT_EQ(answers.get(), (std::vector<long>{-1, 0, -1, 0})) << path;
    }
}

TEST(PlexumMediaInfo, VideoDimensions)
{
    // No clip has a size of -7, so these values show whether a query wrote to its outputs.
    long width = -7, height = -7;
    ASSERT_TRUE(GetVideoDimension(clipPath(Clip::VideoAudioMp4).string().c_str(), width, height));
    EXPECT_EQ(width, 176);
    EXPECT_EQ(height, 144);
    ASSERT_TRUE(GetVideoDimension(clipPath(Clip::VideoAvi).u16string().c_str(), width, height));
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 120);

    // No video, or nothing readable: false and the outputs as they were.
    width = height = -7;
    for (const std::string& path :
        {clipPath(Clip::AudioWav).string(), clipPath(Clip::Damaged).string(), std::string("/no/such/file.mp4")}) {
        EXPECT_FALSE(GetVideoDimension(path.c_str(), width, height)) << path;
        EXPECT_EQ(width, -7);
        EXPECT_EQ(height, -7);
    }
}

TEST(PlexumMediaInfo, SeekingAndEditability)
{
    const unsigned long caps = GetSeekingCapabilities(clipPath(Clip::VideoAudioMp4).string().c_str());
    const unsigned long wanted
        = SEEK_CAN_SEEK_ABSOLUTE | SEEK_CAN_GET_DURATION | SEEK_CAN_GET_CURRENT_POS | SEEK_CAN_GET_STOP_POS;
    // Masked, so further capabilities may be reported without failing the test.
    EXPECT_EQ(caps & wanted, wanted) << SeekingCapsToText(caps);
    EXPECT_EQ(GetSeekingCapabilities("/no/such/file.mp4"), 0u);
    EXPECT_EQ(GetSeekingCapabilities(clipPath(Clip::Damaged).string().c_str()), 0u);

    // 0 means editable. A missing file gives -2, while one that exists but cannot be read gives
    // -1, the same as a null path.
    const struct
    {
        std::string path;
        int result;
    } cases[] = {
        {clipPath(Clip::VideoAudioMp4).string(), 0},
        {clipPath(Clip::AudioWav).string(), 0},
        {"/no/such/file.mp4", -2},
        {clipPath(Clip::Damaged).string(), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckEditable(c.path.c_str()), c.result) << c.path;
    EXPECT_EQ(CheckEditable(nullptr), -1);
}

TEST(PlexumMediaInfo, ARefusedDecoderKeepsTheQueriesFromRenderingButNotTheCounts)
{
    const std::string path = clipPath(Clip::VideoAvi).string();
    // Every JPEG decoder and parser says so in its long name.
    FilterSelectCriteria refuseJpeg{};
    // The field is a pointer to writable char, so a string literal will not do. Upper case
    // matters, as friendly names are matched with their case.
    char name[] = "JPEG";
    refuseJpeg.friendlyName = name;
    AddFilterSelectCriteria(refuseJpeg);
    long width = 0, height = 0;
    const bool rendered = GetVideoDimension(path.c_str(), width, height);
    // Asked while the criterion is still in force: counting streams must not need a permitted
    // decoder, although the dimensions do.
    const int videoStreams = GetVideoTrackCount(path.c_str());
    ClearFilterSelectCriteria();
    EXPECT_FALSE(rendered);
    EXPECT_EQ(videoStreams, 1);
    // The refusal is not remembered: once the store is empty the same file gives its size again.
    EXPECT_TRUE(GetVideoDimension(path.c_str(), width, height));
}

TEST(PlexumMediaInfo, MachineQueries)
{
    EXPECT_TRUE(HasVXFilters());
    EXPECT_EQ(GetDirectXVersion(), 0u);
}

// Each element taken out of the registry for one question, then put back.
TEST(PlexumMediaInfo, TheFilterTestWantsAllNineAndNotTheAacPair)
{
    const struct
    {
        const char* element;
        bool expected;
    } cases[] = {
        {"avenc_h263", false},
        {"avdec_h263", false},
        {"jpegenc", false},
        {"jpegdec", false},
        {"amrnbenc", false},
        {"amrnbdec", false},
        {"mp4mux", false},
        {"qtdemux", false},
        {"videocrop", false},
        {"avenc_aac", true},
        {"avdec_aac", true},
    };
    GstRegistry* registry = gst_registry_get();
    for (const auto& c : cases) {
        // The lookup returns a reference, which keeps the feature alive while it is out of the
        // registry and lets it be added back.
        GstPluginFeature* feature = gst_registry_lookup_feature(registry, c.element);
        ASSERT_NE(feature, nullptr) << c.element;
        gst_registry_remove_feature(registry, feature);
        const bool all = HasVXFilters();
        // Put back before the check, so the next case again lacks one element alone. Without
        // jpegdec the answer is false; without avenc_aac it stays true.
        gst_registry_add_feature(registry, feature);
        gst_object_unref(feature);
        EXPECT_EQ(all, c.expected) << "without " << c.element;
    }
    EXPECT_TRUE(HasVXFilters());
}

} // namespace
} // namespace Plexum
