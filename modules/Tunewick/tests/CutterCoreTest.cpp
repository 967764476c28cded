// The ringtone cutter without its windows: time texts, the decode manager's
// jobs and progress, the work folder, and a clip cut end to end from a real
// song into an MP3 that plays for the length asked.
#include "modules/Tunewick/cutter/CutterCore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace tunewick {
namespace {

// The tests below count on this song lasting about 1000 ms; a song of another length would break
// their expected times.
const std::filesystem::path kCutterSong = std::filesystem::path(KANTORA_TEST_DATA) / "tone-440-660-1s.mp3";

// VERDIGO_ROOT must be set before a test calls this, since a path cannot be built from the null
// that getenv returns for a missing variable.
std::filesystem::path cutterRoot()
{
    return std::filesystem::path(std::getenv("VERDIGO_ROOT"));
}

// Fractions are cut off, not rounded: 59999 ms in kind 3 gives 00:59.99, and the 5 ms left of
// 61005 become .00. Minutes never roll over into hours, so 3723456 ms is 3723 whole seconds, or
// 62:03. A kind outside 0 to 4 gives an empty text.
TEST(CutterTime, EveryKindOfText)
{
    const struct
    {
        std::uint32_t ms;
        int kind;
        const char16_t* text;
    } cases[] = {
        {0, 0, u"0.000"},
        {0, 1, u"0:00"},
        {0, 2, u"00:00"},
        {0, 3, u"00:00.00"},
        {0, 4, u"00:00.000"},
        {61005, 0, u"61.005"},
        {61005, 1, u"1:01"},
        {61005, 2, u"01:01"},
        {61005, 3, u"01:01.00"},
        {61005, 4, u"01:01.005"},
        {59999, 3, u"00:59.99"},
        {59999, 4, u"00:59.999"},
        {59999, 1, u"0:59"},
        {3723456, 2, u"62:03"},
        {3723456, 3, u"62:03.45"},
        {4294967295u, 0, u"4294967.295"},
        {4294967295u, 4, u"71582:47.295"},
        {1000, 5, u""},
        {1000, -1, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ms) + " kind " + std::to_string(c.kind));
        EXPECT_EQ(FormatPlayTime(c.ms, c.kind), c.text);
    }
}

TEST(CutterJobs, RangesMarkTheClipDirtyOnlyWhenTheyChange)
{
    CMp3DecodeManager manager;
    // The manager takes ownership of the job; the plain pointer kept here is good only until the
    // job is removed.
    SCutterJob* job = manager.AddJob(std::make_unique<SCutterJob>(manager));
    EXPECT_TRUE(manager.IsClipDirty());
    manager.SetClipDirty(false);
    // A new job's range already is 0 to 0, so setting it again is no change and the flag stays
    // clear.
    job->SetRange(0, 0);
    EXPECT_FALSE(manager.IsClipDirty());
    job->SetRange(100, 900);
    EXPECT_TRUE(manager.IsClipDirty());
    manager.SetClipDirty(false);
    job->SetRange(100, 900);
    EXPECT_FALSE(manager.IsClipDirty());

    // A job of another manager is not removed and its pointer stays.
    CMp3DecodeManager other;
    SCutterJob* foreign = other.AddJob(std::make_unique<SCutterJob>(other));
    SCutterJob* kept = foreign;
    EXPECT_FALSE(manager.RemoveJob(foreign));
    EXPECT_EQ(foreign, kept);
    SCutterJob* none = nullptr;
    // A null pointer is refused like a foreign job, and neither refusal may mark the clip dirty.
    EXPECT_FALSE(manager.RemoveJob(none));
    EXPECT_FALSE(manager.IsClipDirty());
    // The pointer is passed by reference and set to null on success, so the caller keeps no
    // pointer to a job that is gone.
    EXPECT_TRUE(manager.RemoveJob(job));
    EXPECT_EQ(job, nullptr);
    EXPECT_TRUE(manager.IsClipDirty());
    EXPECT_TRUE(manager.Jobs().empty());

    // Clearing all jobs leaves the clip clean, whereas removing a single one marks it dirty.
    other.ClearJobs();
    EXPECT_TRUE(other.Jobs().empty());
    EXPECT_FALSE(other.IsClipDirty());
}

TEST(CutterJobs, ASongDecodesToAWaveWithProgressForTheOwnerOnly)
{
    CMp3DecodeManager manager;
    const auto wave = cutterRoot() / "song.wav";
    // Without an owner the progress is dropped and the conversion still runs.
    ASSERT_TRUE(manager.ConvertToPCM(kCutterSong, wave));

    std::vector<Mp3Progress> seen;
    // The lambda holds a reference to the list, so the list must live as long as conversions can
    // still report to this owner.
    manager.SetOwner([&seen](const Mp3Progress& progress) { seen.push_back(progress); });
    ASSERT_TRUE(manager.ConvertToPCM(kCutterSong, wave));
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.back().finished);
    // Stops before the last notice, which is the one that reports the finish; the list was checked
    // above not to be empty.
    for (std::size_t i = 0; i + 1 < seen.size(); ++i) {
        EXPECT_FALSE(seen[i].finished);
        EXPECT_LE(seen[i].done, seen[i].total);
    }

    auto loaded = std::make_shared<CCutterWave>(wave);
    ASSERT_TRUE(loaded->Load());
    EXPECT_NEAR(static_cast<double>(loaded->wave().GetPlayTime()), 1000.0, 60.0);
    EXPECT_FALSE(CCutterWave(cutterRoot() / "missing.wav").Load());

    manager.ClearJobs(); // forgets the owner too
    // Emptied so that any notice found below could only come from the third conversion.
    seen.clear();
    ASSERT_TRUE(manager.ConvertToPCM(kCutterSong, wave));
    EXPECT_TRUE(seen.empty());
}

// The probe gives -1 where there is no file to read, 1 for a file without MP3 audio, an empty one
// included, and 0 for one that plays.
TEST(CutterClip, ProbeTellsMissingSilentAndPlayableFilesApart)
{
    const auto noise = cutterRoot() / "noise.mp3";
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // it is probed.
    std::ofstream(noise, std::ios::binary) << std::string(4096, 'x');
    const auto empty = cutterRoot() / "empty.mp3";
    std::ofstream(empty, std::ios::binary).flush();
    EXPECT_EQ(ProbeMp3File({}), -1);
    EXPECT_EQ(ProbeMp3File(cutterRoot() / "missing.mp3"), -1);
    EXPECT_EQ(ProbeMp3File(cutterRoot()), -1); // a folder
    EXPECT_EQ(ProbeMp3File(noise), 1);
    EXPECT_EQ(ProbeMp3File(empty), 1);
    EXPECT_EQ(ProbeMp3File(kCutterSong), 0);
}

TEST(CutterClip, ARangeBecomesAPlayableMp3OfItsLength)
{
    CMp3DecodeManager manager;
    CutterWorkFolder folder(cutterRoot());
    ASSERT_TRUE(folder.valid());
    // This job is never added to the manager but still refers to it, so the manager is declared
    // first and outlives it.
    SCutterJob job(manager);
    job.source = kCutterSong;
    job.duration = 1000;

    const struct
    {
        std::int32_t start, end;
        bool made;
    } cases[] = {
        {200, 700, true},
        {0, 1000, true},
        {0, 100, true},
        {500, 500, false}, // nothing selected
        {700, 200, false},
        {-5, 300, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "-" + std::to_string(c.end));
        job.SetRange(c.start, c.end);
        const ClipResult clip = CutClip(job, folder.path());
        // An empty path is how a cut reports failure.
        EXPECT_EQ(!clip.path.empty(), c.made);
        if (!c.made)
            continue;
        EXPECT_EQ(clip.path.parent_path(), folder.path());
        EXPECT_EQ(clip.path.extension(), ".mp3");
        EXPECT_EQ(ProbeMp3File(clip.path), 0);
        // Cut at frame borders: within a frame (26 ms) and a little at each end.
        EXPECT_NEAR(static_cast<double>(clip.durationMs), static_cast<double>(std::min(c.end, 1000) - c.start), 60.0);
        EXPECT_EQ(clip.bytes, std::filesystem::file_size(clip.path));
        // The clip decodes: the manager turns it into a wave of that length.
        const auto wave = folder.path() / "clip.wav";
        ASSERT_TRUE(manager.ConvertToPCM(clip.path, wave));
        CCutterWave decoded(wave);
        ASSERT_TRUE(decoded.Load());
        // Compared with the length the clip reports, not the one asked for, so this checks that
        // the reported figure is true.
        EXPECT_NEAR(static_cast<double>(decoded.wave().GetPlayTime()), static_cast<double>(clip.durationMs), 60.0);
    }
    // The range set next is a good one, so only the missing source can make this cut fail.
    job.source = cutterRoot() / "missing.mp3";
    job.SetRange(0, 500);
    EXPECT_TRUE(CutClip(job, folder.path()).path.empty());
}

TEST(CutterClip, TheWorkFolderIsPrivateAndTakesOnlyItsOwnFilesAway)
{
    const auto outside = cutterRoot() / "keep.txt";
    std::ofstream(outside) << "not the cutter's";
    std::filesystem::path made;
    {
        CutterWorkFolder a(cutterRoot());
        CutterWorkFolder b(cutterRoot());
        ASSERT_TRUE(a.valid());
        ASSERT_NE(a.path(), b.path());
        // Copied out because the folder object is gone when its path is checked after the block.
        made = a.path();
        struct stat status
        { };
        ASSERT_EQ(::stat(made.c_str(), &status), 0);
        // The mask drops the file type bits; what remains must give access to the owner alone.
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        std::ofstream(made / "o1.tmp.mp3") << "clip";
        std::filesystem::create_symlink(outside, made / "link");
        // This link leads back to the folder's own parent: a removal that followed it would take
        // keep.txt and everything else there.
        std::filesystem::create_symlink(cutterRoot(), made / "dirlink");
    }
    EXPECT_FALSE(std::filesystem::exists(made));
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_TRUE(std::filesystem::exists(cutterRoot() / "keep.txt"));
    // Missing parent folders are not created; the object is still built and reports the failure
    // through valid().
    EXPECT_FALSE(CutterWorkFolder(cutterRoot() / "no" / "such").valid());
}

} // namespace
} // namespace tunewick
